// The engine's internal growable array: lists that grow in large steps and never shrink while in
// use, so that lists refilled every frame settle at one allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "runtime/size_class.h"

// Elements are either plain (trivially copyable: ints, vertices, pointers, fixed records) or
// owning (strings, records holding strings or arrays of their own). Plain ones are only copied;
// owning ones are built empty in the storage, moved when the storage moves and destroyed, in
// use or not, before it is freed.
//
// The capacity is the number the growth rule gives; the storage underneath holds only the
// elements taken so far (`held`, a size class of the largest reserve or append), so a list given
// a large capacity but few elements costs only those. An element may be written at index i once
// a reserve of more than i, a set_count above i or an append reached it; the elements held past
// the count read as in storage of the whole capacity would: empty values for owning kinds.
//
// The count is the owner's business: growth never changes it (except that a list that cannot
// grow is emptied), and owners set it when they append, remove or refill.
template <typename T>
struct GrowArray {
    T* data = nullptr;      // none while nothing is held
    int32_t count = 0;      // elements in use, 0..capacity
    int32_t capacity = 0;   // elements the growth rule has granted
    int32_t step = 128;     // growth step
    int32_t minimum = 512;  // smallest capacity ever granted
    int32_t held = 0;       // elements the storage holds, count or more

    GrowArray() noexcept = default;
    GrowArray(int32_t step_, int32_t minimum_) noexcept : step(step_), minimum(minimum_) {}
    ~GrowArray();

    // A copy is made in a fresh array first grown to the source's capacity (from step 128 and
    // minimum 512), filled with the source's elements, and then given the source's step and
    // minimum. When no storage can be had the copy is empty.
    GrowArray(const GrowArray& other);
    GrowArray& operator=(const GrowArray& other);
    GrowArray(GrowArray&& other) noexcept;
    GrowArray& operator=(GrowArray&& other) noexcept;
};

namespace grow_array_detail {

template <typename T>
constexpr bool is_plain = std::is_trivially_copyable<T>::value;

// Largest block we ask for; a capacity beyond counts as "no storage can be had".
constexpr uint64_t max_bytes = uint64_t(1) << 40;

template <typename T>
constexpr bool too_many(int64_t n) {
    return n > INT32_MAX || uint64_t(n) > max_bytes / sizeof(T);
}

// Storage for exactly n elements (n >= 1): owning ones built empty, plain ones zero, so that
// even the padding of a record never holds stale bytes. Blocks are asked for only as elements
// are about to be written (rounded up to a size class), so clearing them takes next to no
// memory that writing would not take anyway.
template <typename T>
T* allocate(int32_t n) {
    if (n <= 0 || too_many<T>(n)) return nullptr;
    return new (std::nothrow) T[size_t(n)]();
}

template <typename T>
void release(T* data) {
    delete[] data;
}

// The out-of-memory rule: elements destroyed, storage freed, capacity and count 0.
template <typename T>
void empty_out(GrowArray<T>* array) {
    release(array->data);
    array->data = nullptr;
    array->held = 0;
    array->capacity = 0;
    array->count = 0;
}

// Makes the storage hold at least n elements, carrying the first `keep` of them over when it
// moves; the rest of a new block is fresh. False (array untouched) when it cannot be had.
template <typename T>
bool hold(GrowArray<T>* array, int64_t n, int32_t keep) {
    if (n <= array->held) return true;
    if (too_many<T>(n)) return false;
    int64_t block = int64_t(storage_size_class(uint64_t(n)));
    if (too_many<T>(block)) block = n;
    T* fresh = allocate<T>(int32_t(block));
    if (!fresh) return false;
    if constexpr (is_plain<T>) {
        if (keep > 0) {
            std::memcpy(static_cast<void*>(fresh), static_cast<const void*>(array->data),
                        size_t(keep) * sizeof(T));
        }
    } else {
        for (int32_t i = 0; i < keep; ++i) fresh[i] = std::move(array->data[i]);
    }
    release(array->data);
    array->data = fresh;
    array->held = int32_t(block);
    return true;
}

// The capacity the growth rule gives for a reserve of n at or above the capacity.
template <typename T>
int64_t grown_capacity(const GrowArray<T>& array, int64_t n) {
    if (n <= array.minimum) return array.minimum;
    int64_t step = array.step > 0 ? array.step : 1;
    return step * (n / step + 1);
}

// Grows the capacity for a reserve of n (n >= capacity) while holding `take` elements; the
// elements past the count read as fresh afterwards. False, with the array emptied, when no
// storage can be had.
template <typename T>
bool grow(GrowArray<T>* array, int32_t n, int32_t take) {
    const int64_t wanted = grown_capacity(*array, n);
    if (too_many<T>(wanted)) {
        empty_out(array);
        return false;
    }
    if (take <= array->held) {
        // Elements at or past the capacity were never handed out, so they are fresh already.
        if constexpr (!is_plain<T>) {
            const int32_t end = array->capacity < array->held ? array->capacity : array->held;
            for (int32_t i = array->count; i < end; ++i) {
                array->data[i].~T();
                new (&array->data[i]) T();
            }
        }
    } else if (!hold(array, take, array->count)) {
        empty_out(array);
        return false;
    }
    array->capacity = int32_t(wanted);
    return true;
}

}  // namespace grow_array_detail

