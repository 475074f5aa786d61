// The engine's timer over the platform's clock. The clock here is the test's own: the platform's
// counter, tick and sleeps are wrapped at link time and answer from it, so every reading and
// every sleep asked for is an exact result of the counts set, whatever the machine is doing.
#include "system/timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/support/platform_clock_fake.h"

namespace {

PlatformClockFake& fake = platform_clock_fake;

constexpr int64_t kFrequency = 1000000;  // counts per second: a count is a microsecond

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake = PlatformClockFake{};
        fake.held = true;
    }
    void TearDown() override {
        fake.held = false;
        engine_start_time = frame_time_now = frame_time_previous = 0.0;
        timer_init();
        timer_forget_base();
    }
    // The counter as the source, its base taken at the given count.
    static void counter_source_from(int64_t base, int64_t frequency = kFrequency) {
        timer_select_source(true, frequency);
        timer_forget_base();
        fake.counter = base;
        ASSERT_EQ(timer_ms(), 0.0);
    }
    // What the timer reads at a count; the counter is left where it was.
    static double reads_at(int64_t count) {
        const int64_t now = fake.counter;
        fake.counter = count;
        const double at = timer_ms();
        fake.counter = now;
        return at;
    }
    // Sleeps until t from the counter's count and says whether the count asked for is the first
    // at which the timer reads t: the timer reads t there and short of it one count before. The
    // counter is left where it was.
    static testing::AssertionResult asks_for_first_count(double t) {
        const int64_t now = fake.counter;
        fake.counter_sleeps.clear();
        timer_sleep_until_ms(t);
        fake.counter = now;
        if (fake.counter_sleeps.size() != 1) {
            return testing::AssertionFailure() << fake.counter_sleeps.size() << " sleeps to " << t;
        }
        const int64_t count = fake.counter_sleeps[0];
        const double at = reads_at(count);
        const double before = reads_at(count - 1);
        if (at >= t && before < t) return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << std::setprecision(17) << t << " ms: count " << count << " reads " << at
               << ", count " << count - 1 << " reads " << before;
    }
};

TEST_F(TimerTest, CounterSourceStartsAtZeroAndReadsTheCounterInFractionsOfAMillisecond) {
    fake.held = false;
    EXPECT_EQ(timer_init(), platform_clock_frequency() > 0 ? 1 : 0);
    fake.held = true;

    counter_source_from(7000000);
    struct Reading {
        int64_t counter;
        double ms;
    } readings[] = {{7000000, 0.0}, {7000001, 0.001}, {7000250, 0.25}, {7001500, 1.5},
                    {9000750, 2000.75}, {7000000 + 86400000000, 86400000.0}};
    for (const Reading& r : readings) {
        fake.counter = r.counter;
        EXPECT_NEAR(timer_ms(), r.ms, 1e-6) << r.counter;
    }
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

    // The first reading is the difference of two ticks of its own; later ones count from the
    // first of those, in whole milliseconds whatever the counter does.
    timer_select_source(true, 0);
    timer_forget_base();
    fake.tick = 5000;
    fake.tick_step = 1;
    EXPECT_EQ(timer_ms(), 1.0);
    fake.tick_step = 0;
    fake.counter = 123456789;
    fake.tick = 5250;
    EXPECT_EQ(timer_ms(), 250.0);
    fake.tick = 65000;
    EXPECT_EQ(timer_ms(), 60000.0);
}

