// A double-ended queue in a ring buffer of fixed capacity, with insertion and erasure at any
// position. A middle insertion or erasure rebuilds the live range into a second buffer of the
// same size and swaps the two, so nothing allocates after construction or resize.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "runtime/runtime_error.h"

template <typename T>
class FixedDeque {
public:
    explicit FixedDeque(uint32_t n = 0);
    virtual ~FixedDeque();
    FixedDeque(const FixedDeque&) = delete;
    FixedDeque& operator=(const FixedDeque&) = delete;

    T* storage = nullptr;   // the ring buffer
    T* scratch = nullptr;   // same size; takes over from storage on a middle insert or erase
    uint32_t capacity = 0;  // slots of each buffer; 0 = no buffers
    uint32_t front = 0;     // physical index of the first element
    uint32_t back = 0;      // physical index one past the last element
    uint8_t empty = 1;      // front == back means empty when set, full when clear
};

namespace fixed_deque_detail {

template <typename T>
void release(FixedDeque<T>* d) {
    std::free(d->storage);
    std::free(d->scratch);
    d->storage = nullptr;
    d->scratch = nullptr;
    d->capacity = 0;
}

// Both buffers or none: a failed allocation leaves capacity 0 and sets error 7.
template <typename T>
bool allocate(FixedDeque<T>* d, uint32_t n) {
    d->front = 0;
    d->back = 0;
    d->empty = 1;
    if (n == 0) return true;
    d->storage = static_cast<T*>(std::calloc(n, sizeof(T)));
    d->scratch = static_cast<T*>(std::calloc(n, sizeof(T)));
    d->capacity = n;
    if (!d->storage || !d->scratch) {
        release(d);
        runtime_set_error(ERR_OUT_OF_MEMORY);
        return false;
    }
    return true;
}

// Physical index of position i (i at most the capacity).
template <typename T>
uint32_t physical(const FixedDeque<T>& d, uint32_t i) {
    uint64_t p = static_cast<uint64_t>(d.front) + i;
    if (p >= d.capacity) p -= d.capacity;
    return static_cast<uint32_t>(p);
}

// Copies positions from .. from + count - 1 to dst, in at most two contiguous runs.
template <typename T>
void copy_positions(const FixedDeque<T>& d, uint32_t from, uint32_t count, T* dst) {
    if (count == 0) return;
    const uint32_t p = physical(d, from);
    const uint32_t first = count < d.capacity - p ? count : d.capacity - p;
    for (uint32_t k = 0; k < first; ++k) dst[k] = d.storage[p + k];
    for (uint32_t k = first; k < count; ++k) dst[k] = d.storage[k - first];
}

template <typename T>
void swap_buffers(FixedDeque<T>* d) {
    T* t = d->storage;
    d->storage = d->scratch;
    d->scratch = t;
}

}  // namespace fixed_deque_detail

template <typename T>
FixedDeque<T>::FixedDeque(uint32_t n) {
    fixed_deque_detail::allocate(this, n);
}

template <typename T>
FixedDeque<T>::~FixedDeque() {
    fixed_deque_detail::release(this);
}

// Drops the contents and rebuilds both buffers with capacity n: 1, or 0 when memory ran out
// (the deque is then empty with capacity 0, error 7). Buffers of that capacity already are
// kept, so a planner loaded again with a grid of the same size touches no fresh memory.
template <typename T>
int32_t fixed_deque_resize(FixedDeque<T>* d, uint32_t n) {
    if (n == d->capacity) {
        fixed_deque_clear(d);
        return 1;
    }
    fixed_deque_detail::release(d);
    return fixed_deque_detail::allocate(d, n) ? 1 : 0;
}

template <typename T>
void fixed_deque_clear(FixedDeque<T>* d) {
    d->front = 0;
    d->back = 0;
    d->empty = 1;
}

template <typename T>
uint32_t fixed_deque_size(const FixedDeque<T>& d) {
    if (d.empty) return 0;
    if (d.back > d.front) return d.back - d.front;
    return d.capacity - d.front + d.back;
}

