// Sprite and animation-frame blits on a real context, checked pixel by pixel in the back buffer.
#include <gtest/gtest.h>

#include "gfx2d/gl_state_cache.h"
#include "gfx2d/sprite_blits.h"
#include "tests/gfx2d/gl_draw_fixture.h"

using image_test::rgba;

namespace {

// Top half red, bottom half blue, with a green left column.
uint32_t halves(int x, int y, int h) {
    if (x == 0) return OPAQUE_GREEN;
    return y < h / 2 ? OPAQUE_RED : OPAQUE_BLUE;
}

const uint32_t frame_colours[6] = {OPAQUE_RED, OPAQUE_GREEN, OPAQUE_BLUE, 0xFF00FFFFu,
                                   0xFFFF00FFu, 0xFFFFFF00u};

}  // namespace

class SpriteBlitTest : public GlDrawTest {
protected:
    void SetUp() override {
        GlDrawTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        renderer_set_smoothing(renderer_, 0);
    }
    // An animation sprite of 96 x 64 with 32 x 32 frames, frame k in frame_colours[k].
    void make_animation(int32_t n) {
        make_sprite(n, 96, 64, [](int x, int y) { return frame_colours[(y / 32) * 3 + x / 32]; });
        sprite_set_frame_size(renderer_, n, 32, 32);
    }
};

TEST_F(SpriteBlitTest, PlainDrawCoversTheImageAtItsPosition) {
    make_sprite(1, 100, 50, [](int x, int y) { return halves(x, y, 50); });
    renderer_draw_sprite(renderer_, 1, 10, 20);
    qx_test::expect_pixels(window_reader(), {
        {10, 20, OPAQUE_GREEN},
        {11, 20, OPAQUE_RED},
        {109, 44, OPAQUE_RED},
        {109, 45, OPAQUE_BLUE},
        {109, 69, OPAQUE_BLUE},
    });
    qx_test::expect_pixels(colour_reader(), {{110, 30, 0u}, {50, 70, 0u}, {9, 30, 0u}, {50, 19, 0u}});
}

TEST_F(SpriteBlitTest, StretchedDrawFillsTheRectangleAndMirrorsNegativeSizes) {
    make_sprite(2, 4, 4, [](int x, int y) { return halves(x, y, 4); });
    renderer_draw_sprite_stretched(renderer_, 2, 100, 100, 40, 20);
    qx_test::expect_pixels(window_reader(), {
        {100, 100, OPAQUE_GREEN},
        {109, 100, OPAQUE_GREEN},
        {110, 100, OPAQUE_RED},
        {139, 109, OPAQUE_RED},
        {139, 110, OPAQUE_BLUE},
        {139, 119, OPAQUE_BLUE},
    });
    qx_test::expect_pixels(colour_reader(), {{140, 110, 0u}, {120, 120, 0u}});
    // Negative height: the image hangs upside down above y, its top row next to y.
    renderer_draw_sprite_stretched(renderer_, 2, 200, 100, 40, -20);
    EXPECT_EQ(window_rgba(220, 82), OPAQUE_BLUE);
    EXPECT_EQ(window_rgba(220, 97), OPAQUE_RED);
    EXPECT_EQ(at(220, 100), 0u);
}

TEST_F(SpriteBlitTest, RotatedDrawTurnsCounterClockwiseAboutTheCentre) {
    make_sprite(3, 8, 8, [](int x, int y) { return halves(x, y, 8); });
    // Angle 0, zoom 1 covers the same pixels as the plain draw.
    renderer_draw_sprite_rotated(renderer_, 3, 10, 10, 0.0f, 1.0f);
    EXPECT_EQ(window_rgba(10, 10), OPAQUE_GREEN);
    EXPECT_EQ(window_rgba(17, 10), OPAQUE_RED);
    EXPECT_EQ(window_rgba(17, 17), OPAQUE_BLUE);
    EXPECT_EQ(at(18, 14), 0u);
    // A quarter turn: the red top half goes to the left, the green left column to the bottom.
    renderer_draw_sprite_rotated(renderer_, 3, 100, 100, 90.0f, 1.0f);
    EXPECT_EQ(window_rgba(101, 102), OPAQUE_RED);
    EXPECT_EQ(window_rgba(106, 102), OPAQUE_BLUE);
    EXPECT_EQ(window_rgba(103, 107), OPAQUE_GREEN);
    // Zoom 2 doubles the size about the same centre (204, 204); the half-texel inset narrows
    // the outer texels, so only the outermost column shows the green one.
    renderer_draw_sprite_rotated(renderer_, 3, 200, 200, 0.0f, 2.0f);
    EXPECT_EQ(window_rgba(196, 197), OPAQUE_GREEN);
    EXPECT_EQ(window_rgba(210, 197), OPAQUE_RED);
    EXPECT_EQ(window_rgba(210, 210), OPAQUE_BLUE);
    EXPECT_EQ(at(195, 204), 0u);
    EXPECT_EQ(at(212, 204), 0u);
    // A negative zoom turns the picture by half a turn.
    renderer_draw_sprite_rotated(renderer_, 3, 300, 300, 0.0f, -1.0f);
    EXPECT_EQ(window_rgba(301, 301), OPAQUE_BLUE);
    EXPECT_EQ(window_rgba(301, 306), OPAQUE_RED);
    EXPECT_EQ(window_rgba(307, 303), OPAQUE_GREEN);
}

