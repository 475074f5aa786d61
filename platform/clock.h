// The monotonic clock behind every engine time: a performance counter and a millisecond tick.
#pragma once

#include <cstdint>

// Counts per second of platform_clock_counter; 0 when the machine has no monotonic clock. The
// rate is low enough that count * 1000 stays inside a signed 64-bit value for centuries of uptime.
int64_t platform_clock_frequency();

// Monotonic count since an arbitrary origin (normally boot), at platform_clock_frequency.
int64_t platform_clock_counter();

// Milliseconds of the same clock as an unsigned 32-bit value; wraps after about 49.7 days.
uint32_t platform_clock_tick_ms();

// Sleeps until platform_clock_counter() has reached count, on the clock's own absolute sleep: the
// wake-up does not drift by the time it took to work the wait out, and a signal does not cut it
// short. Returns at once when the count has passed.
void platform_clock_sleep_until(int64_t count);