TEST_F(TimerTest, EngineTimerCountsFromTheStartTime) {
    counter_source_from(1000000);
    fake.counter = 1000000 + 2500000;  // 2.5 s after the base
    for (const double start : {0.0, 2500.0, 1500.0, -1000.0}) {
        engine_start_time = start;
        EXPECT_DOUBLE_EQ(engine_timer_ms(), 2500.0 - start) << start;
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

// A sleep to a time asks the counter's own sleep for the first count at which the timer reads
// that time (no rounding to whole milliseconds), or the tick's for the whole milliseconds up to
// it, taking the base first when no reading was taken; a time already reached makes no sleep.
TEST_F(TimerTest, SleepUntilATimeAsksForTheCountOrTicksThatReachIt) {
    timer_select_source(true, kFrequency);
    timer_forget_base();
    fake.counter = 2000000;
    timer_sleep_until_ms(3.25);  // takes the base at 2,000,000 counts
    EXPECT_EQ(fake.counter_sleeps, std::vector<int64_t>({2003250}));
    EXPECT_EQ(timer_ms(), 3.25);
    // Each sleep asks for the first count at which the timer reads its time: a count less reads
    // less. Times such as 5.85 and fractions of a count are where the count worked out from the
    // time alone would read a hair short; at 48.224000000000004 it is one count past the first,
    // 2,048,224 already reading that time.
    for (const double t : {3.45, 5.85, 5.8515, 6.1 + 1.0 / 3.0, 13.0, 48.224000000000004}) {
        EXPECT_TRUE(asks_for_first_count(t));
    }

    timer_select_source(true, 0);
    timer_forget_base();
    fake.tick = 40000;
    timer_sleep_until_ms(7.0);
    EXPECT_EQ(fake.tick_sleeps, std::vector<uint32_t>({7}));
    EXPECT_EQ(timer_ms(), 7.0);
    timer_sleep_until_ms(9.4);  // 2.4 ms ahead: 3 whole ticks
    EXPECT_EQ(fake.tick_sleeps, std::vector<uint32_t>({7, 3}));
    EXPECT_EQ(timer_ms(), 10.0);

    for (bool counter : {true, false}) {
        SCOPED_TRACE(counter ? "counter" : "tick");
        timer_select_source(true, counter ? kFrequency : 0);
        fake.counter_sleeps.clear();
        fake.tick_sleeps.clear();
        timer_sleep_until_ms(timer_ms() - 100.0);
        timer_sleep_until_ms(timer_ms());
        EXPECT_TRUE(fake.counter_sleeps.empty());
        EXPECT_TRUE(fake.tick_sleeps.empty());
    }
}

// The first count, whatever the counter's rate and the count the base was taken at: times at a
// count's reading, a hair either side of it and in whole microseconds, where the count worked
// out from the time alone lands one short of the first or one past it for some in ten.
TEST_F(TimerTest, SleepUntilATimeAsksForTheFirstCountAtEveryRateAndBase) {
    for (const int64_t frequency : {kFrequency, int64_t(1000000000), int64_t(24000000),
                                    int64_t(3579545)}) {
        for (const int64_t base : {int64_t(7), int64_t(2000000), int64_t(123456789)}) {
            timer_select_source(true, frequency);
            timer_forget_base();
            fake.counter = base;
            ASSERT_EQ(timer_ms(), 0.0);
            int misses = 0;
            std::string first_miss;
            for (int64_t k = 1; k <= 2000; ++k) {
                fake.counter = base + 37 * k;
                const double reading = timer_ms();
                fake.counter = base;
                for (const double t : {reading, std::nextafter(reading, 0.0),
                                       std::nextafter(reading, HUGE_VAL), double(k) * 0.001}) {
                    const testing::AssertionResult asked = asks_for_first_count(t);
                    if (!asked && misses++ == 0) first_miss = asked.message();
                }
            }
            EXPECT_EQ(misses, 0) << frequency << " counts a second, base at count " << base
                                 << "; first: " << first_miss;
        }
    }
}

// Past INT64_MAX / 1000 counts, count * 1000 wraps and the reading falls. A sleep to a time
// near there returns: it asks for the first count that reads the time where a count before the
// wrap does, and for the last count before the wrap where none does, the longest wait there is.
// At a billion counts a second, base and now at 2^53 - 1 and a wait of 2,147,483,646.5 ms, the
// wrap comes some 216,000,000 ms after now.
TEST_F(TimerTest, SleepUntilATimeNearTheWrapEndsAtTheFirstCountOrTheLastBeforeTheWrap) {
    constexpr int64_t kLast = INT64_MAX / 1000;       // the last count before the product wraps
    constexpr int64_t kNextLast = 27670116110564327;  // (3 * 2^63 - 1) / 1000, before the next
    constexpr double kLongestWait = 2147483647.0;     // ms a sleep waits at most
    struct Place {
        int64_t base, now, last;
    } places[] = {{(int64_t(1) << 53) - 1, (int64_t(1) << 53) - 1, kLast},
                  {7, kLast - 1000, kLast},
                  {kLast - 37, kLast - 37, kLast},
                  {kLast - 1, kLast, kLast},
                  {kLast - 10, kLast + 5, kNextLast},
                  {kLast + 1, kLast + 1, kNextLast}};
    for (const int64_t frequency : {kFrequency, int64_t(1000000000), int64_t(24000000),
                                    int64_t(3579545), int64_t(1), int64_t(4000000000000000000)}) {
        for (const Place& p : places) {
            counter_source_from(p.base, frequency);
            fake.counter = p.now;
            const double now = timer_ms();
            const double last = reads_at(p.last);
            for (const double t : {now + 0.001, now + 1.0, now + 1000.0, now + 2147483646.5,
                                   now + kLongestWait, double(HUGE_VAL), last,
                                   std::nextafter(last, 0.0), std::nextafter(last, HUGE_VAL),
                                   reads_at(p.last - 1), reads_at(p.now + 1)}) {
                SCOPED_TRACE(testing::Message() << std::setprecision(17) << frequency
                                                << " counts a second, base at " << p.base
                                                << ", now at " << p.now << ", until " << t);
                fake.counter_sleeps.clear();
                timer_sleep_until_ms(t);
                fake.counter = p.now;
                if (!(t > now)) {
                    EXPECT_TRUE(fake.counter_sleeps.empty());
                    continue;
                }
                ASSERT_EQ(fake.counter_sleeps.size(), 1u);
                const int64_t count = fake.counter_sleeps[0];
                EXPECT_GE(count, p.now);
                EXPECT_LE(count, p.last);
                const double reached = t - now > kLongestWait ? now + kLongestWait : t;
                if (last >= reached) {
                    EXPECT_GE(reads_at(count), reached) << count;
                    EXPECT_LT(reads_at(count - 1), reached) << count;
                } else {
                    EXPECT_EQ(count, p.last);
                }
            }
        }
    }
}

}  // namespace
