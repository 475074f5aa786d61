// The engine's internal growable array: lists that grow in large steps and never shrink while in
// use, so that lists refilled every frame settle at one allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/page_memory.h"
#include "runtime/engine_assert.h"
#include "runtime/relocatable.h"
#include "runtime/size_class.h"
#include "runtime/string_value.h"

// Elements are either plain (trivially copyable: ints, vertices, pointers, fixed records) or
// owning (strings, records holding strings or lists of their own). Plain ones are only copied and
// are not initialised by growth; owning ones are built empty in all of the storage, moved when
// the storage moves and destroyed, in use or not, before it is freed.
//
// The storage holds the whole capacity: any element below the capacity may be written, as the
// owner pattern does (write at count while count < capacity, then count + 1). The block
// underneath is the size class of the capacity (`held`), so growth inside the class takes the
// room already there and appends cost amortised O(1) whatever the step. Plain blocks of
// page_block_bytes or more come straight from the system as zeroed pages, which cost no memory
// until they are written: a list granted a large capacity and given few elements holds only the
// pages it wrote.
//
// The count is the owner's business: growth never changes it (except that a list that cannot
// grow is emptied), and owners set it when they append, remove or refill.
template <typename T>
struct GrowArray {
    T* data = nullptr;      // none while capacity is 0
    int32_t count = 0;      // elements in use, 0..capacity
    int32_t capacity = 0;   // elements allocated
    int32_t step = 128;     // growth step
    int32_t minimum = 512;  // smallest capacity allocated
    int32_t held = 0;       // elements the block holds, capacity or more

    GrowArray() noexcept = default;
    GrowArray(int32_t step_, int32_t minimum_) noexcept : step(step_), minimum(minimum_) {}
    ~GrowArray();

    // The copy rule (grow_array_copy_rule); an empty copy when no storage can be had.
    GrowArray(const GrowArray& other);
    GrowArray& operator=(const GrowArray& other);
    GrowArray(GrowArray&& other) noexcept;
    GrowArray& operator=(GrowArray&& other) noexcept;
};

// A list owns its block and nothing points into the list itself.
template <typename T>
struct Relocatable<GrowArray<T>> : std::true_type {};

// What growth does to an element kind beyond moving it. The rules copy the counted elements into
// new storage on every growth; where a copy differs from the element moved (a string's spare
// capacity, a frame's list capacities) the kind's as_copied makes the moved element its copy.
// Specialised next to the kinds that need it.
template <typename T>
struct GrowArrayElement {
    static void as_copied(T*) {}
};

// A string carried over by growth takes the capacity that assignment onto a fresh string gives.
template <>
struct GrowArrayElement<RtString> {
    static void as_copied(RtString* s) { string_as_assigned(s); }
};

