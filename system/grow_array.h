// The engine's internal growable array: lists that hold storage for what they hold and grow
// geometrically, like std::vector, so that lists refilled every frame settle at one allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "runtime/engine_assert.h"
#include "runtime/relocatable.h"

// Elements are either plain (trivially copyable: ints, vertices, pointers, fixed records) or
// owning (strings, records holding strings or lists of their own). Plain ones are only copied and
// are not initialised by growth; owning ones are built empty in all of the storage, moved when
// the storage moves and destroyed, in use or not, before it is freed.
//
// The capacity is the storage: any element below it may be written, as the owner pattern does
// (write at count while count < capacity, then count + 1). Storage comes from the ordinary heap,
// so the sanitizer sees a write past it. A reserve of n gives at least n; growth past the
// capacity takes twice what the list holds when that is more, so appends cost amortised O(1).
// A list cleared for reuse keeps its storage until it is freed or shrunk.
//
// The count is the owner's business: growth never changes it (except that a list that cannot
// grow is emptied), and owners set it when they append, remove or refill.
template <typename T>
struct GrowArray {
    T* data = nullptr;     // none while capacity is 0
    int32_t count = 0;     // elements in use, 0..capacity
    int32_t capacity = 0;  // elements the storage holds

    GrowArray() noexcept = default;
    ~GrowArray();

    // A copy holds the counted elements; an empty copy when no storage can be had.
    GrowArray(const GrowArray& other);
    GrowArray& operator=(const GrowArray& other);
    GrowArray(GrowArray&& other) noexcept;
    GrowArray& operator=(GrowArray&& other) noexcept;
};

// A list owns its block and nothing points into the list itself.
template <typename T>
struct Relocatable<GrowArray<T>> : std::true_type {};

namespace grow_array_detail {

template <typename T>
constexpr bool is_plain = std::is_trivially_copyable<T>::value;

// Largest block we ask for; a capacity beyond counts as "no storage can be had".
constexpr uint64_t max_bytes = uint64_t(1) << 40;

template <typename T>
constexpr bool too_many(int64_t n) {
    return n > INT32_MAX || uint64_t(n) > max_bytes / sizeof(T);
}

template <typename T>
void check(const GrowArray<T>& a) {
    QX_ASSERT(a.count >= 0 && a.count <= a.capacity);
    QX_ASSERT((a.data == nullptr) == (a.capacity == 0));
}

// Every element of a block of n destroyed, from the last to the first, and the block freed.
template <typename T>
void give(T* data, int32_t n) {
    if (!data) return;
    if constexpr (!is_plain<T>) {
        for (int32_t i = n - 1; i >= 0; --i) data[i].~T();
    }
    std::free(static_cast<void*>(data));
}

// The array's storage moved to a block of n elements (n >= count, n > 0): the first count keep
// their values; for owning kinds every other element is a fresh empty value, as in new storage.
// False when the block cannot be had: the array keeps its storage, the owning elements past the
// count emptied.
template <typename T>
bool regrow(GrowArray<T>* a, int32_t n) {
    static_assert(alignof(T) <= alignof(std::max_align_t), "heap blocks carry the element");
    QX_ASSERT(n >= a->count && n > 0);
    const size_t bytes = size_t(n) * sizeof(T);
    if constexpr (is_plain<T> || Relocatable<T>::value) {
        // Those past the count were handed out before, or lie past the new end: destroyed
        // before the block moves, built empty again after it.
        if constexpr (!is_plain<T>) {
            for (int32_t i = a->capacity - 1; i >= a->count; --i) a->data[i].~T();
        }
        T* fresh = static_cast<T*>(std::realloc(static_cast<void*>(a->data), bytes));
        if (!fresh) {
            if constexpr (!is_plain<T>) {
                for (int32_t i = a->count; i < a->capacity; ++i) new (&a->data[i]) T();
            }
            return false;
        }
        if constexpr (!is_plain<T>) {
            for (int32_t i = a->count; i < n; ++i) new (&fresh[i]) T();
        }
        a->data = fresh;
    } else {
        T* fresh = static_cast<T*>(std::malloc(bytes));
        if (!fresh) return false;
        for (int32_t i = 0; i < n; ++i) new (&fresh[i]) T();
        for (int32_t i = 0; i < a->count; ++i) fresh[i] = std::move(a->data[i]);
        give(a->data, a->capacity);
        a->data = fresh;
    }
    a->capacity = n;
    return true;
}

// The out-of-memory rule: elements destroyed, storage freed, capacity and count 0.
template <typename T>
void empty_out(GrowArray<T>* a) {
    give(a->data, a->capacity);
    a->data = nullptr;
    a->capacity = 0;
    a->count = 0;
}

}  // namespace grow_array_detail

