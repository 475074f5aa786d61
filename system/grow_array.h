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
// owning (strings, records holding strings or arrays of their own). Owning elements are built
// empty for the whole capacity when storage is allocated, moved when growth moves the storage
// and destroyed, in use or not, before their storage is freed. Plain ones are only copied.
// Storage is always allocated by grow_array_detail::allocate, which sizes the block by the
// capacity's size class; growth relies on that.
//
// The count is the owner's business: growth never changes it (except that a list that cannot
// grow is emptied), and owners set it when they append, remove or refill.
template <typename T>
struct GrowArray {
    T* data = nullptr;      // none while capacity is 0
    int32_t count = 0;      // elements in use, 0..capacity
    int32_t capacity = 0;   // elements allocated
    int32_t step = 128;     // growth step
    int32_t minimum = 512;  // smallest capacity ever allocated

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

// Largest block we ask for; anything beyond counts as "no storage can be had".
constexpr uint64_t max_bytes = uint64_t(1) << 40;

// Elements in the block under a capacity: its size class, or the capacity itself where the class
// would pass the largest block. Every block of a GrowArray is allocated by allocate() below, so
// this is always what data holds.
template <typename T>
constexpr uint64_t block_elements(int32_t capacity) {
    const uint64_t wanted = capacity > 0 ? uint64_t(capacity) : 0;
    const uint64_t block = storage_size_class(wanted);
    return block <= max_bytes / sizeof(T) ? block : wanted;
}

// Storage for capacity elements (and the rest of its block): owning elements all built empty.
template <typename T>
T* allocate(int32_t capacity) {
    if (capacity <= 0 || uint64_t(capacity) > max_bytes / sizeof(T)) return nullptr;
    const size_t block = size_t(block_elements<T>(capacity));
    if (is_plain<T>) return new (std::nothrow) T[block];
    return new (std::nothrow) T[block]();
}

template <typename T>
void release(T* data) {
    delete[] data;
}

}  // namespace grow_array_detail

// Makes sure there is room for n elements. n below the capacity changes nothing; n equal to it
// grows. The new capacity is the minimum when n <= minimum, otherwise the smallest multiple of
// the step above n. False only when no storage can be had: the array is then emptied (elements
// destroyed, storage freed, capacity and count 0).
//
// A capacity that stays within its block's size class takes the room already there, so appends
// cost amortised O(1) whatever the step; the storage moves only when the class changes, and
// owning elements are moved, not copied, then. Either way the elements past count read as in
// fresh storage: empty values for owning kinds.
template <typename T>
bool grow_array_reserve(GrowArray<T>* array, int32_t n) {
    if (n < array->capacity) return true;
    int64_t wanted;
    if (n <= array->minimum) {
        wanted = array->minimum;
    } else {
        int64_t step = array->step > 0 ? array->step : 1;
        wanted = step * (int64_t(n) / step + 1);
    }
    // A reserve of exactly the minimum that is already the capacity still replaces the block.
    if (array->data && wanted > array->capacity && wanted <= INT32_MAX &&
        uint64_t(wanted) <= grow_array_detail::block_elements<T>(array->capacity)) {
        if constexpr (!grow_array_detail::is_plain<T>) {
            for (int32_t i = array->count; i < array->capacity; ++i) {
                array->data[i].~T();
                new (&array->data[i]) T();
            }
        }
        array->capacity = int32_t(wanted);
        return true;
    }
    T* fresh = wanted <= INT32_MAX ? grow_array_detail::allocate<T>(int32_t(wanted)) : nullptr;
    if (!fresh) {
        grow_array_detail::release(array->data);
        array->data = nullptr;
        array->capacity = 0;
        array->count = 0;
        return false;
    }
    if constexpr (grow_array_detail::is_plain<T>) {
        if (array->count > 0) {
            std::memcpy(static_cast<void*>(fresh), static_cast<const void*>(array->data),
                        size_t(array->count) * sizeof(T));
        }
    } else {
        for (int32_t i = 0; i < array->count; ++i) fresh[i] = std::move(array->data[i]);
    }
    grow_array_detail::release(array->data);
    array->data = fresh;
    array->capacity = int32_t(wanted);
    return true;
}

// Count 0; with free_storage the elements are destroyed and the storage freed (capacity 0).
template <typename T>
void grow_array_clear(GrowArray<T>* array, bool free_storage) {
    if (free_storage && array->data) {
        grow_array_detail::release(array->data);
        array->data = nullptr;
        array->capacity = 0;
    }
    array->count = 0;
}

// Room for one more element at position count: returns it and adds 1 to count, or null when the
// array cannot grow (it is then empty). The slot holds whatever was stored there before: an empty
// value for owning elements that were never used, stale bytes for plain ones.
template <typename T>
T* grow_array_append_slot(GrowArray<T>* array) {
    if (array->count >= array->capacity && !grow_array_reserve(array, array->count + 1)) {
        return nullptr;
    }
    return &array->data[array->count++];
}

// Appends value; false (and the value dropped) when the array cannot grow.
template <typename T>
bool grow_array_append(GrowArray<T>* array, T&& value) {
    T* slot = grow_array_append_slot(array);
    if (!slot) return false;
    *slot = std::move(value);
    return true;
}

// Appends a copy of value; false (and the value dropped) when the array cannot grow.
template <typename T>
bool grow_array_append(GrowArray<T>* array, const T& value) {
    if (array->count >= array->capacity) {
        T kept = value;  // value may live in the storage that growth frees
        return grow_array_append(array, std::move(kept));
    }
    array->data[array->count++] = value;
    return true;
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
    if (other.capacity > 0 && grow_array_reserve(&fresh, other.capacity)) {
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
      minimum(other.minimum) {
    other.data = nullptr;
    other.count = 0;
    other.capacity = 0;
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
    other.data = nullptr;
    other.count = 0;
    other.capacity = 0;
    return *this;
}