namespace grow_array_detail {

template <typename T>
constexpr bool is_plain = std::is_trivially_copyable<T>::value;

// Largest block we ask for; a capacity beyond counts as "no storage can be had".
constexpr uint64_t max_bytes = uint64_t(1) << 40;

// Plain blocks this large come from the system's pages; smaller ones from the heap.
constexpr size_t page_block_bytes = size_t(32) << 10;

// Set by tests: every new block is refused, as by an allocator that has no more.
inline bool refuse_storage = false;

template <typename T>
constexpr bool too_many(int64_t n) {
    return n > INT32_MAX || uint64_t(n) > max_bytes / sizeof(T);
}

template <typename T>
bool in_pages(int32_t held) {
    return is_plain<T> && size_t(held) * sizeof(T) >= page_block_bytes;
}

template <typename T>
void check(const GrowArray<T>& a) {
    QX_ASSERT(a.count >= 0 && a.count <= a.capacity && a.capacity <= a.held);
    QX_ASSERT((a.data == nullptr) == (a.held == 0));
}

// A fresh block of n elements (n >= 1): plain ones zero, owning ones built empty.
template <typename T>
T* take(int32_t n) {
    static_assert(alignof(T) <= alignof(std::max_align_t), "heap blocks carry the element");
    if (refuse_storage) return nullptr;
    const size_t bytes = size_t(n) * sizeof(T);
    if constexpr (is_plain<T>) {
        if (in_pages<T>(n)) return static_cast<T*>(page_memory_take(bytes));
        return static_cast<T*>(std::calloc(size_t(n), sizeof(T)));
    } else {
        T* fresh = static_cast<T*>(std::malloc(bytes));
        if (fresh) {
            for (int32_t i = 0; i < n; ++i) new (&fresh[i]) T();
        }
        return fresh;
    }
}

// Every element of a block of held destroyed, from the last to the first, and the block freed.
template <typename T>
void give(T* data, int32_t held) {
    if (!data) return;
    if constexpr (is_plain<T>) {
        if (in_pages<T>(held)) {
            page_memory_give(data, size_t(held) * sizeof(T));
            return;
        }
    } else {
        for (int32_t i = held - 1; i >= 0; --i) data[i].~T();
    }
    std::free(static_cast<void*>(data));
}

// The array's elements in a block of n (n > held); the first count keep their values, the rest
// are fresh. Null when the block cannot be had (the array untouched).
template <typename T>
T* move_block(GrowArray<T>* a, int32_t n) {
    if (!a->data) return take<T>(n);
    if (refuse_storage) return nullptr;
    const size_t old_bytes = size_t(a->held) * sizeof(T);
    const size_t new_bytes = size_t(n) * sizeof(T);
    if constexpr (is_plain<T>) {
        if (in_pages<T>(a->held)) {
            return static_cast<T*>(page_memory_resize(a->data, old_bytes, new_bytes,
                                                      size_t(a->count) * sizeof(T)));
        }
        // From the heap: a zeroed block, so that even the padding of a record is never stale.
        T* fresh = take<T>(n);
        if (!fresh) return nullptr;
        std::memcpy(static_cast<void*>(fresh), static_cast<const void*>(a->data), old_bytes);
        give(a->data, a->held);
        return fresh;
    } else if constexpr (Relocatable<T>::value) {
        T* fresh = static_cast<T*>(std::realloc(static_cast<void*>(a->data), new_bytes));
        if (!fresh) return nullptr;
        for (int32_t i = a->held - 1; i >= a->count; --i) fresh[i].~T();
        for (int32_t i = a->count; i < n; ++i) new (&fresh[i]) T();
        return fresh;
    } else {
        T* fresh = take<T>(n);
        if (!fresh) return nullptr;
        for (int32_t i = 0; i < a->count; ++i) fresh[i] = std::move(a->data[i]);
        give(a->data, a->held);
        return fresh;
    }
}

// Makes the block hold at least n elements (the size class of n). False, the array untouched,
// when it cannot be had.
template <typename T>
bool hold(GrowArray<T>* a, int64_t n) {
    if (n <= a->held) return true;
    if (too_many<T>(n)) return false;
    int64_t block = int64_t(storage_size_class(uint64_t(n)));
    if (too_many<T>(block)) block = n;
    T* fresh = move_block(a, int32_t(block));
    if (!fresh) return false;
    a->data = fresh;
    a->held = int32_t(block);
    return true;
}

// The out-of-memory rule: elements destroyed, storage freed, capacity and count 0.
template <typename T>
void empty_out(GrowArray<T>* a) {
    give(a->data, a->held);
    a->data = nullptr;
    a->held = 0;
    a->capacity = 0;
    a->count = 0;
}

// Owning elements from the count up to the capacity given up back to empty values, as in the
// new storage of a growth; those at or past it were never handed out and are empty already.
template <typename T>
void refresh_past_count(GrowArray<T>* a, int32_t old_capacity) {
    if constexpr (!is_plain<T>) {
        const int32_t end = old_capacity < a->held ? old_capacity : a->held;
        for (int32_t i = a->count; i < end; ++i) {
            a->data[i].~T();
            new (&a->data[i]) T();
        }
    }
}

// The capacity `capacity` with storage for it; the counted elements stay where they are and
// become their copies. False, with the array emptied, when the storage cannot be had.
template <typename T>
bool regrant(GrowArray<T>* a, int64_t capacity) {
    if (capacity < a->count || too_many<T>(capacity) || !hold(a, capacity)) {
        empty_out(a);
        return false;
    }
    refresh_past_count(a, a->capacity);
    a->capacity = int32_t(capacity);
    for (int32_t i = 0; i < a->count; ++i) GrowArrayElement<T>::as_copied(&a->data[i]);
    check(*a);
    return true;
}

}  // namespace grow_array_detail

// For tests: while set, every new block is refused, as by an allocator that has no more.
inline void grow_array_refuse_storage(bool refuse) { grow_array_detail::refuse_storage = refuse; }

