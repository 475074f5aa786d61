#include "system/timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

void sleep_a_little(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class TimerTest : public ::testing::Test {
protected:
    void TearDown() override {
        engine_start_time = frame_time_now = frame_time_previous = 0.0;
        timer_init();
        timer_forget_base();
    }
};

TEST_F(TimerTest, CounterSourceStartsAtZeroAndMovesForwardInFractions) {
    ASSERT_EQ(timer_init(), 1);
    timer_forget_base();
    EXPECT_EQ(timer_ms(), 0.0);

    sleep_a_little(20);
    double later = timer_ms();
    EXPECT_GE(later, 19.0);
    EXPECT_LT(later, 5000.0);

    bool fraction_seen = false;
    double previous = later;
    for (int i = 0; i < 5; ++i) {
        sleep_a_little(1);
        double now = timer_ms();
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
    EXPECT_LT(timer_ms(), 2.0);
    sleep_a_little(20);
    double later = timer_ms();
    EXPECT_GE(later, 19.0);
    EXPECT_EQ(later, std::floor(later));
}

TEST_F(TimerTest, EngineTimerCountsFromTheStartTime) {
    timer_init();
    timer_forget_base();
    timer_ms();
    sleep_a_little(5);
    engine_start_time = timer_ms();
    EXPECT_LT(engine_timer_ms(), 50.0);

    sleep_a_little(10);
    double before = timer_ms();
    double engine = engine_timer_ms();
    double after = timer_ms();
    EXPECT_GE(engine, before - engine_start_time);
    EXPECT_LE(engine, after - engine_start_time);
    EXPECT_GE(engine, 9.0);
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
// before; a time already passed returns without sleeping.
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
        const double before = timer_ms();
        timer_sleep_until_ms(before - 100.0);
        EXPECT_LT(timer_ms() - before, 50.0);
    }
}
