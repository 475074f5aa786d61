// Window creation, the extension entry points with their log lines, the software-driver
// warning and the mode switches, on a real window and GL context (run under Xvfb).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "globals/engine_globals.h"
#include "frame/window_gl.h"
#include "frame/window_modes.h"
#include "gfx2d/gfx2d.h"
#include "platform/display_mode.h"
#include "platform/gl_context.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "system/error_log.h"
#include "tests/support/display.h"
#include "tests/support/environment.h"

namespace {

namespace fs = std::filesystem;

// A private temporary folder (so the error log is this test's own) made the current folder.
class WindowGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        QX_NEED_DISPLAY();
        // The counter tells apart tests in one process and the random number tells apart processes
        // running at the same time, so no two tests share a folder or an error log.
        static int counter = 0;
        previous_folder_ = fs::current_path();
        folder_ = fs::temp_directory_path() /
                  ("qx_window_gl_" + std::to_string(std::random_device{}()) + "_" +
                   std::to_string(counter++));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        fs::current_path(folder_);
        tmpdir_ = std::make_unique<qx_test::TmpdirAt>(folder_.c_str());
        // The override outlives a single test, so it is dropped here and again in TearDown. It has
        // to be clear before a test makes its window, because creation looks up the entry points.
        platform_gl_set_extension_override(nullptr);
        // Creation sets this flag once it has warned and then stays silent. Without the reset,
        // only the first warning test in a process would see its message box.
        software_driver_warned = 0;
    }
    // GoogleTest runs this even when SetUp ended early, so each step has to cope with members that
    // were never filled. Deleting a null renderer does nothing, and the error-code overloads keep
    // an empty path from throwing.
    void TearDown() override {
        delete renderer_;
        renderer_ = nullptr;
        platform_gl_set_extension_override(nullptr);
        platform_display_restore();
        // Messages still queued for the deleted window are dropped so that the next test's message
        // handling does not meet them.
        platform_window_flush_messages();
        main_window = 0;
        std::error_code ignored;
        // The process leaves the folder before it is deleted. Otherwise its current folder would
        // no longer exist, and the next SetUp's current_path() would throw.
        fs::current_path(previous_folder_, ignored);
        tmpdir_.reset();
        fs::remove_all(folder_, ignored);
    }

    // The result goes into created_ because GoogleTest's ASSERT macros only compile in functions
    // returning void, so each test asserts it itself. The new pointer overwrites renderer_, so a
    // test that wants a second window must delete the first renderer beforehand.
    OpenGLVeviveve* make_window(int32_t width = 640, int32_t height = 480, int32_t rate = 60,
                                int32_t multisample = 0) {
        renderer_ = new OpenGLVeviveve();
        created_ = renderer_create_window(renderer_, nullptr, width, height, 0, rate, multisample, 0);
        return renderer_;
    }

    static std::string log_text() {
        std::ifstream in(error_log_path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Builds the exact log line for an entry point that was not found. Names are padded on the
    // right to 35 characters: glGenBuffersARB has 15, so 20 spaces of padding and the 3 fixed ones
    // precede the bracket. A longer name such as the 40-character
    // glGetFramebufferAttachmentParameterivEXT is neither padded nor cut. There is no line feed,
    // which lets a test join two results to check that the lines run on.
    static std::string failed_line(const char* name) {
        char line[128];
        std::snprintf(line, sizeof line, "ext: %-35s   [FAILED]", name);
        return line;
    }

    // Owned by the fixture and deleted in TearDown. A test that deletes it earlier must set this
    // to null, or it would be deleted twice.
    OpenGLVeviveve* renderer_ = nullptr;
    int32_t created_ = 0;
    fs::path folder_;
    fs::path previous_folder_;
    std::unique_ptr<qx_test::TmpdirAt> tmpdir_;
};

}  // namespace

