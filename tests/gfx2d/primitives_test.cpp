// Pixels, lines, rectangles, the clear colour and pixel reads, on a real context.
#include <gtest/gtest.h>

#include "gfx2d/gl_state_cache.h"
#include "gfx2d/primitives.h"
#include "gfx2d/render_state.h"
#include "gfx2d/viewport.h"
#include "tests/gfx2d/gl_draw_fixture.h"

using PrimitivesTest = GlDrawTest;

// Checks each shape's end pixels and neighbours just beyond them, which catches an edge that is
// off by one. A line from x = 10 to 13 covers four pixels, both ends included.
TEST_F(PrimitivesTest, PixelAndLineIncludeTheirEndPixels) {
    renderer_draw_pixel(renderer_, 3, 4, 0x00FF00);
    EXPECT_EQ(at(3, 4), 0x00FF00u);
    EXPECT_EQ(at(2, 4), 0u);
    EXPECT_EQ(at(4, 4), 0u);
    EXPECT_EQ(at(3, 3), 0u);
    EXPECT_EQ(at(3, 5), 0u);

    renderer_draw_line(renderer_, 10, 10, 13, 10, 0x0000FF);
    for (int x = 10; x <= 13; ++x) EXPECT_EQ(at(x, 10), 0x0000FFu) << x;
    EXPECT_EQ(at(9, 10), 0u);
    EXPECT_EQ(at(14, 10), 0u);
    renderer_draw_line(renderer_, 20, 30, 20, 33, 0xFF0000);
    for (int y = 30; y <= 33; ++y) EXPECT_EQ(at(20, y), 0xFF0000u) << y;
    EXPECT_EQ(at(20, 34), 0u);
    renderer_draw_line(renderer_, 50, 50, 50, 50, 0xFFFFFF);  // length 0: one pixel
    EXPECT_EQ(at(50, 50), 0xFFFFFFu);
    EXPECT_EQ(at(51, 50), 0u);
    // Plain shapes are untextured, so no sprite may stay bound after them.
    EXPECT_EQ(bound_sprite, -1);
}

// A positive size starts at the corner and a negative one ends on it. From x = 10 a width of -3
// covers 8, 9 and 10, while a height of 2 from y = 10 covers 10 and 11.
TEST_F(PrimitivesTest, RectanglesCoverTheirPixelsAndNegativeSizesIncludeTheCorner) {
    renderer_fill_rect(renderer_, 10, 10, -3, 2, 0x00FFFF);
    // The loops reach one pixel past the rectangle on each side, so spill shows as well as gaps.
    for (int x = 7; x <= 11; ++x) {
        for (int y = 9; y <= 12; ++y) {
            const bool inside = x >= 8 && x <= 10 && y >= 10 && y <= 11;
            EXPECT_EQ(at(x, y), inside ? 0x00FFFFu : 0u) << x << "," << y;
        }
    }
    // A zero width or height draws nothing, even when the other side is 10.
    renderer_fill_rect(renderer_, 100, 100, 0, 10, 0xFFFFFF);
    renderer_fill_rect(renderer_, 100, 100, 10, 0, 0xFFFFFF);
    EXPECT_EQ(at(100, 100), 0u);
    renderer_fill_rect(renderer_, 200, 200, 5, -5, 0xFF00FF);
    // Height -5 from y = 200 covers rows 196 to 200, so row 201 stays black.
    EXPECT_EQ(at(200, 196), 0xFF00FFu);
    EXPECT_EQ(at(204, 200), 0xFF00FFu);
    EXPECT_EQ(at(200, 201), 0u);
    renderer_fill_rect(renderer_, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, 0xFFFFFF);  // no overflow
}

