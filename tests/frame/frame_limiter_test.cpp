// The frame limiter against an injected clock: one sleep to just before the frame time, no busy
// wait, the three rules that move the next frame time on, and when the wait takes messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "frame/frame_loop.h"
#include "gfx2d/gfx2d.h"
#include "input_audio/input_audio.h"
#include "platform/window.h"
#include "tests/support/display.h"

namespace {

// A clock that moves on by `read_cost` at every reading and to the end of every sleep (plus
// `oversleep`, less `wake_early` for the first sleep only), as a late or interrupted wake-up
// would.
struct FakeClock {
    double now = 0.0;
    double read_cost = 0.25;
    double oversleep = 0.0;
    double wake_early = 0.0;
    int reads = 0;
    std::vector<double> sleeps;
};
FakeClock* fake = nullptr;

double fake_now() {
    ++fake->reads;
    double t = fake->now;
    fake->now += fake->read_cost;
    return t;
}

void fake_sleep_until(double t) {
    fake->sleeps.push_back(t);
    if (t > fake->now) fake->now = t;
    fake->now += fake->oversleep - fake->wake_early;
    fake->wake_early = 0.0;
}

class FrameLimiterTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake = &clock_;
        frame_clock = FrameClock{fake_now, fake_sleep_until};
        renderer_ = std::make_unique<OpenGLVeviveve>();
    }
    void TearDown() override {
        frame_clock = frame_clock_default();
        fake = nullptr;
    }
    FakeClock clock_;
    std::unique_ptr<OpenGLVeviveve> renderer_;
};

}  // namespace

TEST(FramePeriod, RateGivesPeriodAndNonPositiveRatesGiveTwoMilliseconds) {
    EXPECT_NEAR(frame_period_of_rate(60), 16.6667, 1e-4);
    EXPECT_DOUBLE_EQ(frame_period_of_rate(1000), 1.0);
    EXPECT_DOUBLE_EQ(frame_period_of_rate(0), 2.0);
    EXPECT_DOUBLE_EQ(frame_period_of_rate(-30), 2.0);
}

