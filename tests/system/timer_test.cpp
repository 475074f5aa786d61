// The engine's timer over the platform's clock. Every reading is checked against the platform's
// own readings taken just before and after it, never against a length of time: the counter
// source reads the counter's span in fractions of a millisecond, the tick source in whole ones,
// the engine timer counts from its start time, and a sleep to a time passed makes no sleep.
#include "system/timer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/clock.h"
#include "tests/support/event_wait.h"
#include "tests/support/system_calls.h"

namespace {

class TimerTest : public ::testing::Test {
protected:
    void TearDown() override {
        engine_start_time = frame_time_now = frame_time_previous = 0.0;
        timer_init();
        timer_forget_base();
    }
};

TEST_F(TimerTest, CounterSourceStartsAtZeroAndReadsTheCounterInFractionsOfAMillisecond) {
    ASSERT_EQ(timer_init(), 1);
    const double counts_per_ms = double(platform_clock_frequency()) / 1000.0;
    // Room for the rounding of the two divisions the timer makes.
    constexpr double kRounding = 1e-6;
    timer_forget_base();
    const int64_t before_base = platform_clock_counter();
    EXPECT_EQ(timer_ms(), 0.0);
    const int64_t after_base = platform_clock_counter();

    // Each later reading lies within the counter's span from the base to it, both read around
    // it, and comes after the one before.
    bool fraction_seen = false;
    double previous = 0.0;
    for (int i = 0; i < 5; ++i) {
        const int64_t last = platform_clock_counter();
        ASSERT_TRUE(qx_test::wait_for([&] { return platform_clock_counter() != last; }));
        const int64_t low = platform_clock_counter();
        const double now = timer_ms();
        const int64_t high = platform_clock_counter();
        EXPECT_GE(now, double(low - after_base) / counts_per_ms - kRounding);
        EXPECT_LE(now, double(high - before_base) / counts_per_ms + kRounding);
        EXPECT_GT(now, previous);
        if (now != std::floor(now)) fraction_seen = true;
        previous = now;
    }
    EXPECT_TRUE(fraction_seen);
}

TEST_F(TimerTest, FrequencyThatIsNotPositiveSelectsWholeMillisecondTicks) {
    struct Query {
        bool succeeded;
        int64_t frequency;
        int counter;
    } cases[] = {{true, 0, 0}, {true, -5, 0}, {false, 1000000, 0}, {true, 1000000, 1}};
    for (const Query& q : cases) {
        timer_select_source(q.succeeded, q.frequency);
        EXPECT_EQ(timer_uses_counter(), q.counter) << q.frequency;
    }

    timer_select_source(true, 0);
    timer_forget_base();
    // The first reading is the difference of two ticks of its own, both within these.
    const uint32_t before_base = platform_clock_tick_ms();
    const double first = timer_ms();
    const uint32_t after_base = platform_clock_tick_ms();
    EXPECT_GE(first, 0.0);
    EXPECT_LE(first, double(after_base - before_base));
    ASSERT_TRUE(qx_test::wait_for([&] { return platform_clock_tick_ms() != after_base; }));
    const uint32_t low = platform_clock_tick_ms();
    const double later = timer_ms();
    const uint32_t high = platform_clock_tick_ms();
    EXPECT_GE(later, double(low - after_base));
    EXPECT_LE(later, double(high - before_base));
    EXPECT_EQ(later, std::floor(later));
}

TEST_F(TimerTest, EngineTimerCountsFromTheStartTime) {
    timer_init();
    timer_forget_base();
    timer_ms();
    // Started now, and a second before now.
    for (const double back : {0.0, 1000.0}) {
        engine_start_time = timer_ms() - back;
        const double before = timer_ms();
        const double engine = engine_timer_ms();
        const double after = timer_ms();
        EXPECT_GE(engine, before - engine_start_time) << back;
        EXPECT_LE(engine, after - engine_start_time) << back;
    }
}

TEST_F(TimerTest, FrameTimeIsTheFrameLengthOrOneWhenNotPositive) {
    struct Case {
        double now, previous, expected;
    } cases[] = {{10.0, 10.0, 1.0}, {5.0, 10.0, 1.0}, {10.4, 10.0, 0.4}, {26.5, 10.0, 16.5}};
    for (const Case& c : cases) {
        frame_time_now = c.now;
        frame_time_previous = c.previous;
        EXPECT_NEAR(frame_time_ms(), c.expected, 1e-9) << c.now << " " << c.previous;
    }
}

}  // namespace

// A sleep to a time never ends before it, on either source, whether or not a reading was taken
// before; a time already reached returns without a sleep of the system's.
TEST_F(TimerTest, SleepUntilATimeEndsAtOrAfterIt) {
    for (bool counter : {true, false}) {
        SCOPED_TRACE(counter ? "counter" : "tick");
        timer_select_source(true, counter ? 1000000 : 0);
        timer_forget_base();
        timer_sleep_until_ms(3.25);
        EXPECT_GE(timer_ms(), 3.25);
        for (double ahead : {0.4, 2.5, 7.0}) {
            const double t = timer_ms() + ahead;
            timer_sleep_until_ms(t);
            EXPECT_GE(timer_ms(), t) << ahead;
        }
        const SystemCalls before = system_calls_made();
        timer_sleep_until_ms(timer_ms() - 100.0);
        timer_sleep_until_ms(timer_ms());
        EXPECT_EQ(system_calls_since(before).sleeps, 0);
    }
}
