// Storage of the planner's arrays, which are sized by the grid: a first search on a large grid
// is dominated by faulting in fresh memory, so arrays of 1 MiB or more go on huge pages (one
// fault for 2 MiB); smaller ones come from the heap. Both are zeroed; none is ever resized.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// A zeroed block of bytes (bytes > 0), or null when memory ran out.
void* planner_storage_take(size_t bytes);

// Gives back a block that planner_storage_take gave for the same bytes; null does nothing.
void planner_storage_give(void* block, size_t bytes);

// n zeroed elements of a plain type (n > 0), or null.
template <typename T>
T* planner_storage_take_array(uint32_t n) {
    static_assert(std::is_trivial<T>::value, "planner arrays hold plain values");
    return static_cast<T*>(planner_storage_take(size_t{n} * sizeof(T)));
}

template <typename T>
void planner_storage_give_array(T* block, uint32_t n) {
    planner_storage_give(block, size_t{n} * sizeof(T));
}