template <typename T>
bool fixed_deque_empty(const FixedDeque<T>& d) {
    return d.empty != 0;
}

template <typename T>
bool fixed_deque_full(const FixedDeque<T>& d) {
    return d.capacity == 0 || (!d.empty && d.front == d.back);
}

// The last element; the caller makes sure the deque is not empty.
template <typename T>
T& fixed_deque_back(FixedDeque<T>& d) {
    return d.storage[d.back == 0 ? d.capacity - 1 : d.back - 1];
}

// The element at position i; the caller keeps i below the size.
template <typename T>
T& fixed_deque_at(FixedDeque<T>& d, uint32_t i) {
    return d.storage[fixed_deque_detail::physical(d, i)];
}

// Pushes and pops: 1, or 0 (and no change) when full, empty or without buffers.
template <typename T>
int32_t fixed_deque_push_back(FixedDeque<T>* d, const T& value) {
    if (fixed_deque_full(*d)) return 0;
    d->storage[d->back] = value;
    d->back = d->back + 1 == d->capacity ? 0 : d->back + 1;
    d->empty = 0;
    return 1;
}

template <typename T>
int32_t fixed_deque_push_front(FixedDeque<T>* d, const T& value) {
    if (fixed_deque_full(*d)) return 0;
    d->front = d->front == 0 ? d->capacity - 1 : d->front - 1;
    d->storage[d->front] = value;
    d->empty = 0;
    return 1;
}

template <typename T>
int32_t fixed_deque_pop_back(FixedDeque<T>* d) {
    if (d->empty) return 0;
    d->back = d->back == 0 ? d->capacity - 1 : d->back - 1;
    if (d->back == d->front) d->empty = 1;
    return 1;
}

template <typename T>
int32_t fixed_deque_pop_front(FixedDeque<T>* d) {
    if (d->empty) return 0;
    d->front = d->front + 1 == d->capacity ? 0 : d->front + 1;
    if (d->front == d->back) d->empty = 1;
    return 1;
}

// Puts value at position i (0 <= i <= size): 1, or 0 when i is beyond the size or the deque is
// full. Afterwards a middle insertion leaves the elements starting at physical index 0.
template <typename T>
int32_t fixed_deque_insert(FixedDeque<T>* d, uint32_t i, const T& value) {
    const uint32_t size = fixed_deque_size(*d);
    if (i > size) return 0;
    if (d->capacity == 0) return 0;
    const uint32_t pos = fixed_deque_detail::physical(*d, i);
    if (pos == d->back) return fixed_deque_push_back(d, value);
    if (pos == d->front) return fixed_deque_push_front(d, value);
    if (fixed_deque_full(*d)) return 0;
    fixed_deque_detail::copy_positions(*d, 0, i, d->scratch);
    d->scratch[i] = value;
    fixed_deque_detail::copy_positions(*d, i, size - i, d->scratch + i + 1);
    fixed_deque_detail::swap_buffers(d);
    d->front = 0;
    d->back = size + 1 == d->capacity ? 0 : size + 1;
    d->empty = 0;
    return 1;
}

// Removes the element at position i (i below the size): 1, or 0 when there is none.
template <typename T>
int32_t fixed_deque_erase(FixedDeque<T>* d, uint32_t i) {
    const uint32_t size = fixed_deque_size(*d);
    if (d->empty || i >= size) return 0;
    const uint32_t pos = fixed_deque_detail::physical(*d, i);
    const uint32_t last = d->back == 0 ? d->capacity - 1 : d->back - 1;
    if (pos == last) return fixed_deque_pop_back(d);
    if (pos == d->front) return fixed_deque_pop_front(d);
    fixed_deque_detail::copy_positions(*d, 0, i, d->scratch);
    fixed_deque_detail::copy_positions(*d, i + 1, size - i - 1, d->scratch + i);
    fixed_deque_detail::swap_buffers(d);
    d->front = 0;
    d->back = size - 1;
    d->empty = size - 1 == 0 ? 1 : 0;
    return 1;
}
