// The wrapped realloc: the real one, or a failure while a FailingRealloc lives.
#include "tests/system/failing_realloc.h"

#include <atomic>
#include <cstddef>

extern "C" void* __real_realloc(void* block, size_t bytes);

namespace {

std::atomic<bool> refusing{false};
std::atomic<int64_t> calls_to_refusal{0};  // counts down to the one call refused; 0 none
std::atomic<int64_t> refused_calls{0};

}  // namespace

extern "C" void* __wrap_realloc(void* block, size_t bytes) {
    if (refusing.load(std::memory_order_relaxed) ||
        (calls_to_refusal.load(std::memory_order_relaxed) > 0 &&
         calls_to_refusal.fetch_sub(1, std::memory_order_relaxed) == 1)) {
        refused_calls.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    return __real_realloc(block, bytes);
}

FailingRealloc::FailingRealloc() {
    refused_calls = 0;
    refusing = true;
}

FailingRealloc::FailingRealloc(int64_t nth) {
    refused_calls = 0;
    calls_to_refusal = nth;
}

FailingRealloc::~FailingRealloc() {
    refusing = false;
    calls_to_refusal = 0;
}

int64_t FailingRealloc::refused() const { return refused_calls.load(); }
