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

// timer_ms() on the counter at a count, taking the base there when none is held.
double counter_ms_at(int64_t count) {
    const double reading = counter_reading(uint64_t(count));
    if (timer_base == 0.0) {
        timer_base = reading;
        return 0.0;
    }
    return reading - timer_base;
}

// The last count from `count` on before count * 1000 passes the top of int64 and wraps: up to
// it the reading never falls. The counter itself ends at the top of int64. Where the product has
// wrapped already (a negative reading), INT64_MAX - product is right only because it wraps as
// unsigned too: it is then the rise through the negative readings and up to the top again.
int64_t counter_last_before_wrap(int64_t count) {
    const uint64_t product = uint64_t(count) * 1000u;
    const uint64_t rise = (uint64_t(INT64_MAX) - product) / 1000u;
    const uint64_t room = uint64_t(INT64_MAX) - uint64_t(count);
    return int64_t(uint64_t(count) + (rise < room ? rise : room));
}

}  // namespace

double timer_ms() {
    if (counter_usable) return counter_ms_at(platform_clock_counter());
    if (timer_base == 0.0) timer_base = double(platform_clock_tick_ms());
    return double(platform_clock_tick_ms()) - timer_base;
}

void timer_sleep_until_ms(double t) {
    // The counter's count is kept: the count to sleep until is looked for from it on.
    const int64_t from = counter_usable ? platform_clock_counter() : 0;
    const double now = counter_usable ? counter_ms_at(from) : timer_ms();  // takes the base too
    if (!(t > now)) return;
    constexpr double kLongestWait = 2147483647.0;  // ms; keeps every conversion in range
    if (t - now > kLongestWait) t = now + kLongestWait;
    if (counter_usable) {
        // The first count at which timer_ms() reads t, found by halving (from, last]: the
        // reading never falls there, so some 55 halvings end it. Where no count before the
        // product wraps reads t, the sleep ends at the last of them, the longest wait there is.
        const auto reads_t = [t](int64_t count) {
            return counter_reading(uint64_t(count)) - timer_base >= t;
        };
        int64_t below = from;  // reads short of t
        int64_t count = counter_last_before_wrap(from);
        if (reads_t(count)) {
            while (count - below > 1) {
                const int64_t middle = below + (count - below) / 2;
                if (reads_t(middle)) {
                    count = middle;
                } else {
                    below = middle;
                }
            }
        }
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