TEST(FrameNextTime, ThreeCatchUpRules) {
    const double p = 1000.0 / 60.0;
    struct Case {
        double next, period, t, expected;
    } cases[] = {
        {100.0, p, 99.5, 100.0 + p},             // on time: one period on
        {100.0, p, 100.0 + p, 100.0 + p},        // exactly one period late still counts as one
        {100.0, p, 120.0, 100.0 + 2 * p},        // 20 ms late: two periods on
        {100.0, p, 100.0 + 2 * p, 100.0 + 2 * p},
        {100.0, p, 140.0, 140.0 + p},            // 40 ms late: the schedule restarts from now
        {100.0, 0.0, 500.0, 100.0},              // no period: unchanged
        {100.0, -1.0, 500.0, 100.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(frame_next_time(c.next, c.period, c.t), c.expected)
            << "next " << c.next << " period " << c.period << " t " << c.t;
    }
}

TEST_F(FrameLimiterTest, SleepsOnceToJustBeforeTheFrameTimeAndLeavesWithinOne) {
    const double w = FRAME_WAKE_BEFORE_MS;
    struct Case {
        double next;
        std::vector<double> sleeps;
    } cases[] = {
        {20.0, {20.0 - w}},
        {7.0, {7.0 - w}},    // the last milliseconds are slept too, not spun
        {1.5, {1.5 - w}},
        {100.0, {100.0 - w}},
        {1.0, {}},           // within 1 ms: the frame starts at once
        {-50.0, {}},         // already late: no wait at all
    };
    for (const Case& c : cases) {
        clock_.now = 0.0;
        clock_.reads = 0;
        clock_.sleeps.clear();
        renderer_->next_frame_time = c.next;
        double t = frame_limiter_wait(renderer_.get(), nullptr);
        EXPECT_EQ(clock_.sleeps, c.sleeps) << "next " << c.next;
        EXPECT_GE(t, std::min(c.next - 1.0, 0.0) - 1e-9) << "next " << c.next;
        if (c.next > 1.0) {
            EXPECT_LE(t, c.next) << "next " << c.next;
        }
        // One reading before the sleep and one after it: nothing spins.
        EXPECT_EQ(clock_.reads, c.sleeps.empty() ? 1 : 2) << "next " << c.next;
    }
}

TEST_F(FrameLimiterTest, AWakeUpTooEarlySleepsAgainAndALateOneLeavesAtOnce) {
    clock_.wake_early = 4.0;
    renderer_->next_frame_time = 20.0;
    double t = frame_limiter_wait(renderer_.get(), nullptr);
    EXPECT_EQ(clock_.sleeps, (std::vector<double>{19.5, 19.5}));
    EXPECT_DOUBLE_EQ(t, 19.5);

    clock_.now = 0.0;
    clock_.sleeps.clear();
    clock_.oversleep = 10.0;
    renderer_->next_frame_time = 30.0;
    t = frame_limiter_wait(renderer_.get(), nullptr);
    EXPECT_EQ(clock_.sleeps, std::vector<double>{29.5});
    EXPECT_DOUBLE_EQ(t, 39.5);
}

// The wait takes the window's messages before it reads the clock, unless its caller has just
// done so; messages that come during its sleep are taken before it ends.
TEST_F(FrameLimiterTest, MessagesAreTakenOnceBeforeTheFrameAndAfterTheSleep) {
    QX_NEED_DISPLAY();
    static int handled = 0;
    static WindowHandle window = 0;
    if (!platform_window_class_registered("QxLimiterSpy")) {
        ASSERT_TRUE(platform_window_register_class(
            "QxLimiterSpy", [](WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
                if (m == WM_USER) ++handled;
                return platform_window_default_proc(w, m, wp, lp);
            }));
    }
    window = platform_window_create("QxLimiterSpy", "limiter", WS_CAPTION, 0, 0, 64, 64, 0);
    ASSERT_NE(window, 0u);
    renderer_->window = window;
    // A message arrives during every sleep.
    frame_clock.sleep_until_ms = [](double t) {
        fake_sleep_until(t);
        platform_window_post_message(window, WM_USER, 0, 0);
    };
    struct Case {
        double next;
        bool messages_taken;
        int handled;  // of the one posted before the wait and those of its sleeps
    } cases[] = {
        {-50.0, false, 1},
        {-50.0, true, 0},  // left for the next frame end
        {20.0, false, 2},
        {20.0, true, 2},   // the sleep's message and the one still waiting, at once after it
    };
    for (const Case& c : cases) {
        handled = 0;
        clock_.now = 0.0;
        renderer_->next_frame_time = c.next;
        platform_window_post_message(window, WM_USER, 0, 0);
        frame_limiter_wait(renderer_.get(), nullptr, c.messages_taken);
        EXPECT_EQ(handled, c.handled) << "next " << c.next << " taken " << c.messages_taken;
        renderer_pump_messages(renderer_.get(), nullptr);
    }
    platform_window_destroy(window);
    renderer_->window = 0;
}

TEST_F(FrameLimiterTest, SwapMovesTheScheduleOnByTheCatchUpRules) {
    const double p = 1000.0 / 60.0;
    renderer_->frame_period = p;
    struct Case {
        double now, next, expected;
    } cases[] = {
        {0.0, 10.0, 10.0 + p},       // waits for its time, then one period on
        {30.0, 10.0, 10.0 + 2 * p},  // 20 ms late
        {50.0, 10.0, 50.0 + p},      // 40 ms late
    };
    for (const Case& c : cases) {
        clock_.now = c.now;
        clock_.read_cost = 0.0;
        renderer_->next_frame_time = c.next;
        if (c.now < c.next) clock_.read_cost = 0.5;
        EXPECT_EQ(renderer_swap_buffers(renderer_.get(), nullptr), 1);
        EXPECT_NEAR(renderer_->next_frame_time, c.expected, 1e-9) << "now " << c.now;
    }
}

TEST_F(FrameLimiterTest, SixtyFramesOfAFakeSecondKeepThePeriod) {
    const double p = 1000.0 / 60.0;
    renderer_->frame_period = p;
    renderer_->next_frame_time = 0.0;
    clock_.read_cost = 0.05;
    std::vector<double> releases;
    for (int i = 0; i < 61; ++i) {
        clock_.now += 2.0;  // the frame's own work
        renderer_swap_buffers(renderer_.get(), nullptr);
        releases.push_back(clock_.now);
    }
    // The first frame starts the schedule; from the second on every release is one period on.
    for (size_t i = 2; i < releases.size(); ++i) {
        EXPECT_NEAR(releases[i] - releases[i - 1], p, 0.1) << "frame " << i;
    }
    EXPECT_NEAR(releases.back() - releases[1], 59 * p, 0.1);
}
