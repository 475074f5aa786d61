// Pixel formats, contexts and the checked entry-point table on a real context.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "gfx2d/gl_calls.h"
#include "tests/support/gl_window_fixture.h"

using GlContextTest = GlWindowTest;

TEST_F(GlContextTest, ContextIsCurrentOnItsWindowAndReadsBackAClear) {
    // The fixture has already made its own context current on its own window; the other tests in
    // this suite start from this state too, and those that change it put it back.
    EXPECT_EQ(platform_gl_current_context(), renderer_->gl_context);
    EXPECT_EQ(platform_gl_current_window(), renderer_->window);
    EXPECT_TRUE(renderer_gl_ready(renderer_));
    // Pure green leaves 255 in byte 1 of each four-byte RGBA group and 0 in bytes 0 and 2. Byte 3
    // goes unchecked because the pixel format carries no alpha bits.
    gl_clear_colour_set(0.0f, 1.0f, 0.0f, 1.0f);
    gl_clear_buffers(true, false);
    uint8_t px[4 * 4] = {0};
    // The pixels are read before the swap, since GL leaves the back buffer's contents undefined
    // after one. The 2 x 2 block takes 2 * 2 * 4 = 16 bytes, exactly the size of px.
    gl_read_pixels_rgba(0, 0, 2, 2, px);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(px[i * 4 + 0], 0);
        EXPECT_EQ(px[i * 4 + 1], 255);
        EXPECT_EQ(px[i * 4 + 2], 0);
    }
    EXPECT_TRUE(platform_gl_swap_buffers(renderer_->window));
    EXPECT_EQ(gl_error(), 0u);
}

TEST_F(GlContextTest, PixelFormatIsRgbWithoutAlphaDepth24Stencil8) {
    PixelFormatInfo info;
    ASSERT_TRUE(platform_gl_describe_pixel_format(renderer_->pixel_format, &info));
    EXPECT_EQ(info.red_bits, 8);
    EXPECT_EQ(info.green_bits, 8);
    EXPECT_EQ(info.blue_bits, 8);
    EXPECT_EQ(info.alpha_bits, 0);
    EXPECT_EQ(info.depth_bits, 24);
    EXPECT_EQ(info.stencil_bits, 8);
    EXPECT_TRUE(info.double_buffer);
    // The suites draw on an X server of their own, which has only the software rasteriser.
    EXPECT_TRUE(info.generic_format) << platform_gl_renderer_string();
    // Index 0 is also what the chooser below returns for a request it refuses, so it must never
    // describe a format.
    EXPECT_FALSE(platform_gl_describe_pixel_format(0, &info));
    EXPECT_FALSE(platform_gl_describe_pixel_format(9999, &info));
    // Only the colour depth departs from the default request, so the refusal can be put down to
    // that one field.
    PixelFormatRequest bad;
    bad.colour_bits = 0;
    EXPECT_EQ(platform_gl_choose_pixel_format(bad), 0);
    // Two equal requests must settle on the same index; the choice may not vary from call to call.
    EXPECT_EQ(platform_gl_choose_pixel_format(PixelFormatRequest()),
              platform_gl_choose_pixel_format(PixelFormatRequest()));
}

TEST_F(GlContextTest, EntryPointsCountOnlyWithTheirGroupAndACurrentContext) {
    EXPECT_TRUE(platform_gl_has_entry_point("glActiveTextureARB"));
    EXPECT_TRUE(platform_gl_has_entry_point("glGenBuffers"));  // core 1.5
    EXPECT_TRUE(platform_gl_has_entry_point("wglGetExtensionsStringARB"));
    EXPECT_FALSE(platform_gl_has_entry_point("glNoSuchThingARB"));  // Mesa would resolve it
    EXPECT_FALSE(platform_gl_has_entry_point(""));
    EXPECT_FALSE(platform_gl_has_entry_point(nullptr));
    EXPECT_FALSE(platform_gl_has_entry_point("glBegin"));  // 1.1 is no extension entry point

    // The override stands in for the driver's whole list, so a name now counts only if this single
    // extension provides it. Multitexture drops out under both its ARB and its core name, while
    // the framebuffer call stays.
    platform_gl_set_extension_override("GL_EXT_framebuffer_object");
    EXPECT_FALSE(platform_gl_has_entry_point("glActiveTextureARB"));
    EXPECT_FALSE(platform_gl_has_entry_point("glActiveTexture"));  // core counts as 1.1 now
    EXPECT_TRUE(platform_gl_has_entry_point("glGenFramebuffersEXT"));
    // A refused load must leave the slot null, so code that tests the pointer sees the call as
    // absent. Dereferencing the result also relies on a known name having a slot whether or not it
    // is loaded.
    EXPECT_FALSE(platform_gl_load_entry_point("glActiveTextureARB"));
    EXPECT_EQ(*platform_gl_entry_point_slot("glActiveTextureARB"), nullptr);
    EXPECT_TRUE(platform_gl_load_entry_point("glGenFramebuffersEXT"));
    EXPECT_NE(*platform_gl_entry_point_slot("glGenFramebuffersEXT"), nullptr);
    EXPECT_STREQ(platform_gl_extensions(), "GL_EXT_framebuffer_object");
    // The override comes off before the context is released; otherwise glActiveTextureARB would
    // fail below because of the one-word list and the check would say nothing about the missing
    // context.
    platform_gl_set_extension_override(nullptr);

    ASSERT_TRUE(platform_gl_make_current(0, nullptr));
    EXPECT_FALSE(platform_gl_has_entry_point("glActiveTextureARB"));
    // Without a context the two queries differ: the extension list is null, but the renderer
    // string is empty and can still be used as a string.
    EXPECT_EQ(platform_gl_extensions(), nullptr);
    EXPECT_STREQ(platform_gl_renderer_string(), "");
    ASSERT_TRUE(platform_gl_make_current(renderer_->window, renderer_->gl_context));
    platform_gl_clear_entry_points();
    // The load above filled this slot, and clearing sets the pointer to null but keeps the slot. A
    // name outside the table has no slot at all, so there the returned address itself is null.
    EXPECT_EQ(*platform_gl_entry_point_slot("glGenFramebuffersEXT"), nullptr);
    EXPECT_EQ(platform_gl_entry_point_slot("glNoSuchThingARB"), nullptr);
}