// With blending on, alpha zero leaves the black window unchanged under the three kinds of shape.
// With blending off alpha no longer matters, and the same fill becomes visible.
TEST_F(PrimitivesTest, TheColourKeyDrawsWithAlphaZero) {
    const int32_t key = renderer_->colour_key;
    renderer_fill_rect(renderer_, 0, 0, 10, 10, key);
    renderer_draw_pixel(renderer_, 20, 20, key);
    renderer_draw_line(renderer_, 30, 30, 35, 30, key);
    EXPECT_EQ(at(5, 5), 0u);
    EXPECT_EQ(at(20, 20), 0u);
    EXPECT_EQ(at(32, 30), 0u);
    renderer_set_blend_mode(renderer_, 0.0);  // opaque: the key colour itself lands
    renderer_fill_rect(renderer_, 0, 0, 10, 10, key);
    EXPECT_EQ(at(5, 5), uint32_t(key));
}

// Black at half alpha over white gives 255 * 0.5 = 127.5; the tolerance of 1 allows for rounding
// either way.
TEST_F(PrimitivesTest, GlobalAlphaAppliesToPrimitivesAndTheColourComesBack) {
    renderer_set_clear_colour(renderer_, 0xFFFFFF);
    renderer_set_blend_mode(renderer_, -0.5);
    renderer_fill_rect(renderer_, 0, 0, 4, 4, 0x000000);
    const uint32_t grey = at(1, 1);
    EXPECT_NEAR(int(grey & 0xFF), 128, 1);
    // The cached colour must return to white at the global alpha, or the black of the rectangle
    // would tint what is drawn next.
    EXPECT_EQ(gl_state_cache.colour[0], 1.0f);
    EXPECT_EQ(gl_state_cache.colour[3], 0.5f);
}

// Green squares act as markers: a frame start that clears turns the square red again, and one that
// does not leaves it green.
TEST_F(PrimitivesTest, ClearColourClearsAtOnceAndAtEveryFrameStartUntilStopped) {
    renderer_set_clear_colour(renderer_, 0x0000FF);
    EXPECT_EQ(at(300, 300), 0x0000FFu);
    EXPECT_EQ(renderer_->clear_each_frame, 1);
    renderer_fill_rect(renderer_, 300, 300, 2, 2, 0x00FF00);
    renderer_clear_frame(renderer_);
    EXPECT_EQ(at(300, 300), 0x0000FFu);
    // A value of -1 switches off the clear at frame start and touches no pixels itself.
    renderer_set_clear_colour(renderer_, -1);
    EXPECT_EQ(renderer_->clear_each_frame, 0);
    EXPECT_EQ(at(300, 300), 0x0000FFu);  // no clear now
    renderer_fill_rect(renderer_, 300, 300, 2, 2, 0x00FF00);
    renderer_clear_frame(renderer_);
    EXPECT_EQ(at(300, 300), 0x00FF00u);  // the picture stays
}