TEST_F(SpriteBlitTest, FrameCoordinatesFollowTheFrameGrid) {
    make_animation(4);
    const SpriteRecord& s = renderer_->sprites[4];
    const FrameCoords f = sprite_frame_coords(s, 4);  // row 1, column 1 of 3 per row
    EXPECT_FLOAT_EQ(f.u_left, 0.25f);
    EXPECT_FLOAT_EQ(f.u_right, 0.5f);
    EXPECT_FLOAT_EQ(f.v_bottom, 0.0f);
    EXPECT_FLOAT_EQ(f.v_top, 0.5f);
    // A frame wider than the image: no frames per row, frame n takes column n of row 0.
    SpriteRecord wide = s;
    wide.frame_width = 128;
    const FrameCoords g = sprite_frame_coords(wide, 2);
    EXPECT_FLOAT_EQ(g.u_left, 2.0f);
    EXPECT_FLOAT_EQ(g.v_bottom, 0.5f);
    // Extreme frame numbers and negative frame sizes compute without overflow.
    SpriteRecord odd = s;
    odd.frame_width = -96;
    sprite_frame_coords(odd, INT32_MIN);
}

TEST_F(SpriteBlitTest, AnimationFramesDrawPlainStretchedAndRotated) {
    make_animation(5);
    renderer_draw_anim_frame(renderer_, 5, 4, 0, 0);
    EXPECT_EQ(window_rgba(0, 0), frame_colours[4]);
    EXPECT_EQ(window_rgba(31, 31), frame_colours[4]);
    EXPECT_EQ(at(32, 16), 0u);
    EXPECT_EQ(at(16, 32), 0u);
    renderer_draw_anim_frame(renderer_, 5, 2, 40, 0);
    EXPECT_EQ(window_rgba(55, 15), frame_colours[2]);

    renderer_draw_anim_frame_stretched(renderer_, 5, 1, 100, 0, 64, 16);
    EXPECT_EQ(window_rgba(100, 0), frame_colours[1]);
    EXPECT_EQ(window_rgba(163, 15), frame_colours[1]);
    EXPECT_EQ(at(165, 8), 0u);
    EXPECT_EQ(at(130, 17), 0u);

    renderer_draw_anim_frame_rotated(renderer_, 5, 3, 200, 0, 45.0f, 0.5f);
    EXPECT_EQ(window_rgba(216, 16), frame_colours[3]);  // the centre stays
    EXPECT_EQ(at(203, 3), 0u);                          // a turned, halved frame leaves corners

    // A frame size of 0 draws nothing.
    sprite_set_frame_size(renderer_, 5, 0, 32);
    renderer_draw_anim_frame(renderer_, 5, 0, 300, 0);
    renderer_draw_anim_frame_stretched(renderer_, 5, 0, 300, 0, 10, 10);
    renderer_draw_anim_frame_rotated(renderer_, 5, 0, 300, 0, 0.0f, 1.0f);
    EXPECT_EQ(at(305, 5), 0u);
}

TEST_F(SpriteBlitTest, RotatedFrameTurnsAboutItsCentre) {
    make_sprite(6, 32, 32, [](int x, int y) { return halves(x, y, 32); });
    sprite_set_frame_size(renderer_, 6, 32, 32);
    renderer_draw_anim_frame_rotated(renderer_, 6, 0, 50, 50, 180.0f, 1.0f);
    EXPECT_EQ(window_rgba(60, 55), OPAQUE_BLUE);
    EXPECT_EQ(window_rgba(60, 76), OPAQUE_RED);
    EXPECT_EQ(window_rgba(81, 66), OPAQUE_GREEN);
}

