// The wrapped waiting calls: each counts itself, then makes the real call.
#include "tests/support/system_calls.h"

#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <atomic>

extern "C" {
// With the linker's wrap option, a call to poll lands in __wrap_poll, and __real_poll names the
// system's own; the signatures must match those of the system headers.
int __real_poll(pollfd* fds, nfds_t count, int timeout);
ssize_t __real_recv(int fd, void* buffer, size_t size, int flags);
int __real_nanosleep(const timespec* wait, timespec* left);
int __real_clock_nanosleep(clockid_t clock, int flags, const timespec* wait, timespec* left);
}

namespace {

std::atomic<int64_t> polls{0};
std::atomic<int64_t> receives{0};
std::atomic<int64_t> sleeps{0};

// Receives of this thread that got bytes since its last wait or empty receive, and the most of
// them any thread made.
thread_local int64_t receives_in_a_row = 0;
std::atomic<int64_t> longest_run{0};

}  // namespace

extern "C" int __wrap_poll(pollfd* fds, nfds_t count, int timeout) {
    polls.fetch_add(1, std::memory_order_relaxed);
    // Reset on entry, so even a poll that times out or fails ends the run.
    receives_in_a_row = 0;
    return __real_poll(fds, count, timeout);
}

extern "C" ssize_t __wrap_recv(int fd, void* buffer, size_t size, int flags) {
    receives.fetch_add(1, std::memory_order_relaxed);
    const ssize_t got = __real_recv(fd, buffer, size, flags);
    // Zero (the peer closed, or an empty datagram) and -1 both end the run, though the call is
    // still counted in receives.
    if (got <= 0) {
        receives_in_a_row = 0;
        return got;
    }
    const int64_t run = ++receives_in_a_row;
    int64_t longest = longest_run.load(std::memory_order_relaxed);
    // A failed exchange reloads longest, so a larger value is never lowered: with run 5 over 3, if
    // another thread stores 7 first, the loop ends at 7.
    while (run > longest && !longest_run.compare_exchange_weak(longest, run)) {
    }
    return got;
}

extern "C" int __wrap_nanosleep(const timespec* wait, timespec* left) {
    sleeps.fetch_add(1, std::memory_order_relaxed);
    receives_in_a_row = 0;
    return __real_nanosleep(wait, left);
}

extern "C" int __wrap_clock_nanosleep(clockid_t clock, int flags, const timespec* wait,
                                      timespec* left) {
    sleeps.fetch_add(1, std::memory_order_relaxed);
    receives_in_a_row = 0;
    return __real_clock_nanosleep(clock, flags, wait, left);
}

// Three separate loads, not one snapshot: calls other threads make meanwhile may show in one count
// and not another.
SystemCalls system_calls_made() {
    SystemCalls now;
    now.polls = polls.load();
    now.receives = receives.load();
    now.sleeps = sleeps.load();
    return now;
}

SystemCalls system_calls_since(const SystemCalls& before) {
    SystemCalls now = system_calls_made();
    now.polls -= before.polls;
    now.receives -= before.receives;
    now.sleeps -= before.sleeps;
    return now;
}

// Reads and clears in one step, but leaves each thread's current run: after a run of 4, one more
// receive records 5.
int64_t system_calls_longest_receive_run() { return longest_run.exchange(0); }
