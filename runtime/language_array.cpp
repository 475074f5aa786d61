// Dimensioning, resizing, copying, filling and appending of the language's arrays, and the
// failure side of the checked accesses. Sizes are computed in 64 bits: a shape whose element
// count or capacity does not fit a 32-bit count is an allocation failure, never a wrapped size.
#include "runtime/language_array.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/console.h"
#include "runtime/runtime_error.h"
#include "runtime/size_class.h"
#include "runtime/string_commands.h"
#include "runtime/string_sort.h"

namespace {

enum class Growth { kRounded8, kExact, kRounded64 };

// How a kind's elements are reset and copied.
template <typename T>
void element_clear(T* e) {
    *e = T{};
}
template <>
void element_clear<RtString>(RtString* e) {
    string_assign_text(e, "");
}

template <typename T>
void element_copy(T* dst, const T& src) {
    *dst = src;
}

// Storage of capacity c is a block of c's size class, and the elements of the block past the
// capacity are always zero or empty. Growth that stays inside the class then only widens the
// capacity, so appends and resizes of one-dimensional arrays cost amortised O(1) per element.
size_t block_elements(int64_t capacity) {
    return static_cast<size_t>(storage_size_class(static_cast<uint64_t>(capacity)));
}

// Number and record storage comes zeroed from calloc (fresh pages need no clearing). String
// storage comes from malloc too, its elements constructed empty in place: a string owns nothing
// that points back at it, so a block of them can be moved bytewise by realloc, which remaps the
// pages of large blocks instead of copying them.
template <typename T>
T* storage_allocate(int64_t capacity) {
    return static_cast<T*>(calloc(block_elements(capacity), sizeof(T)));
}
void strings_make_empty(RtString* from, RtString* to) {
    for (RtString* e = from; e < to; ++e) new (e) RtString();
}
void strings_release(RtString* from, RtString* to) {
    for (RtString* e = from; e < to; ++e) {
        if (e->capacity != 0) string_destroy(e);
    }
}
template <>
RtString* storage_allocate<RtString>(int64_t capacity) {
    const size_t block = block_elements(capacity);
    RtString* fresh = static_cast<RtString*>(malloc(block * sizeof(RtString)));
    if (fresh) strings_make_empty(fresh, fresh + block);
    return fresh;
}

template <typename T>
void storage_free(RtArray* a) {
    free(a->data);
    a->data = nullptr;
    a->capacity = 0;
}
template <>
void storage_free<RtString>(RtArray* a) {
    RtString* elements = static_cast<RtString*>(a->data);
    if (elements) strings_release(elements, elements + block_elements(a->capacity));
    free(static_cast<void*>(elements));
    a->data = nullptr;
    a->capacity = 0;
}

// The first kept elements of old storage of capacity old_capacity (or none) in a new block for
// capacity, the rest of it zero or empty; the old storage is gone afterwards. Null when no
// storage can be had (the old storage is then untouched).
template <typename T>
T* storage_move(T* old, int32_t kept, int32_t /*old_capacity*/, int64_t capacity) {
    const size_t block = block_elements(capacity);
    if (!old) return storage_allocate<T>(capacity);
    T* fresh = static_cast<T*>(realloc(old, block * sizeof(T)));
    if (fresh) memset(static_cast<void*>(fresh + kept), 0, (block - size_t(kept)) * sizeof(T));
    return fresh;
}
template <>
RtString* storage_move<RtString>(RtString* old, int32_t kept, int32_t old_capacity,
                                 int64_t capacity) {
    static_assert(Relocatable<RtString>::value, "string storage moves as bytes by realloc");
    const size_t block = block_elements(capacity);
    if (!old) return storage_allocate<RtString>(capacity);
    const size_t old_block = block_elements(old_capacity);
    RtString* fresh;
    if (block >= old_block) {
        fresh = static_cast<RtString*>(realloc(static_cast<void*>(old), block * sizeof(RtString)));
        if (!fresh) return nullptr;
        strings_release(fresh + kept, fresh + old_block);
    } else {
        // Shrinking: the elements past the new block are released from the old one, after the
        // new block is had.
        fresh = static_cast<RtString*>(malloc(block * sizeof(RtString)));
        if (!fresh) return nullptr;
        memcpy(static_cast<void*>(fresh), old, size_t(kept) * sizeof(RtString));
        strings_release(old + kept, old + old_block);
        free(static_cast<void*>(old));
    }
    strings_make_empty(fresh + kept, fresh + block);
    return fresh;
}

// Puts the first kept elements of a's storage into a block for the new capacity: the same block
// when the class stays, else a new one that they move to. Every element from kept on reads as in
// fresh storage afterwards. False when no storage can be had (a keeps its old storage).
template <typename T>
bool storage_regrow(RtArray* a, int32_t kept, int64_t capacity) {
    T* elements = static_cast<T*>(a->data);
    if (elements && block_elements(capacity) == block_elements(a->capacity)) {
        // Past the old capacity the block is already zero or empty.
        for (int32_t e = kept; e < a->capacity; ++e) element_clear(&elements[e]);
        a->capacity = static_cast<int32_t>(capacity);
        return true;
    }
    T* fresh = storage_move<T>(elements, kept, a->capacity, capacity);
    if (!fresh) return false;
    a->data = fresh;
    a->capacity = static_cast<int32_t>(capacity);
    return true;
}

int64_t capacity_for(int64_t count, Growth growth) {
    switch (growth) {
        case Growth::kRounded8: return (count / 8) * 8 + 8;
        case Growth::kExact: return count;
        case Growth::kRounded64: return count == 0 ? 0 : (count / 64) * 64 + 64;
    }
    return count;
}

// The element count of a shape, or -1 when it does not fit a signed 32-bit count.
int64_t shape_count(int32_t s0, int32_t s1, int32_t s2, int32_t s3) {
    int64_t count = s0 > 0 ? s0 : 0;
    for (int32_t s : {s1, s2, s3}) {
        count *= std::max<int64_t>(1, s);
        if (count > INT32_MAX) return -1;
    }
    return count;
}

void set_shape(RtArray* a, int32_t d0, int32_t s1, int32_t s2, int32_t s3, int32_t count) {
    // Strides as 32-bit products; they wrap only for negative sizes, whose accesses all fail.
    const uint32_t u0 = static_cast<uint32_t>(d0);
    a->d0 = d0;
    a->d1 = s1;
    a->d2 = s2;
    a->d3 = s3;
    a->stride2 = d0;
    a->stride3 = static_cast<int32_t>(u0 * static_cast<uint32_t>(s1));
    a->stride4 = static_cast<int32_t>(u0 * static_cast<uint32_t>(s1) * static_cast<uint32_t>(s2));
    a->count = count;
    a->dims = s3 != 0 ? 4 : s2 != 0 ? 3 : s1 != 0 ? 2 : d0 > 0 ? 1 : 0;
    array_sync_limits(a);
}

// Returns false after an allocation failure (already reported through runtime_fatal).
template <typename T>
bool dimension(RtArray* a, int32_t s0, int32_t s1, int32_t s2, int32_t s3, Growth growth) {
    const int64_t count = shape_count(s0, s1, s2, s3);
    const int64_t capacity = count < 0 ? -1 : capacity_for(count, growth);
    if (capacity < 0 || capacity > INT32_MAX) {
        runtime_fatal(ERR_OUT_OF_MEMORY);
        return false;
    }
    const int32_t d0 = s0 > 0 ? s0 : 0;
    if (a->capacity < count || s0 <= 0) {
        storage_free<T>(a);
        if (capacity > 0) {
            T* storage = storage_allocate<T>(capacity);
            if (!storage) {
                *a = RtArray{};
                runtime_fatal(ERR_OUT_OF_MEMORY);
                return false;
            }
            a->data = storage;
            a->capacity = static_cast<int32_t>(capacity);
        }
    } else {
        T* elements = static_cast<T*>(a->data);
        for (int64_t e = 0; e < count; ++e) element_clear(&elements[e]);
    }
    set_shape(a, d0, s1, s2, s3, static_cast<int32_t>(count));
    a->settled = a->count;  // every element fresh or emptied
    return true;
}

int64_t place(const RtArray& a, int32_t i, int32_t j, int32_t k, int32_t l) {
    return static_cast<int64_t>(i) + static_cast<int64_t>(j) * a.stride2 +
           static_cast<int64_t>(k) * a.stride3 + static_cast<int64_t>(l) * a.stride4;
}

// Carries one run of elements (i = 0 .. m0-1 at fixed j, k, l) from the old storage into the
// new. Both runs are contiguous. Strings move, since the old storage is released right after.
template <typename T>
void carry_run(const RtArray& from, RtArray* to, int32_t m0, int32_t j, int32_t k, int32_t l) {
    T* source = static_cast<T*>(from.data) + place(from, 0, j, k, l);
    T* target = static_cast<T*>(to->data) + place(*to, 0, j, k, l);
    memcpy(static_cast<void*>(target), source, static_cast<size_t>(m0) * sizeof(T));
}
template <>
void carry_run<RtString>(const RtArray& from, RtArray* to, int32_t m0, int32_t j, int32_t k,
                         int32_t l) {
    RtString* source = static_cast<RtString*>(from.data) + place(from, 0, j, k, l);
    RtString* target = static_cast<RtString*>(to->data) + place(*to, 0, j, k, l);
    for (int32_t i = 0; i < m0; ++i) {
        string_swap(&target[i], &source[i]);
        string_as_assigned(&target[i]);
    }
}

// Elements kept by a resize or a growth end as copies by assignment would: strings take the
// capacity that assignment gives. Those below the settled mark are so already. Numbers and
// records are copies already.
template <typename T>
void settle_kept(RtArray*, int32_t) {}
template <>
void settle_kept<RtString>(RtArray* a, int32_t kept) {
    RtString* elements = static_cast<RtString*>(a->data);
    QX_ASSERT(a->settled >= 0 && kept <= a->capacity);
    for (int32_t i = a->settled; i < kept; ++i) {
        const RtString& e = elements[i];
        const uint32_t copied =
            e.length == 0 ? 0 : string_grown_capacity(static_cast<uint32_t>(e.length));
        if (e.capacity != copied) string_as_assigned(&elements[i]);
    }
}

// Carries the overlap of from's shape and the new sizes, each element to its own indices.
// levels is 4 for numbers and 2 for strings and records.
template <typename T>
void carry_overlap(const RtArray& from, RtArray* to, int32_t s0, int32_t s1, int32_t s2,
                   int32_t s3, int levels) {
    if (!from.data) return;
    const int32_t m0 = std::min(from.d0, s0);
    const int32_t m1 = std::min(from.d1, s1);
    const int32_t m2 = levels > 2 ? std::min(from.d2, s2) : 0;
    const int32_t m3 = levels > 2 ? std::min(from.d3, s3) : 0;
    if (m0 <= 0) return;
    if (m1 == 0) {
        carry_run<T>(from, to, m0, 0, 0, 0);
        return;
    }
    for (int32_t j = 0; j < m1; ++j) {
        if (m2 == 0) {
            carry_run<T>(from, to, m0, j, 0, 0);
            continue;
        }
        for (int32_t k = 0; k < m2; ++k) {
            if (m3 == 0) {
                carry_run<T>(from, to, m0, j, k, 0);
                continue;
            }
            for (int32_t l = 0; l < m3; ++l) carry_run<T>(from, to, m0, j, k, l);
        }
    }
}

// A one-dimensional array that stays one-dimensional keeps its block while the capacity stays in
// its size class; the same elements survive and the rest reads as fresh storage. Every resize,
// the growth of an append too, settles the kept elements that may have changed since the last.
template <typename T>
bool resize_flat(RtArray* a, int32_t s0, Growth growth) {
    const int64_t capacity = capacity_for(s0, growth);
    if (capacity > INT32_MAX) {
        runtime_fatal(ERR_OUT_OF_MEMORY);
        return false;
    }
    const int32_t kept = a->data ? std::min(a->d0, s0) : 0;
    if (!storage_regrow<T>(a, kept, capacity)) {
        runtime_fatal(ERR_OUT_OF_MEMORY);  // the old storage is still a's
        return false;
    }
    settle_kept<T>(a, kept);
    a->settled = s0;  // the rest is fresh
    set_shape(a, s0, 0, 0, 0, s0);
    return true;
}

template <typename T>
bool resize(RtArray* a, int32_t s0, int32_t s1, int32_t s2, int32_t s3, Growth growth,
            int levels) {
    if (s0 <= 0) {
        // Empty, but the storage stays for the next dimensioning that fits.
        a->d0 = a->d1 = a->d2 = a->d3 = 0;
        a->stride2 = a->stride3 = a->stride4 = 0;
        a->count = 0;
        a->dims = 0;
        array_sync_limits(a);
        return true;
    }
    if (a->d1 == 0 && a->d2 == 0 && a->d3 == 0 && s1 == 0 && s2 == 0 && s3 == 0) {
        return resize_flat<T>(a, s0, growth);
    }
    RtArray fresh{};
    if (!dimension<T>(&fresh, s0, s1, s2, s3, growth)) return false;
    carry_overlap<T>(*a, &fresh, s0, s1, s2, s3, levels);
    storage_free<T>(a);
    *a = fresh;
    return true;
}

template <typename T>
void copy_array(RtArray* dst, const RtArray& src, Growth growth) {
    if (dst == &src) return;
    if (!dimension<T>(dst, src.d0, src.d1, src.d2, src.d3, growth)) return;
    if (!src.data || !dst->data) return;
    const int32_t n = std::min(std::min(src.count, src.capacity), dst->count);
    std::copy(static_cast<const T*>(src.data), static_cast<const T*>(src.data) + n,
              static_cast<T*>(dst->data));
}

// Scratch elements handed out when a failed access returns because the end is already running.
template <typename T>
T* scratch_element() {
    static T scratch{};
    element_clear(&scratch);
    return &scratch;
}

template <typename T>
T* access_failed(const RtArray& a, int32_t i, int32_t j, int32_t k, int32_t l,
                 void (*report)(const RtArray&, int32_t, int32_t, int32_t, int32_t)) {
    report(a, i, j, k, l);
    runtime_fatal(ERR_OUT_OF_BOUNDS);
    return scratch_element<T>();
}

// Appends through the string and record rule: strict capacity test, then a two-level resize.
// The new last element, or null when the program is ending.
template <typename T>
T* push_slot(RtArray* a, T* (*element)(RtArray*, int32_t, int32_t, int32_t, int32_t)) {
    if (a->d1 != 0) {
        runtime_fatal(ERR_APPEND_DIMENSION);
        return nullptr;
    }
    if (a->d0 == INT32_MAX) {
        runtime_fatal(ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    const int32_t n = a->d0 + 1;
    if (n < a->capacity) {
        a->d0 = n;
        a->count += 1;
        array_sync_reach(a);
    } else if (!resize<T>(a, n, 0, 0, 0, Growth::kRounded64, 2)) {
        return nullptr;
    }
    return element(a, n - 1, 0, 0, 0);
}

template <typename T>
void push(RtArray* a, const T& value,
          T* (*element)(RtArray*, int32_t, int32_t, int32_t, int32_t)) {
    if (T* slot = push_slot<T>(a, element)) element_copy(slot, value);
}

void report_bounds(const RtArray& a, int32_t i, int32_t j, int32_t k, int32_t l, int levels) {
    auto add = [](std::string* line, int32_t value) {
        *line += '[';
        *line += format_int(4, 0, value).text;
        *line += ']';
    };
    std::string sizes = "bounds: ";
    std::string indices = "access: ";
    add(&sizes, a.d0);
    add(&indices, i);
    if (a.d1 > 0) {
        add(&sizes, a.d1);
        add(&indices, j);
        if (a.d2 > 0) {
            add(&sizes, a.d2);
            add(&indices, k);
            if (levels > 3 && a.d3 > 0) {
                add(&sizes, a.d3);
                add(&indices, l);
            }
        }
    }
    sizes += "\n";
    indices += "\n";
    debug_print_text(sizes.c_str());
    debug_print_text(indices.c_str());
    console_write_stderr_text(sizes.c_str());
    console_write_stderr_text(indices.c_str());
}

template <typename T>
void release(RtArray* a) {
    storage_free<T>(a);
    *a = RtArray{};
}

}  // namespace

// Every kind's operations, from the table of kinds.
#define QX_ARRAY_DEFINE_KIND(word, T, rounding, kept, reported)                         \
    void array_dim_##word(RtArray* a, int32_t s0, int32_t s1, int32_t s2, int32_t s3) { \
        dimension<T>(a, s0, s1, s2, s3, Growth::kRounded##rounding);                    \
    }                                                                                   \
    void array_release_##word(RtArray* a) { release<T>(a); }                            \
    void array_report_bounds_##word(const RtArray& a, int32_t i, int32_t j, int32_t k,  \
                                    int32_t l) {                                        \
        report_bounds(a, i, j, k, l, reported);                                         \
    }                                                                                   \
    T* array_access_failed_##word(const RtArray& a, int32_t i, int32_t j, int32_t k,    \
                                  int32_t l) {                                          \
        return access_failed<T>(a, i, j, k, l, array_report_bounds_##word);             \
    }
#define QX_ARRAY_DEFINE_RESIZE(word, T, rounding, kept, reported)                          \
    void array_resize_##word(RtArray* a, int32_t s0, int32_t s1, int32_t s2, int32_t s3) { \
        resize<T>(a, s0, s1, s2, s3, Growth::kRounded##rounding, kept);                    \
    }
#define QX_ARRAY_DEFINE_NUMBER(word, T, rounding, kept, reported)                               \
    void array_dim_##word##_exact(RtArray* a, int32_t s0, int32_t s1, int32_t s2, int32_t s3) { \
        dimension<T>(a, s0, s1, s2, s3, Growth::kExact);                                        \
    }                                                                                           \
    void array_copy_##word(RtArray* dst, const RtArray& src) {                                  \
        copy_array<T>(dst, src, Growth::kRounded##rounding);                                    \
    }                                                                                           \
    void array_fill_##word(RtArray* a, int32_t n, const T* values) {                            \
        array_dim_##word(a, n, 0, 0, 0);                                                        \
        for (int32_t k = 0; k < n; ++k) *array_element_##word(a, k) = values[k];                \
    }
