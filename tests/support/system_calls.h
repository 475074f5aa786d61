// Counts of the waiting system calls the program makes, through poll, recv, nanosleep and
// clock_nanosleep wrapped at link time (qx_count_system_calls in tests/CMakeLists.txt): how a
// test shows that a wait sleeps in the system rather than spins, without reading a clock.
#pragma once

#include <cstdint>

struct SystemCalls {
    int64_t polls = 0;
    int64_t receives = 0;
    int64_t sleeps = 0;  // nanosleep and clock_nanosleep
};

// The calls made so far by every thread of the process: a test reads them around a stretch in
// which only its own thread makes such calls.
SystemCalls system_calls_made();

// The calls made since before was taken.
SystemCalls system_calls_since(const SystemCalls& before);

// The most receives that got bytes one thread made in a row, with no poll, sleep or empty
// receive between them, since the last call of this: how a test shows that a loop takes one
// receive per wait of the system's, however much is waiting.
int64_t system_calls_longest_receive_run();
