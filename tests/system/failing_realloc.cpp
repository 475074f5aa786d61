// The wrapped realloc: the real one, or a failure while a FailingRealloc lives.
#include "tests/system/failing_realloc.h"

#include <atomic>
#include <cstddef>

extern "C" void* __real_realloc(void* block, size_t bytes);

namespace {

std::atomic<bool> refusing{false};
std::atomic<int64_t> refused_calls{0};

}  // namespace

extern "C" void* __wrap_realloc(void* block, size_t bytes) {
    if (refusing.load(std::memory_order_relaxed)) {
        refused_calls.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    return __real_realloc(block, bytes);
}

FailingRealloc::FailingRealloc() {
    refused_calls = 0;
    refusing = true;
}

FailingRealloc::~FailingRealloc() { refusing = false; }

int64_t FailingRealloc::refused() const { return refused_calls.load(); }