// Makes sure there is room for n elements, and holds storage for them. n below the capacity
// leaves the capacity alone; n equal to it grows. The new capacity is the minimum when
// n <= minimum, otherwise the smallest multiple of the step above n. False only when no storage
// can be had: the array is then emptied (elements destroyed, storage freed, capacity and count
// 0).
//
// Storage moves only when it must hold more than its block (a size class) has, so appends cost
// amortised O(1) whatever the step; owning elements are moved, not copied, then.
template <typename T>
bool grow_array_reserve(GrowArray<T>* array, int32_t n) {
    if (n < array->capacity) {
        if (grow_array_detail::hold(array, n, array->held)) return true;
        grow_array_detail::empty_out(array);
        return false;
    }
    return grow_array_detail::grow(array, n, n);
}

// Sets the count to n (0..capacity), holding storage for the elements up to it. False when that
// storage cannot be had (the array is then emptied).
template <typename T>
bool grow_array_set_count(GrowArray<T>* array, int32_t n) {
    if (n < 0 || n > array->capacity) return false;
    if (!grow_array_detail::hold(array, n, array->held)) {
        grow_array_detail::empty_out(array);
        return false;
    }
    array->count = n;
    return true;
}

// Count 0; with free_storage the elements are destroyed and the storage freed (capacity 0).
template <typename T>
void grow_array_clear(GrowArray<T>* array, bool free_storage) {
    if (free_storage) {
        grow_array_detail::empty_out(array);
        return;
    }
    array->count = 0;
}

// Room for one more element at position count: returns it and adds 1 to count, or null when the
// array cannot grow (it is then empty). The slot holds whatever was stored there before: an empty
// value for owning elements that were never used, stale bytes for plain ones.
template <typename T>
T* grow_array_append_slot(GrowArray<T>* array) {
    if (array->count >= array->held || array->count >= array->capacity) {
        if (array->count < array->capacity) {
            if (!grow_array_detail::hold(array, int64_t(array->count) + 1, array->held)) {
                grow_array_detail::empty_out(array);
                return nullptr;
            }
        } else if (!grow_array_reserve(array, array->count + 1)) {
            return nullptr;
        }
    }
    return &array->data[array->count++];
}

// Appends value; false (and the value dropped) when the array cannot grow. The value may be an
// element of the array itself: it is moved aside before the storage moves.
template <typename T>
bool grow_array_append(GrowArray<T>* array, T&& value) {
    if (array->count < array->held && array->count < array->capacity) {
        array->data[array->count++] = std::move(value);
        return true;
    }
    T kept = std::move(value);
    T* slot = grow_array_append_slot(array);
    if (!slot) return false;
    *slot = std::move(kept);
    return true;
}

// Appends a copy of value; false (and the value dropped) when the array cannot grow. The value
// may be an element of the array itself.
template <typename T>
bool grow_array_append(GrowArray<T>* array, const T& value) {
    if (array->count < array->held && array->count < array->capacity) {
        array->data[array->count++] = value;
        return true;
    }
    T kept = value;
    return grow_array_append(array, std::move(kept));
}


template <typename T>
GrowArray<T>::~GrowArray() {
    grow_array_detail::release(data);
}

template <typename T>
GrowArray<T>::GrowArray(const GrowArray& other) {
    *this = other;
}

template <typename T>
GrowArray<T>& GrowArray<T>::operator=(const GrowArray& other) {
    if (this == &other) return *this;
    GrowArray<T> fresh;
    if (other.capacity > 0 && grow_array_detail::grow(&fresh, other.capacity, other.count)) {
        for (int32_t i = 0; i < other.count; ++i) fresh.data[i] = other.data[i];
        fresh.count = other.count;
    }
    fresh.step = other.step;
    fresh.minimum = other.minimum;
    *this = std::move(fresh);
    return *this;
}

template <typename T>
GrowArray<T>::GrowArray(GrowArray&& other) noexcept
    : data(other.data), count(other.count), capacity(other.capacity), step(other.step),
      minimum(other.minimum), held(other.held) {
    other.data = nullptr;
    other.count = 0;
    other.capacity = 0;
    other.held = 0;
}

template <typename T>
GrowArray<T>& GrowArray<T>::operator=(GrowArray&& other) noexcept {
    if (this == &other) return *this;
    grow_array_detail::release(data);
    data = other.data;
    count = other.count;
    capacity = other.capacity;
    step = other.step;
    minimum = other.minimum;
    held = other.held;
    other.data = nullptr;
    other.count = 0;
    other.capacity = 0;
    other.held = 0;
    return *this;
}