TEST_F(WindowGlTest, CreatesAHiddenWindowWithAContextAndLogsEachStep) {
    OpenGLVeviveve* r = make_window();
    ASSERT_EQ(created_, 1);
    ASSERT_TRUE(platform_window_exists(r->window));
    int w = 0, h = 0;
    ASSERT_TRUE(platform_window_get_client_size(r->window, &w, &h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(r->width, 640);
    EXPECT_EQ(r->height, 480);
    EXPECT_GT(r->colour_bits, 0);  // the desktop's depth
    // Creation leaves the window hidden; the tests that need it on screen call
    // renderer_set_windowed or renderer_set_fullscreen afterwards.
    EXPECT_FALSE(platform_window_is_visible(r->window));
    char title[64];
    platform_window_get_title(r->window, title, sizeof title);
    EXPECT_STREQ(title, "Quarnix");
    EXPECT_NEAR(r->frame_period, 1000.0 / 60.0, 1e-9);
    EXPECT_EQ(r->multisample_request, 0);
    EXPECT_TRUE(renderer_gl_ready(r));
    EXPECT_EQ(r->bgra_supported, 1);  // Mesa offers GL_EXT_bgra
    DisplayMode desktop;
    ASSERT_TRUE(platform_display_desktop_mode(&desktop));
    EXPECT_EQ(desktop_width, desktop.width);
    EXPECT_EQ(desktop_height, desktop.height);

    const std::string log = log_text();
    const std::vector<std::string> steps = {
        "WIN32 init video\n", "get accurate timer - 1st call\n", "flip - 1st call\n",
        "BGRA ext supported\n", "Texture size limit: ", "init fbo\n", "2D VP\n",
        "OGRB init [OK]\n"};
    // Each search starts where the previous step ended, so the steps must appear in this order.
    // Other log lines may stand between them.
    size_t at = 0;
    for (const std::string& step : steps) {
        size_t found = log.find(step, at);
        ASSERT_NE(found, std::string::npos) << step << " missing after offset " << at << " in\n"
                                            << log;
        at = found + step.size();
    }
    EXPECT_EQ(log.find("[FAILED]"), std::string::npos) << log;
    // A slot is the address where the entry point is stored. The slot itself is checked first
    // because the next check reads through it.
    void** slot = platform_gl_entry_point_slot("glActiveTextureARB");
    ASSERT_NE(slot, nullptr);
    EXPECT_NE(*slot, nullptr);
    EXPECT_NE(*platform_gl_entry_point_slot("glGenFramebuffersEXT"), nullptr);
    EXPECT_NE(*platform_gl_entry_point_slot("glUseProgramObjectARB"), nullptr);
}

TEST_F(WindowGlTest, ShownWindowIsCentredAndAClearedFrameReadsBackItsColour) {
    OpenGLVeviveve* r = make_window();
    ASSERT_EQ(created_, 1);
    EXPECT_EQ(renderer_set_windowed(r), 1);
    EXPECT_TRUE(platform_window_is_visible(r->window));
    PlatformRect work, rect;
    ASSERT_TRUE(platform_display_work_area(&work));
    ASSERT_TRUE(platform_window_get_rect(r->window, &rect));
    // The position comes from the requested 640 x 480, not from the outer size in rect. A work
    // area 1280 wide starting at 0 puts the left edge at (1280 - 640) / 2 = 320.
    EXPECT_EQ(rect.left, (work.right - work.left - 640) / 2);
    EXPECT_EQ(rect.top, (work.bottom - work.top - 480) / 2);

    gl_clear_colour_set(1.0f, 0.0f, 0.0f, 1.0f);
    gl_clear_buffers(true, true);
    uint8_t pixel[4] = {0, 0, 0, 0};
    // No buffer swap comes between the clear and this read, so the pixel is from the buffer just
    // cleared. It lies in the middle of the picture, away from the edges.
    gl_read_pixels_rgba(320, 240, 1, 1, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 0);
    int32_t viewport[4];
    gl_viewport_get(viewport);
    // GL returns the viewport as x, y, width, height, so entries 2 and 3 are its size.
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 480);
}

TEST_F(WindowGlTest, ZeroRateGivesATwoMillisecondPeriod) {
    OpenGLVeviveve* r = make_window(640, 480, 0);
    ASSERT_EQ(created_, 1);
    // A rate of 0 has no period of its own, since 1000 / 0 is not usable. The fallback 2.0 is
    // exact in a double, so a plain equality check is enough.
    EXPECT_EQ(r->frame_period, 2.0);
}

TEST_F(WindowGlTest, ZeroSizeTakesTheWindowsOwnRectangle) {
    OpenGLVeviveve* r = make_window(0, 0);
    ASSERT_EQ(created_, 1);
    PlatformRect rect;
    ASSERT_TRUE(platform_window_get_rect(r->window, &rect));
    // The equality checks below would also pass for an empty rectangle with a zero width, so this
    // rules that out first.
    EXPECT_GT(r->width, 0);
    // With no size requested, the renderer takes the outer window rectangle. With a size given, as
    // in the 640 x 480 test, its width and height match the client area instead.
    EXPECT_EQ(r->width, rect.right - rect.left);
    EXPECT_EQ(r->height, rect.bottom - rect.top);
}

TEST_F(WindowGlTest, ReducedExtensionListLogsEveryMissingEntryPointWithoutLineFeed) {
    // Multitexture is listed, its buffer-object companions are not; no fragment programs, no
    // swap control, no framebuffer objects, no BGRA.
    platform_gl_set_extension_override("GL_ARB_multitexture WGL_ARB_extensions_string");
    // The override has to be in place before this call, because the entry points are looked up and
    // logged while the window is created.
    OpenGLVeviveve* r = make_window();
    ASSERT_EQ(created_, 1);
    const std::string log = log_text();
    EXPECT_NE(*platform_gl_entry_point_slot("glActiveTextureARB"), nullptr);
    for (const char* name : {"glGenBuffersARB", "glBindBufferARB", "glBufferDataARB",
                             "glDeleteBuffersARB", "glMapBufferARB", "glUnmapBufferARB",
                             "glGetBufferParameterivARB", "glGenFramebuffersEXT",
                             "glGetFramebufferAttachmentParameterivEXT"}) {
        // The log and the slot are checked together: a failed lookup must be reported and must
        // also leave a null pointer, which callers can test for.
        EXPECT_NE(log.find(failed_line(name)), std::string::npos) << name;
        EXPECT_EQ(*platform_gl_entry_point_slot(name), nullptr) << name;
    }
    // The shader and swap-control groups are not tried at all.
    EXPECT_EQ(log.find("glCreateProgramObjectARB"), std::string::npos);
    EXPECT_EQ(log.find("wglSwapIntervalEXT"), std::string::npos);
    // The lines run on without a line feed of their own.
    EXPECT_NE(log.find(failed_line("glGenBuffersARB") + failed_line("glBindBufferARB")),
              std::string::npos);
    EXPECT_NE(log.find("can't use framebuffer object\n"), std::string::npos);
    // When BGRA is missing, the whole extension list follows on the next line. Under an override,
    // that is the override string itself.
    EXPECT_NE(log.find("BGRA ext NOT supported\nGL_ARB_multitexture WGL_ARB_extensions_string\n"),
              std::string::npos);
    EXPECT_EQ(r->bgra_supported, 0);
    EXPECT_FALSE(platform_gl_has_entry_point("glGenBuffersARB"));
    EXPECT_FALSE(platform_gl_has_entry_point("glGenBuffers"));  // core 1.1 under an override
}

TEST_F(WindowGlTest, FragmentProgramListedWithoutShaderObjectsFailsEveryShaderName) {
    // Listing the fragment program extension makes creation try the shader group, but the
    // extensions that provide those names are absent, so each lookup tried here fails. Swap
    // control is listed and still resolves, which shows that the groups are judged separately.
    platform_gl_set_extension_override("GL_ARB_fragment_program WGL_EXT_swap_control");
    make_window();
    ASSERT_EQ(created_, 1);
    const std::string log = log_text();
    for (const char* name : {"glCreateProgramObjectARB", "glUniform1iARB", "glGetAttribLocationARB",
                             "glVertexAttrib1fARB"}) {
        EXPECT_NE(log.find(failed_line(name)), std::string::npos) << name;
    }
    EXPECT_EQ(log.find(failed_line("wglSwapIntervalEXT")), std::string::npos);
    EXPECT_NE(wgl_entry.wglSwapIntervalEXT, nullptr);
    // Multitexture is not listed, so its group is never tried and its names do not appear even as
    // failures.
    EXPECT_EQ(log.find("glActiveTextureARB"), std::string::npos);
}

TEST_F(WindowGlTest, ExtensionWordsMustBeWhole) {
    make_window();
    ASSERT_EQ(created_, 1);
    // Set after creation, so gl_has_extension must read the list at the time of the call. The list
    // is built to trip a plain substring search: WGL_ARB_multisampleX begins with the name asked
    // for below.
    platform_gl_set_extension_override("WGL_ARB_extensions_string WGL_ARB_multisampleX GL_A");
    EXPECT_EQ(gl_has_extension("WGL_ARB_multisample"), 0);
    // GL_A also occurs inside both WGL_ARB words before it stands alone at the end. The search
    // must go on past those partial hits and accept a last word with no space after it.
    EXPECT_EQ(gl_has_extension("GL_A"), 1);
    EXPECT_EQ(gl_has_extension("WGL_ARB_extensions_string"), 1);
    EXPECT_EQ(gl_has_extension(""), 0);
    // Without the extensions-string entry point the GL list is read, after a FAILED line.
    platform_gl_set_extension_override("GL_B WGL_ARB_multisample");
    EXPECT_EQ(gl_has_extension("WGL_ARB_multisample"), 1);
    EXPECT_NE(log_text().find(failed_line("wglGetExtensionsStringARB")), std::string::npos);
    EXPECT_EQ(gl_choose_multisample_format(4), 0);  // no pixel-format entry point listed
    EXPECT_NE(log_text().find(failed_line("wglChoosePixelFormatARB")), std::string::npos);
}

TEST_F(WindowGlTest, MultisampleRequestSearchesAndKeepsOneContext) {
    // Contexts are compared with this starting count, so the check further down does not depend on
    // what already exists in the process.
    int before = platform_gl_context_count();
    OpenGLVeviveve* r = make_window(640, 480, 60, 4);
    ASSERT_EQ(created_, 1);
    // The request of 4 is back to 0 once creation is done, whether or not a multisample format was
    // found.
    EXPECT_EQ(r->multisample_request, 0);
    EXPECT_TRUE(renderer_gl_ready(r));
    EXPECT_TRUE(platform_window_exists(r->window));
    EXPECT_EQ(platform_window_count(), 1);
    // A context re-made for a multisample format frees the first one.
    EXPECT_EQ(platform_gl_context_count(), before + 1);
    PixelFormatInfo info;
    ASSERT_TRUE(platform_gl_describe_pixel_format(r->pixel_format, &info));
    // A driver may offer no multisample format, and then there is nothing more to compare. If one
    // was chosen, the surviving window must carry it, since Win32 lets a window's pixel format be
    // set only once.
    if (info.samples > 0) {
        EXPECT_EQ(platform_window_pixel_format(r->window), r->pixel_format);
    }
}

TEST_F(WindowGlTest, SoftwareDriverWarningShowsTheBuiltInTextOnceForAnEmptyFile) {
    std::ofstream(folder_ / "opengldriver.txt").close();
    int boxes = platform_message_box_count();
    OpenGLVeviveve* r = make_window();
    ASSERT_EQ(created_, 1);
    // The warning depends on the driver, so under a hardware driver the checks below could not
    // hold. The test stops here and prints the driver's name.
    ASSERT_TRUE(platform_gl_is_software_renderer(gl_renderer_name_get()))
        << gl_renderer_name_get();
    EXPECT_EQ(software_driver_warned, 1);
    EXPECT_EQ(platform_message_box_count(), boxes + 1);
    std::string log = log_text();
    EXPECT_NE(log.find("*** OpenGL Software Emulation - update driver!\n"), std::string::npos);
    EXPECT_NE(log.find("No OpenGL Hardware Drivers"), std::string::npos);
    EXPECT_NE(log.find("Please update your GFX adapter's driver"), std::string::npos);
    // Once per process: a second window warns no more.
    delete r;
    renderer_ = nullptr;
    make_window();
    ASSERT_EQ(created_, 1);
    EXPECT_EQ(platform_message_box_count(), boxes + 1);
}

// The file's own text is the message, up to its first 2047 bytes.
TEST_F(WindowGlTest, SoftwareDriverWarningShowsTheFilesTextUpTo2047Bytes) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // window is made. The file holds 23 + 3000 = 3023 bytes, well over the limit.
    std::ofstream(folder_ / "opengldriver.txt") << "Treiber bitte erneuern\n" << std::string(3000, 'x');
    int boxes = platform_message_box_count();
    make_window();
    ASSERT_EQ(created_, 1);
    EXPECT_EQ(platform_message_box_count(), boxes + 1);
    std::string log = log_text();
    // The first line takes 23 bytes including its line feed, which leaves 2047 - 23 = 2024 of the
    // x characters.
    const std::string shown = "Treiber bitte erneuern\n" + std::string(2047 - 23, 'x');
    size_t at = log.find(shown);
    ASSERT_NE(at, std::string::npos);
    // The search above would also succeed on a longer text. Only the character after the match
    // shows that the message ended at byte 2047.
    EXPECT_NE(log[at + shown.size()], 'x');
    EXPECT_EQ(log.find("Please update your GFX adapter's driver"), std::string::npos);
}

