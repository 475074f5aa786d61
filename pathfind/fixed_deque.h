// A double-ended queue in a ring buffer that holds at most its capacity, with insertion and
// erasure at any position. A middle insertion or erasure rebuilds the live range into a second
// buffer of the same size and swaps the two. The buffers hold what the deque holds, growing
// geometrically up to the capacity, so a deque of a large capacity holding little costs little.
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
    uint32_t capacity = 0;  // elements the deque may hold
    uint32_t ring = 0;      // slots of each buffer, at most the capacity; 0 = no buffers
    uint32_t front = 0;     // physical index of the first element
    uint32_t back = 0;      // physical index one past the last element
    uint8_t empty = 1;      // front == back means empty when set, a full ring when clear
};

namespace fixed_deque_detail {

// Slots of the first buffers of a deque, unless its capacity is smaller.
constexpr uint32_t kFirstRing = 16;

template <typename T>
void release(FixedDeque<T>* d) {
    std::free(d->storage);
    std::free(d->scratch);
    d->storage = nullptr;
    d->scratch = nullptr;
    d->ring = 0;
}

// Physical index of position i (i at most the ring's size).
template <typename T>
uint32_t physical(const FixedDeque<T>& d, uint32_t i) {
    uint64_t p = static_cast<uint64_t>(d.front) + i;
    if (p >= d.ring) p -= d.ring;
    return static_cast<uint32_t>(p);
}

// Copies positions from .. from + count - 1 to dst, in at most two contiguous runs.
template <typename T>
void copy_positions(const FixedDeque<T>& d, uint32_t from, uint32_t count, T* dst) {
    if (count == 0) return;
    const uint32_t p = physical(d, from);
    const uint32_t first = count < d.ring - p ? count : d.ring - p;
    for (uint32_t k = 0; k < first; ++k) dst[k] = d.storage[p + k];
    for (uint32_t k = first; k < count; ++k) dst[k] = d.storage[k - first];
}

template <typename T>
void swap_buffers(FixedDeque<T>* d) {
    T* t = d->storage;
    d->storage = d->scratch;
    d->scratch = t;
}

template <typename T>
uint32_t size(const FixedDeque<T>& d) {
    if (d.empty) return 0;
    if (d.back > d.front) return d.back - d.front;
    return d.ring - d.front + d.back;
}

// Whether the ring has room for one more element, growing it when the capacity allows: both
// buffers grow, the live range moving to the start. False when memory ran out (error 7; the
// deque unchanged) or at the capacity.
template <typename T>
bool make_room(FixedDeque<T>* d) {
    const uint32_t n = size(*d);
    if (n < d->ring) return true;
    if (n >= d->capacity) return false;
    uint64_t want = d->ring < kFirstRing ? kFirstRing : uint64_t{d->ring} * 2;
    if (want > d->capacity) want = d->capacity;
    T* storage = static_cast<T*>(std::malloc(sizeof(T) * want));
    T* scratch = static_cast<T*>(std::malloc(sizeof(T) * want));
    if (!storage || !scratch) {
        std::free(storage);
        std::free(scratch);
        runtime_set_error(ERR_OUT_OF_MEMORY);
        return false;
    }
    copy_positions(*d, 0, n, storage);
    std::free(d->storage);
    std::free(d->scratch);
    d->storage = storage;
    d->scratch = scratch;
    d->ring = static_cast<uint32_t>(want);
    d->front = 0;
    d->back = n == d->ring ? 0 : n;
    return true;
}

}  // namespace fixed_deque_detail

template <typename T>
FixedDeque<T>::FixedDeque(uint32_t n) : capacity(n) {}

template <typename T>
FixedDeque<T>::~FixedDeque() {
    fixed_deque_detail::release(this);
}

