// A clock of the test's own behind the engine's timer: the platform's counter, tick and sleeps,
// wrapped at link time (qx_fake_platform_clock in tests/CMakeLists.txt), answer from it while a
// test holds it and pass through to the real ones otherwise. Every reading and every sleep asked
// for is then an exact result of the counts the test sets, whatever the machine is doing.
#pragma once

#include <cstdint>
#include <vector>

// While held, the counter and tick read from here (the tick moving on by tick_step at each
// reading), and the sleeps are noted and move the clock to where they end.
struct PlatformClockFake {
    bool held = false;
    int64_t counter = 0;
    uint32_t tick = 0;
    uint32_t tick_step = 0;
    std::vector<int64_t> counter_sleeps;  // the counts slept until
    std::vector<uint32_t> tick_sleeps;    // the milliseconds slept
};

extern PlatformClockFake platform_clock_fake;