// The capacity the growth rule gives a list of this step and minimum for a reserve of n that
// grows it: the minimum when n <= minimum, otherwise the smallest multiple of the step above n.
constexpr int64_t grow_array_grown_capacity(int32_t step, int32_t minimum, int64_t n) {
    if (n <= minimum) return minimum;
    const int64_t s = step > 0 ? step : 1;
    return s * (n / s + 1);
}

// The capacity a copy of a list of this capacity gets: a fresh list (step 128, minimum 512) that
// reserves it, so 512 up to 512 and the next multiple of 128 above that.
constexpr int64_t grow_array_copy_capacity(int32_t capacity) {
    return grow_array_grown_capacity(128, 512, capacity);
}

// Makes sure there is room for n elements. n below the capacity changes nothing and never fails;
// n equal to it grows. The new capacity is grow_array_grown_capacity; the counted elements are
// carried over as copies (GrowArrayElement::as_copied) and the rest of the capacity reads as new
// storage. False only when no storage can be had: the array is then emptied (elements destroyed,
// storage freed, capacity and count 0).
template <typename T>
bool grow_array_reserve(GrowArray<T>* array, int32_t n) {
    grow_array_detail::check(*array);
    if (n < array->capacity) return true;
    return grow_array_detail::regrant(array,
                                      grow_array_grown_capacity(array->step, array->minimum, n));
}

// The capacity that a reserve of first, followed by appends one by one up to total elements,
// would leave, in one reserve: nothing is carried over on the way.
template <typename T>
bool grow_array_reserve_as_appends(GrowArray<T>* array, int32_t first, int64_t total) {
    int64_t n = first;
    int64_t capacity = n < array->capacity
                           ? array->capacity
                           : grow_array_grown_capacity(array->step, array->minimum, n);
    while (capacity < total && capacity < INT32_MAX) {
        n = capacity + 1;
        capacity = grow_array_grown_capacity(array->step, array->minimum, n);
    }
    return grow_array_reserve(array, int32_t(n < INT32_MAX ? n : INT32_MAX));
}

// Makes the list what copying it into a fresh list of growth step and minimum that reserves n
// (at least the count) gives, without moving its elements: that capacity (storage kept when it
// holds it), the counted elements as copies, and, unless keep_rule, that step and minimum.
// False, the list emptied, when the storage cannot be had.
template <typename T>
bool grow_array_as_copied(GrowArray<T>* array, int32_t step, int32_t minimum, int32_t n,
                          bool keep_rule) {
    grow_array_detail::check(*array);
    const int64_t capacity = grow_array_grown_capacity(step, minimum, n);
    if (!keep_rule) {
        array->step = step;
        array->minimum = minimum;
    }
    return grow_array_detail::regrant(array, capacity);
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

// Room for one more element at position count: returns it and adds 1 to count, or null when the
// array cannot grow (it is then empty). The slot holds whatever was stored there before: an empty
// value for owning elements that were never used, stale bytes for plain ones.
template <typename T>
T* grow_array_append_slot(GrowArray<T>* array) {
    if (array->count >= array->capacity && !grow_array_reserve(array, array->count + 1)) {
        return nullptr;
    }
    // The slot is storage: the block holds the whole capacity.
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

// The copy rule for a list copied with its record: a fresh list (step 128, minimum 512) grown to
// the source's capacity (so an empty source gives 512), the counted elements copied, then the
// source's count, step and minimum; the destination's former storage is freed. False
// (destination empty, with the source's step and minimum) when storage cannot be had.
template <typename T>
bool grow_array_copy_rule(GrowArray<T>* destination, const GrowArray<T>& source) {
    if (destination == &source) return true;
    GrowArray<T> fresh;
    const bool ok = grow_array_reserve(&fresh, source.capacity);
    if (ok) {
        for (int32_t i = 0; i < source.count; ++i) fresh.data[i] = source.data[i];
        fresh.count = source.count;
    }
    fresh.step = source.step;
    fresh.minimum = source.minimum;
    *destination = std::move(fresh);
    return ok;
}

template <typename T>
GrowArray<T>::~GrowArray() {
    grow_array_detail::give(data, held);
}

template <typename T>
GrowArray<T>::GrowArray(const GrowArray& other) {
    grow_array_copy_rule(this, other);
}

template <typename T>
GrowArray<T>& GrowArray<T>::operator=(const GrowArray& other) {
    grow_array_copy_rule(this, other);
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
    grow_array_detail::give(data, held);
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
