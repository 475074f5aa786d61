// A realloc that tests can make fail, linked in place of the real one (the linker's
// --wrap=realloc): what lists do when the allocator has no more.
#pragma once

#include <cstdint>

// While one lives, every realloc of the program fails, or with nth only the nth call from its
// making (one allocation failure among many); it counts the calls it refused.
class FailingRealloc {
public:
    FailingRealloc();
    explicit FailingRealloc(int64_t nth);
    ~FailingRealloc();
    FailingRealloc(const FailingRealloc&) = delete;
    FailingRealloc& operator=(const FailingRealloc&) = delete;

    int64_t refused() const;
};
