// The 2D commands that run frames or reach past the renderer: the cross-fade read back frame by
// frame, orientation and viewport, and the frame rate.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <vector>

#include "frame/commands_frame.h"
#include "gfx2d/gfx2d.h"
#include "gfx2d/gfx2d_images.h"
#include "system/timer.h"
#include "tests/frame/frame_draw_fixture.h"
#include "tests/gfx2d/image_test_support.h"
#include "tests/support/platform_clock_fake.h"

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

// A fade of fade_ms on the engine clock in frames of frame_ms; the share of the old picture in
// each mixed frame that shows.
struct FadeCase {
    int32_t fade_ms;
    int frame_ms;
    std::vector<double> old_shares;
};

void PrintTo(const FadeCase& c, std::ostream* out) {
    *out << c.fade_ms << " ms in frames of " << c.frame_ms << " ms";
}

// The engine clock runs on the test's own counter, reading 0 ms as the test begins; every frame
// end moves it on by the case's frame length.
class CommandsFrameFade : public CommandsFrameTest,
                          public ::testing::WithParamInterface<FadeCase> {
protected:
    void SetUp() override {
        CommandsFrameTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        counter_was_source_ = timer_uses_counter() != 0;
        start_time_was_ = engine_start_time;
        platform_clock_fake = PlatformClockFake{};
        platform_clock_fake.counter = kClockStart;
        platform_clock_fake.held = true;
        timer_select_source(true, kCountsPerSecond);
        timer_forget_base();
        engine_start_time = timer_ms();  // takes the base: 0
        const int64_t frame_counts = int64_t(GetParam().frame_ms) * (kCountsPerSecond / 1000);
        frame_draw::on_frame = [frame_counts](int) { platform_clock_fake.counter += frame_counts; };
    }
    // The real clock again, with the source it had.
    void TearDown() override {
        if (platform_clock_fake.held) {
            frame_draw::on_frame = nullptr;
            platform_clock_fake.held = false;
            if (counter_was_source_) {
                timer_init();
            } else {
                timer_select_source(false, 0);
            }
            timer_forget_base();
            engine_start_time = start_time_was_;
        }
        CommandsFrameTest::TearDown();
    }

    static constexpr int64_t kCountsPerSecond = 1000000;
    static constexpr int64_t kClockStart = 5000000;
    bool counter_was_source_ = false;
    double start_time_was_ = 0.0;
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

// The fade follows the engine clock: its first frame holds 0.9 of the old picture, each later
// one the share of the fade still to come when the frame before it ended, until none is; then
// the new picture alone shows.
TEST_P(CommandsFrameFade, LongerFadeMovesSteadilyFromOldToNew) {
    const FadeCase& c = GetParam();
    old_red_new_blue();
    cmd_cross_fade(RtString("new.png"), c.fade_ms);
    EXPECT_EQ(runtime_error_state.error_code, 0);
    const size_t mixed = c.old_shares.size();
    ASSERT_EQ(frame_draw::frames.size(), mixed + 1);
    for (size_t i = 0; i < mixed; ++i) {
        EXPECT_NEAR(red(i), 255.0 * c.old_shares[i], 2.0) << i;
        EXPECT_NEAR(blue(i), 255.0 * (1.0 - c.old_shares[i]), 2.0) << i;
    }
    EXPECT_EQ(red(mixed), 0);
    EXPECT_EQ(blue(mixed), 255);
}

// A first frame quicker than a tenth of the fade puts the second one back nearer the old
// picture; a frame longer than the fade leaves only the first.
INSTANTIATE_TEST_SUITE_P(
    Frames, CommandsFrameFade,
    ::testing::Values(FadeCase{100, 10, {0.9, 0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.2, 0.1}},
                      FadeCase{100, 30, {0.9, 0.7, 0.4, 0.1}},
                      FadeCase{200, 10, {0.9, 0.95, 0.9, 0.85, 0.8, 0.75, 0.7, 0.65, 0.6, 0.55,
                                         0.5, 0.45, 0.4, 0.35, 0.3, 0.25, 0.2, 0.15, 0.1, 0.05}},
                      FadeCase{100, 250, {0.9}}));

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