#define QX_ARRAY_DEFINE_APPEND(word, T, rounding, kept, reported)                            \
    void array_push_##word(RtArray* a, T value) { push<T>(a, value, array_element_##word); }

QX_ARRAY_KINDS(QX_ARRAY_DEFINE_KIND)
QX_ARRAY_RESIZING_KINDS(QX_ARRAY_DEFINE_RESIZE)
QX_ARRAY_NUMBER_KINDS(QX_ARRAY_DEFINE_NUMBER)
QX_ARRAY_RECORD_KINDS(QX_ARRAY_DEFINE_APPEND)

void array_push_string(RtArray* a, RtString value) {
    RtString* slot = push_slot<RtString>(a, array_element_string);
    if (!slot) return;
    // The value is this call's own copy. When assigning it to an element without a buffer would
    // give the buffer it already has, the buffer itself is taken over.
    if (slot->capacity == 0 && value.length > 0 &&
        value.capacity == string_grown_capacity(static_cast<uint32_t>(value.length))) {
        string_swap(slot, &value);
    } else {
        string_assign(slot, value);
    }
}

int32_t array_dim_size(const RtArray& a, int32_t n) {
    switch (n) {
        case 0: return a.d0;
        case 1: return a.d1;
        case 2: return a.d2;
        case 3: return a.d3;
        default: return 0;
    }
}

int32_t* array_access_failed_int3(const RtArray& a, int32_t i, int32_t j, int32_t k, int32_t) {
    array_report_bounds_int(a, i, j, 0, 0);
    return access_failed<int32_t>(a, i, j, k, 0, array_report_bounds_int);
}
