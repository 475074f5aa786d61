// The wrapped clock calls, under their C++ symbol names: each answers from the fake while it is
// held, else makes the real call.
#include "tests/support/platform_clock_fake.h"

// The linker's wrap option sends calls of each clock function to its __wrap_ twin and keeps the
// original reachable as __real_. All four share this one object but keep two separate times:
// sleeping until a count moves only the counter, sleeping milliseconds only the tick.
PlatformClockFake platform_clock_fake;

extern "C" {
int64_t __real__Z22platform_clock_counterv();
uint32_t __real__Z22platform_clock_tick_msv();
void __real__Z26platform_clock_sleep_untill(int64_t count);
void __real__Z17platform_sleep_msj(uint32_t milliseconds);

int64_t __wrap__Z22platform_clock_counterv() {
    PlatformClockFake& fake = platform_clock_fake;
    return fake.held ? fake.counter : __real__Z22platform_clock_counterv();
}

uint32_t __wrap__Z22platform_clock_tick_msv() {
    PlatformClockFake& fake = platform_clock_fake;
    if (!fake.held) return __real__Z22platform_clock_tick_msv();
    const uint32_t now = fake.tick;
    // Moves on after the reading: tick 100 with step 5 answers 100, then 105.
    fake.tick += fake.tick_step;
    return now;
}

void __wrap__Z26platform_clock_sleep_untill(int64_t count) {
    PlatformClockFake& fake = platform_clock_fake;
    if (!fake.held) return __real__Z26platform_clock_sleep_untill(count);
    fake.counter_sleeps.push_back(count);
    // A count already past is noted but never turns the counter back.
    if (count > fake.counter) fake.counter = count;
}

void __wrap__Z17platform_sleep_msj(uint32_t milliseconds) {
    PlatformClockFake& fake = platform_clock_fake;
    if (!fake.held) return __real__Z17platform_sleep_msj(milliseconds);
    fake.tick_sleeps.push_back(milliseconds);
    fake.tick += milliseconds;
}
}