// A colour must read back as it was drawn, whichever way the window is turned and whichever
// setting of the BGRA flag is in force.
TEST_F(PrimitivesTest, ReadPixelReturnsTheDrawnColourInEveryOrientation) {
    renderer_fill_rect(renderer_, 0, 0, 10, 10, 0x00FF00);
    EXPECT_EQ(renderer_read_pixel(renderer_, 5, 5), 0x00FF00);
    EXPECT_EQ(renderer_read_pixel(renderer_, 15, 5), 0);
    renderer_->bgra_supported = 1;
    // The three channels differ, so swapped red and blue would read back as 0x563412 and fail.
    renderer_fill_rect(renderer_, 20, 0, 2, 2, 0x123456);
    EXPECT_EQ(renderer_read_pixel(renderer_, 20, 0), 0x123456);
    renderer_->bgra_supported = 0;
    EXPECT_EQ(renderer_read_pixel(renderer_, 21, 1), 0x123456);
    // Far outside the window: no crash, nothing read.
    EXPECT_EQ(renderer_read_pixel(renderer_, INT32_MIN, INT32_MAX), 0);

    for (int o = 1; o < 4; ++o) {
        // Wipes the previous pass's pixel, so a match comes from this orientation's drawing.
        renderer_set_clear_colour(renderer_, 0);
        renderer_->orientation = o;
        // The viewport has to be set again after the orientation changes, before anything is
        // drawn.
        renderer_set_viewport(renderer_, 0, 0, 0, 0);
        renderer_draw_pixel(renderer_, 5, 10, 0xABCDEF);
        EXPECT_EQ(renderer_read_pixel(renderer_, 5, 10), 0xABCDEF) << o;
        EXPECT_EQ(renderer_read_pixel(renderer_, 6, 10), 0) << o;
    }
    // Orientation 2: drawing point (0, 0) is window pixel (639, 479).
    renderer_set_clear_colour(renderer_, 0);
    renderer_->orientation = 2;
    renderer_set_viewport(renderer_, 0, 0, 0, 0);
    renderer_draw_pixel(renderer_, 0, 0, 0x0000FF);
    EXPECT_EQ(at(639, 479), 0x0000FFu);
    EXPECT_EQ(renderer_read_pixel(renderer_, 0, 0), 0x0000FF);
    // Orientation 1: the drawing's top edge runs down the window's right side.
    renderer_set_clear_colour(renderer_, 0);
    renderer_->orientation = 1;
    renderer_set_viewport(renderer_, 0, 0, 0, 0);
    renderer_draw_pixel(renderer_, 5, 10, 0x00FF00);
    // The drawing point (5, 10) lands at window x = 639 - 10 = 629 and y = 5.
    EXPECT_EQ(at(629, 5), 0x00FF00u);
}

// Builds the target by hand around an existing sprite's texture. The orientation is set to 1 on
// purpose: drawing and reading on a target must agree on (3, 4) even though the window is turned.
TEST_F(PrimitivesTest, ReadPixelOnATargetReadsTheTargetUpright) {
    make_solid(60, 50, 40, 0xFF000000u);
    ScreenTarget& t = renderer_->targets[0];
    const SpriteRecord& s = renderer_->sprites[60];
    ASSERT_TRUE(screen_target_create_fbo(&t, s.texture_width, s.texture_height, s.texture, false));
    t.sprite = 60;
    renderer_->orientation = 1;
    ASSERT_EQ(screen_target_bind(&t), 1);
    // Binding alone does not select the target here; the number is set next, and the viewport
    // after it, so that the viewport is worked out for the target.
    renderer_->current_target = 0;
    renderer_set_viewport(renderer_, 0, 0, 0, 0);
    renderer_fill_rect(renderer_, 3, 4, 1, 1, 0x0000FF);
    EXPECT_EQ(renderer_read_pixel(renderer_, 3, 4), 0x0000FF);
    EXPECT_EQ(renderer_read_pixel(renderer_, 4, 4), 0);
    // Gives drawing back to the window before the fixture is torn down.
    screen_target_end(renderer_);
}

// The key is red 255, green 0, blue 128. The result packs these from the top byte down with an
// empty low byte, hence 0xFF008000. The background differs from the key, so a pixel that was not
// put back would show.
TEST_F(PrimitivesTest, DisplayedColourKeyIsReadAndThePixelRestored) {
    renderer_set_clear_colour(renderer_, 0x204060);
    EXPECT_EQ(uint32_t(colour_key_displayed(renderer_)), 0xFF008000u);  // 0x8000ff as RRGGBB00
    EXPECT_EQ(at(4, 4), 0x204060u);
    // Blending must be on again afterwards, or later transparent drawing would come out opaque.
    EXPECT_EQ(gl_state_cache.states[gl_state_cache_index(GL_CAP_BLEND)], 1);
    // A black key must read back as 0, and the background must survive this time too.
    colour_key_set(renderer_, 0);
    renderer_set_clear_colour(renderer_, 0x204060);
    EXPECT_EQ(colour_key_displayed(renderer_), 0);
    EXPECT_EQ(at(4, 4), 0x204060u);
}