TEST_F(GlContextTest, ExtensionListCarriesTheWindowSystemWords) {
    const char* list = platform_gl_extensions();
    ASSERT_NE(list, nullptr);
    std::string s = list;
    EXPECT_NE(s.find("GL_ARB_multitexture"), std::string::npos);
    EXPECT_NE(s.find("WGL_ARB_multisample"), std::string::npos);
    EXPECT_NE(s.find("WGL_ARB_extensions_string"), std::string::npos);
    std::string ws = platform_gl_window_system_extensions();
    std::istringstream words(ws);
    // rfind with start position 0 can match only at the beginning of the word, so a result of 0
    // means the word starts with WGL_ and anything else gives npos.
    for (std::string word; words >> word;) EXPECT_EQ(word.rfind("WGL_", 0), 0u) << word;
    // The window system's words must stand in the full list as one unbroken run, in the same order
    // and spacing.
    EXPECT_NE(s.find(ws), std::string::npos);
}

TEST(GlExtensionList, OnlyWholeWordsAreFound) {
    const char* list = "GL_ARB_multitexture GL_EXT_texture_env_dot3_extra WGL_ARB_pixel_format";
    struct Case {
        const char* list;
        const char* name;
        bool found;
    };
    // In "A_X A" the first hit, at index 0, is followed by an underscore, so the search has to go
    // on to the one at index 4. The empty name needs a refusal of its own, because a plain
    // substring search finds it in every list.
    const Case cases[] = {
        {list, "GL_ARB_multitexture", true},   // first word
        {list, "WGL_ARB_pixel_format", true},  // last word
        {list, "GL_EXT_texture_env_dot3", false},  // prefix of a longer word
        {list, "ARB_pixel_format", false},         // tail of a longer word
        {list, "GL_ARB_multi", false},
        {"A_X A", "A", true},  // a later whole word after a partial match
        {list, "", false},
        {nullptr, "GL_ARB_multitexture", false},
        {"", "GL_ARB_multitexture", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform_gl_extension_listed(c.list, c.name), c.found) << c.name;
    }
}

TEST(GlSoftwareRenderer, PlatformRasterisersAreRecognisedByName) {
    EXPECT_TRUE(platform_gl_is_software_renderer("llvmpipe (LLVM 15.0.6, 256 bits)"));
    EXPECT_TRUE(platform_gl_is_software_renderer("softpipe"));
    EXPECT_TRUE(platform_gl_is_software_renderer("swrast"));
    // Containing a rasteriser's name is not enough: here it follows other words, whereas the
    // accepted strings begin with it.
    EXPECT_FALSE(platform_gl_is_software_renderer("AMD Radeon llvmpipe"));
    EXPECT_FALSE(platform_gl_is_software_renderer(""));
    EXPECT_FALSE(platform_gl_is_software_renderer(nullptr));
}

TEST_F(GlContextTest, DeletingTheCurrentContextReleasesIt) {
    GlContextHandle second = platform_gl_create_context(renderer_->window);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(platform_gl_current_context(), renderer_->gl_context);  // creation keeps the current one
    // The second context has to be current when it is deleted, since that is the case under test.
    ASSERT_TRUE(platform_gl_make_current(renderer_->window, second));
    platform_gl_delete_context(second);
    EXPECT_EQ(platform_gl_current_context(), nullptr);
    EXPECT_FALSE(platform_gl_make_current(renderer_->window, second));  // a deleted handle
    // Puts the fixture's context back, as the deletion left none current.
    ASSERT_TRUE(platform_gl_make_current(renderer_->window, renderer_->gl_context));
}

TEST_F(GlContextTest, MultisampleProbeKeepsTheCurrentContext) {
    PixelFormatRequest request;
    request.samples = 4;
    int format = platform_gl_find_multisample_format(request);
    EXPECT_EQ(platform_gl_current_context(), renderer_->gl_context);
    EXPECT_EQ(platform_gl_current_window(), renderer_->window);
    // Finding no multisample format is a valid outcome, so the sample count is checked only for a
    // real index. It need only be above 0, not equal to the 4 requested.
    if (format != 0) {
        PixelFormatInfo info;
        ASSERT_TRUE(platform_gl_describe_pixel_format(format, &info));
        EXPECT_GT(info.samples, 0);
    }
    // A request for no samples must give 0 even where multisample formats exist.
    request.samples = 0;
    EXPECT_EQ(platform_gl_find_multisample_format(request), 0);
}
