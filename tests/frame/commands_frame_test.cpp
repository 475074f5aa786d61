// The 2D commands that run frames or reach past the renderer: the cross-fade read back frame by
// frame, orientation and viewport, and the frame rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "frame/commands_frame.h"
#include "gfx2d/gfx2d.h"
#include "gfx2d/gfx2d_images.h"
#include "system/timer.h"
#include "tests/frame/frame_draw_fixture.h"
#include "tests/gfx2d/image_test_support.h"

namespace {

class CommandsFrameTest : public FrameDrawTest {
protected:
    // Red drawn so far; a blue picture of screen size in new.png.
    void old_red_new_blue() {
        renderer_fill_rect(renderer_, 0, 0, 640, 480, 0x0000FF);
        RgbaImage blue = image_test::make_image(640, 480, [](int, int) {
            return image_test::rgba(0, 0, 255, 255);
        });
        ASSERT_EQ(image_write_file("new.png", &blue), 1);
        frame_draw::probes = {{318, 238, 4, 4}};
        probe_first_frame();
    }
    static int red(size_t frame) { return frame_draw::frames[frame][0].centre[0]; }
    static int blue(size_t frame) { return frame_draw::frames[frame][0].centre[2]; }
};

}  // namespace

TEST_F(CommandsFrameTest, ZeroLengthFadeShowsOneMixedFrameThenKeepsTheNewPicture) {
    old_red_new_blue();
    cmd_cross_fade(RtString("new.png"), 0);
    EXPECT_EQ(runtime_error_state.error_code, 0);
    ASSERT_EQ(frame_draw::frames.size(), 2u);
    EXPECT_NEAR(red(0), 230, 2);  // 0.9 of the old picture
    EXPECT_NEAR(blue(0), 26, 2);  // 0.1 of the new one
    EXPECT_EQ(red(1), 0);
    EXPECT_EQ(blue(1), 255);
    // The scratch slots are empty; slot 0 holds the new picture, drawn at every frame start.
    EXPECT_LE(renderer_->backgrounds[1].columns, 0);
    EXPECT_LE(renderer_->backgrounds[2].columns, 0);
    EXPECT_GT(renderer_->backgrounds[0].columns, 0);
    const std::vector<uint8_t> corner = back_pixel(5, 5);
    EXPECT_EQ(corner[0], 0);
    EXPECT_EQ(corner[2], 255);
}

TEST_F(CommandsFrameTest, LongerFadeMovesSteadilyFromOldToNew) {
    old_red_new_blue();
    // The fade runs on the real engine clock and starts at 0.9 of the old picture, so it is
    // sized from this machine's own frame time: about five frames, each well over a tenth of it.
    const double before = engine_timer_ms();
    frame_show();
    const double frame_ms = std::max(4.0, engine_timer_ms() - before);
    frame_draw::frames.clear();
    cmd_cross_fade(RtString("new.png"), int32_t(5.0 * frame_ms));
    const size_t n = frame_draw::frames.size();
    // A slow machine may fit only the first mixed frame into the fade; the steps between are
    // checked whenever there are any. The first frame is always at 0.9 while the second follows
    // the clock, so a first frame quicker than a tenth of the fade may put the second one back
    // nearer the old picture: the steady movement is checked from the second frame on.
    ASSERT_GE(n, 2u);
    EXPECT_NEAR(blue(0), 26, 2);
    for (size_t i = 2; i + 1 < n; ++i) {
        EXPECT_LE(red(i), red(i - 1) + 1) << i;
        EXPECT_GE(blue(i) + 1, blue(i - 1)) << i;
    }
    EXPECT_EQ(red(n - 1), 0);
    EXPECT_EQ(blue(n - 1), 255);
}

TEST_F(CommandsFrameTest, FadeToAMissingPictureIsErrorThreeOnBlackWithoutFrames) {
    renderer_fill_rect(renderer_, 0, 0, 640, 480, 0x0000FF);
    runtime_set_error(9);
    cmd_cross_fade(RtString("absent.png"), 100);
    EXPECT_EQ(runtime_error_state.error_code, 3);
    EXPECT_EQ(frame_draw::frame_count, 0);
    EXPECT_LE(renderer_->backgrounds[0].columns, 0);
    EXPECT_EQ(renderer_->clear_each_frame, 1);
    EXPECT_EQ(back_pixel(5, 5)[0], 0);  // cleared to black at once
}

TEST_F(CommandsFrameTest, OrientationIsClampedAndTakesTheWholeTurnedScreen) {
    cmd_orientation_set(7);
    EXPECT_EQ(cmd_orientation_get(), 3);
    int32_t x = -1, y = -1, w = -1, h = -1;
    cmd_viewport_get(&x, &y, &w, &h);
    EXPECT_EQ((std::vector<int32_t>{x, y, w, h}), (std::vector<int32_t>{0, 0, 480, 640}));
    cmd_screen_size(&w, &h);
    EXPECT_EQ(w, 480);
    EXPECT_EQ(h, 640);
    cmd_orientation_set(-2);
    EXPECT_EQ(cmd_orientation_get(), 0);
    cmd_viewport_get(&x, &y, &w, &h);
    EXPECT_EQ((std::vector<int32_t>{x, y, w, h}), (std::vector<int32_t>{0, 0, 640, 480}));
}

TEST_F(CommandsFrameTest, ViewportIsKeptInDrawingCoordinatesAndSetBottomUpInGl) {
    cmd_viewport_set(10, 20, 100, 50);
    double v[4];
    cmd_viewport_get_float(&v[0], &v[1], &v[2], &v[3]);
    EXPECT_EQ((std::vector<double>{v[0], v[1], v[2], v[3]}),
              (std::vector<double>{10, 20, 100, 50}));
    int32_t gl[4];
    gl_viewport_get(gl);
    EXPECT_EQ((std::vector<int32_t>{gl[0], gl[1], gl[2], gl[3]}),
              (std::vector<int32_t>{10, 480 - 50 - 20, 100, 50}));
}

TEST_F(CommandsFrameTest, FrameRateIsTruncatedAndNonPositiveRatesRunAtTwoMilliseconds) {
    cmd_frame_rate_set(30.9, 0);
    EXPECT_DOUBLE_EQ(renderer_->frame_period, 1000.0 / 30.0);
    cmd_frame_rate_set(-5.0, 1);
    EXPECT_DOUBLE_EQ(renderer_->frame_period, 2.0);
}

TEST(CommandsFrameWithoutEngine, DoNothing) {
    cmd_orientation_set(2);
    cmd_viewport_set(1, 2, 3, 4);
    cmd_frame_rate_set(60.0, 0);
    runtime_clear_error();
    cmd_cross_fade(RtString("absent.png"), 10);
    EXPECT_EQ(runtime_error_state.error_code, 0);
}