TEST_F(WindowGlTest, SoftwareDriverWithoutTheFileOnlyLogs) {
    int boxes = platform_message_box_count();
    make_window();
    ASSERT_EQ(created_, 1);
    EXPECT_NE(log_text().find("*** OpenGL Software Emulation - update driver!\n"), std::string::npos);
    EXPECT_EQ(platform_message_box_count(), boxes);
}

TEST_F(WindowGlTest, NoExactModeStaysWindowed) {
    // An odd size that display modes are not expected to match exactly, so the switch to
    // fullscreen has to give up.
    OpenGLVeviveve* r = make_window(641, 479);
    ASSERT_EQ(created_, 1);
    WindowHandle window = r->window;
    EXPECT_EQ(renderer_set_fullscreen(r), 0);
    EXPECT_EQ(r->fullscreen, 0);
    EXPECT_EQ(r->window, window);
    // The window was hidden after creation, so the failed switch still ends with it shown, as an
    // ordinary window.
    EXPECT_TRUE(platform_window_is_visible(window));
    EXPECT_FALSE(platform_display_mode_changed());
    EXPECT_NE(log_text().find("No Fullscreen Mode available\n"), std::string::npos);
}

TEST_F(WindowGlTest, FullscreenInTheDesktopModeCarriesTheContextToANewWindowAndBack) {
    DisplayMode desktop;
    ASSERT_TRUE(platform_display_desktop_mode(&desktop));
    // Using the desktop's own size makes sure that an exactly matching mode exists.
    OpenGLVeviveve* r = make_window(desktop.width, desktop.height);
    ASSERT_EQ(created_, 1);
    renderer_set_windowed(r);
    WindowHandle old_window = r->window;
    GlContextHandle context = r->gl_context;
    // main_window holds the old handle before the switch, so the later comparison shows that the
    // switch itself moved it to the new window.
    main_window = old_window;
    ASSERT_EQ(renderer_set_fullscreen(r), 1);
    // 60 frames per second stay 60: the new window is not given a rate truncated from the period.
    EXPECT_DOUBLE_EQ(r->frame_period, 1000.0 / 60.0);
    EXPECT_EQ(r->fullscreen, 1);
    EXPECT_NE(r->window, old_window);
    EXPECT_FALSE(platform_window_exists(old_window));
    EXPECT_EQ(main_window, r->window);
    // The same context moves to the new window. Textures and other GL objects belong to a context,
    // so they survive the switch and need no reloading.
    EXPECT_EQ(r->gl_context, context);
    EXPECT_TRUE(renderer_gl_ready(r));
    EXPECT_TRUE(platform_window_is_fullscreen(r->window));
    // This is true although the size equals the desktop's: it reports that a mode was set, not
    // that the resolution differs.
    EXPECT_TRUE(platform_display_mode_changed());
    EXPECT_EQ(platform_window_get_style(r->window) & WS_POPUP, WS_POPUP);
    char title[64];
    platform_window_get_title(r->window, title, sizeof title);
    EXPECT_STREQ(title, "Quarnix");

    EXPECT_EQ(renderer_set_mode(r, 0, 0, 0, 0), 1);
    EXPECT_EQ(r->fullscreen, 0);
    EXPECT_FALSE(platform_window_is_fullscreen(r->window));
    EXPECT_FALSE(platform_display_mode_changed());
    EXPECT_TRUE(renderer_gl_ready(r));
}