// Makes sure there is room for n elements: n up to the capacity changes nothing and never fails.
// Past it the storage grows to n, or to twice the count when that is more; the counted elements
// keep their values. False only when no storage can be had: the array is then emptied (elements
// destroyed, storage freed, capacity and count 0).
template <typename T>
bool grow_array_reserve(GrowArray<T>* array, int64_t n) {
    grow_array_detail::check(*array);
    if (n <= array->capacity) return true;
    const int64_t doubled = 2 * int64_t(array->count);
    int64_t wanted = n > doubled ? n : doubled;
    if (grow_array_detail::too_many<T>(wanted)) wanted = n;
    if (grow_array_detail::too_many<T>(wanted) || !grow_array_detail::regrow(array, int32_t(wanted))) {
        grow_array_detail::empty_out(array);
        return false;
    }
    return true;
}

// Sets the count to n (0..capacity); false, nothing changed, for another n.
template <typename T>
bool grow_array_set_count(GrowArray<T>* array, int32_t n) {
    if (n < 0 || n > array->capacity) return false;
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

// Gives back the storage past the count when there is more of it than the count, so that a list
// kept for reuse holds at most twice its count; the elements past the count are destroyed. A
// list that cannot move keeps its storage.
template <typename T>
void grow_array_shrink(GrowArray<T>* array) {
    grow_array_detail::check(*array);
    const int32_t n = array->count;
    if (array->capacity <= 2 * int64_t(n)) return;
    if (n == 0) {
        grow_array_detail::empty_out(array);
        return;
    }
    grow_array_detail::regrow(array, n);
}

// Room for one more element at position count: returns it and adds 1 to count, or null when the
// array cannot grow (it is then empty). The slot holds whatever was stored there before: an empty
// value for owning elements that were never used, undefined bytes for plain ones.
template <typename T>
T* grow_array_append_slot(GrowArray<T>* array) {
    if (array->count >= array->capacity && !grow_array_reserve(array, int64_t(array->count) + 1)) {
        return nullptr;
    }
    grow_array_detail::check(*array);
    QX_ASSERT(array->count < array->capacity);
    return &array->data[array->count++];
}

// Appends value; false (and the value dropped) when the array cannot grow. The value may be an
// element of the array itself: it is moved aside before the storage moves.
template <typename T>
bool grow_array_append(GrowArray<T>* array, T&& value) {
    if (array->count < array->capacity) {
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
    if (array->count < array->capacity) {
        array->data[array->count++] = value;
        return true;
    }
    T kept = value;
    return grow_array_append(array, std::move(kept));
}

template <typename T>
GrowArray<T>::~GrowArray() {
    grow_array_detail::give(data, capacity);
}

template <typename T>
GrowArray<T>::GrowArray(const GrowArray& other) {
    *this = other;
}

// The counted elements copied into the list's own storage, grown when it holds fewer; an empty
// list when that cannot be had.
template <typename T>
GrowArray<T>& GrowArray<T>::operator=(const GrowArray& other) {
    if (this == &other) return *this;
    count = 0;
    if (!grow_array_reserve(this, other.count)) return *this;
    if constexpr (grow_array_detail::is_plain<T>) {
        if (other.count > 0) std::memcpy(data, other.data, size_t(other.count) * sizeof(T));
    } else {
        for (int32_t i = 0; i < other.count; ++i) data[i] = other.data[i];
    }
    count = other.count;
    return *this;
}

template <typename T>
GrowArray<T>::GrowArray(GrowArray&& other) noexcept
    : data(other.data), count(other.count), capacity(other.capacity) {
    other.data = nullptr;
    other.count = 0;
    other.capacity = 0;
}

template <typename T>
GrowArray<T>& GrowArray<T>::operator=(GrowArray&& other) noexcept {
    if (this == &other) return *this;
    grow_array_detail::give(data, capacity);
    data = other.data;
    count = other.count;
    capacity = other.capacity;
    other.data = nullptr;
    other.count = 0;
    other.capacity = 0;
    return *this;
}
