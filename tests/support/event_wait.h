// Waiting for an event in a test: poll until it holds, giving up only after a minute. That is far
// beyond anything a busy machine's slowness costs, so a fault fails the test instead of hanging
// it, and slowness alone never does.
#pragma once

#include <chrono>
#include <thread>

namespace qx_test {

constexpr int kEventLimitMs = 60000;

// Polls cond, sleeping step_ms between tries; true as soon as it holds, false at the limit.
template <typename Cond>
bool wait_for(Cond cond, int limit_ms = kEventLimitMs, int step_ms = 1) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(step_ms));
    }
    return true;
}

}  // namespace qx_test
