// CLOCK_MONOTONIC read in microseconds: fine enough for frame timing, and the engine's
// "count * 1000" millisecond conversion cannot overflow within 292 years of uptime.
#include "platform/clock.h"

#include <errno.h>
#include <time.h>

namespace {

constexpr int64_t kCountsPerSecond = 1000000;

bool read_monotonic(timespec* ts) { return clock_gettime(CLOCK_MONOTONIC, ts) == 0; }

}  // namespace

int64_t platform_clock_frequency() {
    timespec ts;
    return read_monotonic(&ts) ? kCountsPerSecond : 0;
}

int64_t platform_clock_counter() {
    timespec ts;
    if (!read_monotonic(&ts)) return 0;
    return int64_t(ts.tv_sec) * kCountsPerSecond + int64_t(ts.tv_nsec) / 1000;
}

uint32_t platform_clock_tick_ms() {
    timespec ts;
    if (!read_monotonic(&ts)) return 0;
    uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    return uint32_t(ms);
}

void platform_clock_sleep_until(int64_t count) {
    if (count <= 0) return;
    timespec wake{time_t(count / kCountsPerSecond), long(count % kCountsPerSecond) * 1000L};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
    }
}