// Drops the contents and sets the capacity to n; returns 1. Buffers are kept for the same
// capacity, so a planner loaded again with a grid of the same size reuses them.
template <typename T>
int32_t fixed_deque_resize(FixedDeque<T>* d, uint32_t n) {
    if (n != d->capacity) {
        fixed_deque_detail::release(d);
        d->capacity = n;
    }
    fixed_deque_clear(d);
    return 1;
}

template <typename T>
void fixed_deque_clear(FixedDeque<T>* d) {
    d->front = 0;
    d->back = 0;
    d->empty = 1;
}

template <typename T>
uint32_t fixed_deque_size(const FixedDeque<T>& d) {
    return fixed_deque_detail::size(d);
}

template <typename T>
bool fixed_deque_empty(const FixedDeque<T>& d) {
    return d.empty != 0;
}

template <typename T>
bool fixed_deque_full(const FixedDeque<T>& d) {
    return fixed_deque_size(d) >= d.capacity;
}

// The last element; the caller makes sure the deque is not empty.
template <typename T>
T& fixed_deque_back(FixedDeque<T>& d) {
    return d.storage[d.back == 0 ? d.ring - 1 : d.back - 1];
}

// The element at position i; the caller keeps i below the size.
template <typename T>
T& fixed_deque_at(FixedDeque<T>& d, uint32_t i) {
    return d.storage[fixed_deque_detail::physical(d, i)];
}

// Pushes and pops: 1, or 0 (and no change) when full or empty, or when memory for a larger
// ring could not be had (error 7).
template <typename T>
int32_t fixed_deque_push_back(FixedDeque<T>* d, const T& value) {
    if (!fixed_deque_detail::make_room(d)) return 0;
    d->storage[d->back] = value;
    d->back = d->back + 1 == d->ring ? 0 : d->back + 1;
    d->empty = 0;
    return 1;
}

template <typename T>
int32_t fixed_deque_push_front(FixedDeque<T>* d, const T& value) {
    if (!fixed_deque_detail::make_room(d)) return 0;
    d->front = d->front == 0 ? d->ring - 1 : d->front - 1;
    d->storage[d->front] = value;
    d->empty = 0;
    return 1;
}

template <typename T>
int32_t fixed_deque_pop_back(FixedDeque<T>* d) {
    if (d->empty) return 0;
    d->back = d->back == 0 ? d->ring - 1 : d->back - 1;
    if (d->back == d->front) d->empty = 1;
    return 1;
}

template <typename T>
int32_t fixed_deque_pop_front(FixedDeque<T>* d) {
    if (d->empty) return 0;
    d->front = d->front + 1 == d->ring ? 0 : d->front + 1;
    if (d->front == d->back) d->empty = 1;
    return 1;
}

// Puts value at position i (0 <= i <= size): 1, or 0 when i is beyond the size or the deque is
// full. Afterwards a middle insertion leaves the elements starting at physical index 0.
template <typename T>
int32_t fixed_deque_insert(FixedDeque<T>* d, uint32_t i, const T& value) {
    const uint32_t size = fixed_deque_size(*d);
    if (i > size) return 0;
    if (i == size) return fixed_deque_push_back(d, value);
    if (i == 0) return fixed_deque_push_front(d, value);
    if (!fixed_deque_detail::make_room(d)) return 0;
    fixed_deque_detail::copy_positions(*d, 0, i, d->scratch);
    d->scratch[i] = value;
    fixed_deque_detail::copy_positions(*d, i, size - i, d->scratch + i + 1);
    fixed_deque_detail::swap_buffers(d);
    d->front = 0;
    d->back = size + 1 == d->ring ? 0 : size + 1;
    d->empty = 0;
    return 1;
}

// Removes the element at position i (i below the size): 1, or 0 when there is none.
template <typename T>
int32_t fixed_deque_erase(FixedDeque<T>* d, uint32_t i) {
    const uint32_t size = fixed_deque_size(*d);
    if (d->empty || i >= size) return 0;
    const uint32_t pos = fixed_deque_detail::physical(*d, i);
    const uint32_t last = d->back == 0 ? d->ring - 1 : d->back - 1;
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
