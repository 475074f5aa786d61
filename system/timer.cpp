// Millisecond timers over the platform's monotonic counter, with the tick count as fallback.
#include "system/timer.h"

#include <cmath>

#include "platform/clock.h"
#include "platform/threads.h"

// The frame times live beside the timers that read them; the frame end moves them on.
double engine_start_time = 0.0;
double frame_time_now = 0.0;
double frame_time_previous = 0.0;

namespace {

int counter_usable = 0;
double counter_frequency = 0.0;
double timer_base = 0.0;  // 0.0 = no reading taken yet; shared by both sources

}  // namespace

void timer_select_source(bool query_succeeded, int64_t frequency) {
    counter_usable = 0;
    if (query_succeeded && frequency > 0) {
        counter_frequency = double(frequency);
        counter_usable = 1;
    }
}

int timer_init() {
    int64_t frequency = platform_clock_frequency();
    timer_select_source(frequency != 0, frequency);
    return counter_usable;
}

int timer_uses_counter() { return counter_usable; }

void timer_forget_base() { timer_base = 0.0; }

namespace {

// The counter source's reading at a count, before the base is taken off.
double counter_reading(uint64_t count) {
    const int64_t scaled = int64_t(count * 1000u);  // wraps like the 64-bit product it stands for
    return double(scaled) / counter_frequency;
}

}  // namespace

double timer_ms() {
    if (counter_usable) {
        const double reading = counter_reading(uint64_t(platform_clock_counter()));
        if (timer_base == 0.0) {
            timer_base = reading;
            return 0.0;
        }
        return reading - timer_base;
    }
    if (timer_base == 0.0) timer_base = double(platform_clock_tick_ms());
    return double(platform_clock_tick_ms()) - timer_base;
}

void timer_sleep_until_ms(double t) {
    const double now = timer_ms();  // also takes the base when no reading was taken yet
    if (!(t > now)) return;
    constexpr double kLongestWait = 2147483647.0;  // ms; keeps every conversion in range
    if (t - now > kLongestWait) t = now + kLongestWait;
    if (counter_usable) {
        // The first count at which timer_ms() reads t. The count worked out from t rounds twice
        // on the way, so it can read a hair short of t or lie one count past the first that
        // reads it. The reading rises with the count, so stepping up, then down, finds the first.
        const auto reads_t = [t](int64_t count) {
            return counter_reading(uint64_t(count)) - timer_base >= t;
        };
        int64_t count = int64_t(std::ceil((t + timer_base) * counter_frequency / 1000.0));
        while (!reads_t(count)) ++count;
        while (reads_t(count - 1)) --count;
        platform_clock_sleep_until(count);
        return;
    }
    platform_sleep_ms(uint32_t(std::ceil(t - now)));
}

double engine_timer_ms() { return timer_ms() - engine_start_time; }

double frame_time_ms() {
    double elapsed = frame_time_now - frame_time_previous;
    return elapsed > 0.0 ? elapsed : 1.0;
}
