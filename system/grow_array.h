// The engine's internal growable array: lists that grow in large steps and never shrink while in
// use, so that lists refilled every frame settle at one allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

// Elements are either plain (trivially copyable: ints, vertices, pointers, fixed records) or
// owning (strings, records holding strings or arrays of their own). Owning elements are built
// empty for the whole capacity when storage is allocated, copied by assignment on growth and
// destroyed, in use or not, before their storage is freed. Plain ones are only copied.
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

template <typename T>
T* allocate(int32_t capacity) {
    if (capacity <= 0 || uint64_t(capacity) > max_bytes / sizeof(T)) return nullptr;
    if (is_plain<T>) return new (std::nothrow) T[size_t(capacity)];
    return new (std::nothrow) T[size_t(capacity)]();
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
    T* fresh = wanted <= INT32_MAX ? grow_array_detail::allocate<T>(int32_t(wanted)) : nullptr;
    if (!fresh) {
        grow_array_detail::release(array->data);
        array->data = nullptr;
        array->capacity = 0;
        array->count = 0;
        return false;
    }
    for (int32_t i = 0; i < array->count; ++i) fresh[i] = array->data[i];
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