TEST_F(SpriteBlitTest, BadNumbersAndFreeSpritesDrawNothing) {
    make_solid(7, 8, 8, OPAQUE_RED);
    sprite_set_frame_size(renderer_, 7, 8, 8);
    sprite_delete(renderer_, 7);  // the frame size survives the delete
    renderer_draw_sprite(renderer_, 7, 0, 0);
    renderer_draw_sprite_stretched(renderer_, 7, 0, 0, 20, 20);
    renderer_draw_sprite_rotated(renderer_, 7, 0, 0, 0.0f, 3.0f);
    renderer_draw_anim_frame(renderer_, 7, 0, 0, 0);
    renderer_draw_anim_frame_stretched(renderer_, 7, 0, 0, 0, 20, 20);
    renderer_draw_anim_frame_rotated(renderer_, 7, 0, 0, 0, 0.0f, 3.0f);
    EXPECT_EQ(runtime_error_state.error_code, 0);
    EXPECT_EQ(at(4, 4), 0u);
    for (int32_t bad : {-1, SPRITE_TABLE_SIZE, INT32_MAX}) {
        runtime_clear_error();
        renderer_draw_sprite(renderer_, bad, 0, 0);
        EXPECT_EQ(runtime_error_state.error_code, ERR_OUT_OF_MEMORY);
        runtime_clear_error();
        renderer_draw_anim_frame_rotated(renderer_, bad, 0, 0, 0, 0.0f, 1.0f);
        EXPECT_EQ(runtime_error_state.error_code, ERR_OUT_OF_MEMORY);
    }
    // Positions at the ends of the int range do not overflow.
    make_solid(8, 8, 8, OPAQUE_RED);
    renderer_draw_sprite(renderer_, 8, INT32_MAX, INT32_MAX);
    renderer_draw_sprite_rotated(renderer_, 8, INT32_MAX, INT32_MIN, 10.0f, 1.0f);
    EXPECT_EQ(at(4, 4), 0u);
}

TEST_F(SpriteBlitTest, BlendModesAndGlobalAlphaMixTheSprite) {
    make_sprite(9, 16, 16, [](int x, int) { return x < 8 ? rgba(200, 0, 0, 255) : rgba(200, 0, 0, 0); });
    struct Case {
        double mode;
        uint32_t opaque_part, clear_part;  // over a (100, 100, 100) background
        bool blending;
        float alpha;
    };
    const Case cases[] = {
        {-1.0, rgba(200, 0, 0, 255), rgba(100, 100, 100, 255), true, 1.0f},
        {-2.0, rgba(200, 0, 0, 255), rgba(100, 100, 100, 255), true, 1.0f},
        {-0.5, rgba(150, 50, 50, 255), rgba(100, 100, 100, 255), true, 0.5f},
        {0.5, rgba(200, 100, 100, 255), rgba(100, 100, 100, 255), true, 0.5f},
        {3.0, rgba(255, 100, 100, 255), rgba(100, 100, 100, 255), true, 1.0f},
        {0.0, rgba(200, 0, 0, 255), rgba(200, 0, 0, 0), false, 1.0f},
        {1e-50, rgba(200, 0, 0, 255), rgba(200, 0, 0, 0), false, 1.0f},
    };
    for (const Case& c : cases) {
        renderer_set_blend_mode(renderer_, -1.0);
        renderer_set_clear_colour(renderer_, 0x646464);
        renderer_set_blend_mode(renderer_, c.mode);
        EXPECT_FLOAT_EQ(renderer_->global_alpha, c.alpha) << c.mode;
        EXPECT_EQ(gl_state_cache.states[gl_state_cache_index(GL_CAP_BLEND)], c.blending ? 1 : 0);
        renderer_draw_sprite(renderer_, 9, 0, 0);
        const uint32_t a = window_rgba(3, 3), b = window_rgba(12, 3);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(int(a >> (8 * k) & 0xFF), int(c.opaque_part >> (8 * k) & 0xFF), 1) << c.mode;
            EXPECT_NEAR(int(b >> (8 * k) & 0xFF), int(c.clear_part >> (8 * k) & 0xFF), 1) << c.mode;
        }
    }
    // The alpha test drops texels at or below its threshold.
    renderer_set_blend_mode(renderer_, 0.0);
    renderer_set_clear_colour(renderer_, 0x646464);
    renderer_set_alpha_test(renderer_, 0.5f);
    renderer_draw_sprite(renderer_, 9, 0, 0);
    EXPECT_EQ(at(12, 3), 0x646464u);
    EXPECT_EQ(at(3, 3), 0x0000C8u);
}
