// Block sizes for storage that keeps growing. A value's capacity follows its own rounding rule;
// the block underneath is the size class of that capacity, so most growth fits the block it
// already has and the value moves only when the capacity leaves its class.
#pragma once

#include <cstdint>

// The smallest size class holding n: up to 4 the number itself, above that a power of two or one
// and a half times one (5 -> 6, 7 -> 8, 17 -> 24, 513 -> 768). Classes grow geometrically, so a
// value grown one unit at a time is copied about three times its final size in all.
constexpr uint64_t storage_size_class(uint64_t n) {
    if (n <= 4) return n;
    const uint64_t p = uint64_t(1) << (63 - __builtin_clzll(n - 1));  // power of two below n
    return n <= p + p / 2 ? p + p / 2 : p * 2;
}

static_assert(storage_size_class(16) == 16 && storage_size_class(17) == 24, "size classes");
static_assert(storage_size_class(512) == 512 && storage_size_class(640) == 768, "size classes");