TEST_F(WindowGlTest, LeavingFullscreenHidesTheWindowWithoutCaption) {
    OpenGLVeviveve* r = make_window();
    ASSERT_EQ(created_, 1);
    // Shown first, so that the hidden state checked below is the work of renderer_leave_fullscreen
    // and not left over from creation. The renderer was never fullscreen here, and the call still
    // returns 1.
    renderer_set_windowed(r);
    EXPECT_EQ(renderer_leave_fullscreen(r), 1);
    EXPECT_FALSE(platform_window_is_visible(r->window));
    // WS_CAPTION consists of two style bits, so comparing with 0 demands that both are gone.
    EXPECT_EQ(platform_window_get_style(r->window) & WS_CAPTION, 0u);
}

TEST_F(WindowGlTest, DestroyingTheRendererFreesItsWindowAndContext) {
    int contexts = platform_gl_context_count();
    OpenGLVeviveve* r = make_window();
    ASSERT_EQ(created_, 1);
    // The handle is copied because r can no longer be read after the delete.
    WindowHandle window = r->window;
    EXPECT_EQ(platform_gl_context_count(), contexts + 1);
    delete r;
    renderer_ = nullptr;
    EXPECT_FALSE(platform_window_exists(window));
    EXPECT_EQ(platform_gl_context_count(), contexts);
    // The freed context must not stay current either, or later GL calls would go to a context that
    // is gone.
    EXPECT_EQ(platform_gl_current_context(), nullptr);
}
