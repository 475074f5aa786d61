// The language's arrays: one to four dimensions, indexed from 0, every element access checked.
// A descriptor starts all zero (no storage) and owns its storage; the element kind is known
// to the caller, so each operation exists once per kind, stamped from the table of kinds below.
// A failed access, an append to an array with a second dimension and an allocation failure end
// the program (runtime_fatal).
#pragma once

#include <cstdint>

#include "runtime/array_records.h"
#include "runtime/engine_assert.h"
#include "runtime/string_value.h"

struct RtArray {
    void* data;       // null while the array has no storage
    int32_t stride2;  // d0
    int32_t stride3;  // d0 * d1
    int32_t stride4;  // d0 * d1 * d2
    int32_t d0;       // first size, never negative
    int32_t d1;       // second to fourth size as dimensioned (0 = not used)
    int32_t d2;
    int32_t d3;
    int32_t count;     // d0 * max(1, d1) * max(1, d2) * max(1, d3)
    int32_t dims;      // 0 to 4
    int32_t capacity;  // elements allocated
    // Strings: every element below this one is as a copy by assignment leaves it. A growth copies
    // the elements it keeps, so it settles only those from here on; an access hands out an
    // element that may be written and moves this down to it, which keeps growth linear.
    int32_t settled;
    // The shape's limits for the fast path of checked access, all of types that element stores
    // cannot alias, so a loop over elements keeps them in registers. reach0 is d0 while an
    // access could succeed (storage present, no size negative), else 0; top1 to top3 are the
    // largest second to fourth index (size - 1, or 0 for an unused dimension, whose index must
    // be 0); step2 to step4 are the strides.
    uint64_t reach0;
    uint64_t top1, top2, top3;
    int64_t step2, step3, step4;
};

// The fast-path limits a shape and its storage give.
inline uint64_t array_reach(const RtArray& a) {
    const bool reachable = a.data && a.d0 > 0 && a.d1 >= 0 && a.d2 >= 0 && a.d3 >= 0;
    return reachable ? static_cast<uint64_t>(a.d0) : 0u;
}
inline uint64_t array_top(int32_t size) { return size > 0 ? static_cast<uint64_t>(size) - 1 : 0u; }

// Keeps the fast-path limits in step with the shape and storage; every change of either ends
// with it (array_sync_reach where only d0 changed).
inline void array_sync_reach(RtArray* a) { a->reach0 = array_reach(*a); }
inline void array_sync_limits(RtArray* a) {
    array_sync_reach(a);
    a->top1 = array_top(a->d1);
    a->top2 = array_top(a->d2);
    a->top3 = array_top(a->d3);
    a->step2 = a->stride2;
    a->step3 = a->stride3;
    a->step4 = a->stride4;
}

// True when the limits are in step with the shape and storage, as every access relies on.
inline bool array_limits_in_step(const RtArray& a) {
    return a.reach0 == array_reach(a) && a.top1 == array_top(a.d1) &&
           a.top2 == array_top(a.d2) && a.top3 == array_top(a.d3) && a.step2 == a.stride2 &&
           a.step3 == a.stride3 && a.step4 == a.stride4;
}

// The element kinds, a row each: the word in the names of its operations (array_dim_ + word,
// array_release_ + word, ...), the element type, the capacity a dimensioning gives (8: the count
// rounded up past a multiple of 8; 64: the same for 64, and none for no elements), the leading
// indices a resize keeps, and the levels a bounds report shows. Numbers also dimension exactly,
// copy and fill; strings and records append; bytes do not resize.
#define QX_ARRAY_NUMBER_KINDS(X) \
    X(int, int32_t, 8, 4, 3)     \
    X(float, double, 8, 4, 3)
#define QX_ARRAY_RECORD_KINDS(X)           \
    X(confetti, ConfettiPiece, 64, 2, 3)   \
    X(rising_block, RisingBlock, 64, 2, 3)
#define QX_ARRAY_APPENDING_KINDS(X) X(string, RtString, 64, 2, 4) QX_ARRAY_RECORD_KINDS(X)
#define QX_ARRAY_RESIZING_KINDS(X) QX_ARRAY_NUMBER_KINDS(X) QX_ARRAY_APPENDING_KINDS(X)
#define QX_ARRAY_KINDS(X) QX_ARRAY_RESIZING_KINDS(X) X(byte, uint8_t, 64, 0, 4)

// Dimensioning: fresh zero (or empty) elements; storage that is large enough is reused. The
// exact dimensionings of numbers give the count as the capacity.
//
// Resizing keeps the elements whose indices exist in both shapes (their leading indices as the
// table says). A first size <= 0 empties the array but keeps its storage.
//
// Releasing frees the storage and leaves the descriptor all zero (arrays local to a routine);
// array_release_int serves int and int exact.
//
// The bounds report: "bounds: " + the sizes and "access: " + the indices, each as "[%4d]", to
// the debugger and then to standard error, for as many levels as the table says.
#define QX_ARRAY_DECLARE_KIND(word, T, rounding, kept, reported)                       \
    void array_dim_##word(RtArray* a, int32_t s0, int32_t s1 = 0, int32_t s2 = 0,      \
                          int32_t s3 = 0);                                             \
    void array_release_##word(RtArray* a);                                             \
    void array_report_bounds_##word(const RtArray& a, int32_t i, int32_t j, int32_t k, \
                                    int32_t l = 0);
#define QX_ARRAY_DECLARE_RESIZE(word, T, rounding, kept, reported)                \
    void array_resize_##word(RtArray* a, int32_t s0, int32_t s1 = 0, int32_t s2 = 0, \
                             int32_t s3 = 0);
// dst becomes a copy of src (same sizes, elements in storage order); a becomes the
// one-dimensional array of the n values.
#define QX_ARRAY_DECLARE_NUMBER(word, T, rounding, kept, reported)                        \
    void array_dim_##word##_exact(RtArray* a, int32_t s0, int32_t s1 = 0, int32_t s2 = 0, \
                                  int32_t s3 = 0);                                        \
    void array_copy_##word(RtArray* dst, const RtArray& src);                             \
    void array_fill_##word(RtArray* a, int32_t n, const T* values);
// Appends one element to a one-dimensional array (error 8 when it has a second size). The value
// is taken by value, so an element of the same array may be appended.
#define QX_ARRAY_DECLARE_APPEND(word, T, rounding, kept, reported) \
    void array_push_##word(RtArray* a, T value);

QX_ARRAY_KINDS(QX_ARRAY_DECLARE_KIND)
QX_ARRAY_RESIZING_KINDS(QX_ARRAY_DECLARE_RESIZE)
QX_ARRAY_NUMBER_KINDS(QX_ARRAY_DECLARE_NUMBER)
QX_ARRAY_APPENDING_KINDS(QX_ARRAY_DECLARE_APPEND)

// Size of dimension n (0..3); 0 for any other n.
int32_t array_dim_size(const RtArray& a, int32_t n);

// Offset of element (i, j, k, l), or -1 when the access fails. A negative i counts once from
// the end (i is adjusted in place, as the report shows it); an index of an unused dimension
// must be 0.
inline int64_t array_offset(const RtArray& a, int32_t& i, int32_t j, int32_t k, int32_t l) {
    if (i < 0) i += a.d0;
    if (!a.data || i < 0 || i >= a.d0) return -1;
    if (j < 0 || (a.d1 == 0 ? j != 0 : j >= a.d1)) return -1;
    if (k < 0 || (a.d2 == 0 ? k != 0 : k >= a.d2)) return -1;
    if (l < 0 || (a.d3 == 0 ? l != 0 : l >= a.d3)) return -1;
    return static_cast<int64_t>(i) + static_cast<int64_t>(j) * a.stride2 +
           static_cast<int64_t>(k) * a.stride3 + static_cast<int64_t>(l) * a.stride4;
}

// Failure paths of the checked accesses (array_access_failed_ + word): report, error 9,
// program end. Should the end already be under way (a fatal error inside a shutdown step) they
// hand back a zeroed scratch element, so the caller never touches memory outside the array.
// They change no array.
#define QX_ARRAY_DECLARE_ACCESS_FAILED(word, T, rounding, kept, reported)                        \
    T* array_access_failed_##word(const RtArray& a, int32_t i, int32_t j, int32_t k, int32_t l);
QX_ARRAY_KINDS(QX_ARRAY_DECLARE_ACCESS_FAILED)
// The three-index access on an int array reports twice, first with the third index shown as 0.
int32_t* array_access_failed_int3(const RtArray& a, int32_t i, int32_t j, int32_t k, int32_t l);

// The general rule of a checked access, out of line and cold so that the common case below
// stays a few instructions: an ordinary call, with the effects of the failure path.
template <typename T>
[[gnu::noinline, gnu::cold]] T* array_element_general(
    RtArray* a, int32_t i, int32_t j, int32_t k, int32_t l,
    T* (*failed)(const RtArray&, int32_t, int32_t, int32_t, int32_t)) {
    const int64_t at = array_offset(*a, i, j, k, l);
    if (at < 0) return failed(*a, i, j, k, l);
    return static_cast<T*>(a->data) + at;
}

// The fast rule: every index at least 0 and within the limits; otherwise the caller takes the
// general rule (which also adjusts a negative first index). Where the fast rule holds, the
// general rule finds the same element: a size of 0 makes its index's top 0, a negative size or
// missing storage makes reach0 0. An index known to be 0 costs nothing, since an unsigned 0
// never exceeds a top.
inline bool array_fast_inside(const RtArray& a, int32_t i, int32_t j, int32_t k, int32_t l) {
    return (uint64_t{static_cast<uint32_t>(i)} < a.reach0) &
           (uint64_t{static_cast<uint32_t>(j)} <= a.top1) &
           (uint64_t{static_cast<uint32_t>(k)} <= a.top2) &
           (uint64_t{static_cast<uint32_t>(l)} <= a.top3);
}

// The element's offset where array_fast_inside holds.
inline uint64_t array_fast_offset(const RtArray& a, int32_t i, int32_t j, int32_t k, int32_t l) {
    return uint64_t{static_cast<uint32_t>(i)} +
           uint64_t{static_cast<uint32_t>(j)} * static_cast<uint64_t>(a.step2) +
           uint64_t{static_cast<uint32_t>(k)} * static_cast<uint64_t>(a.step3) +
           uint64_t{static_cast<uint32_t>(l)} * static_cast<uint64_t>(a.step4);
}

// Reads the fast-path limits into registers where it stands, and does nothing with them.
inline void array_limits_read(const RtArray& a) {
    asm("" : : "r"(a.data), "r"(a.reach0), "r"(a.top1), "r"(a.top2), "r"(a.top3), "r"(a.step2),
        "r"(a.step3), "r"(a.step4));
}

// A checked access: the fast rule on the limits, else the general rule's call. That call may
// run program code: a failure reports, sets error 9 and ends the program, whose shutdown steps
// run the program's quit routine and exit; only while an end is already under way does it
// return, with a zeroed scratch element and no array changed. The fast path relies on none of
// that, so nothing is promised to the compiler: each access reads the limits from the array,
// and they are read again once the call has returned. Those reads give the next access of a
// loop its limits in registers on every path, the call's too, so the loop keeps them there.
template <typename T>
inline T* array_element_checked(RtArray* a, int32_t i, int32_t j, int32_t k, int32_t l,
                                T* (*failed)(const RtArray&, int32_t, int32_t, int32_t, int32_t)) {
    QX_ASSERT(array_limits_in_step(*a));
    T* const data = static_cast<T*>(a->data);
    const uint64_t at = array_fast_offset(*a, i, j, k, l);
    if (__builtin_expect(array_fast_inside(*a, i, j, k, l), 1)) return data + at;
    T* const element = array_element_general<T>(a, i, j, k, l, failed);
    array_limits_read(*a);
    return element;
}

// A string handed out may be written: the mark below which every element is as a copy leaves
// it moves down to that element. The other kinds keep no mark.
template <typename T>
inline void array_note_access(RtArray*, const T*) {}
inline void array_note_access(RtArray* a, const RtString* e) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(e) - reinterpret_cast<uintptr_t>(a->data);
    if (at < uintptr_t(a->settled) * sizeof(RtString)) a->settled = int32_t(at / sizeof(RtString));
}

// Checked element access (array_element_ + word), one per element kind; indices not given are 0.
#define QX_ARRAY_ELEMENT(word, T, rounding, kept, reported)                             \
    inline T* array_element_##word(RtArray* a, int32_t i, int32_t j = 0, int32_t k = 0, \
                                   int32_t l = 0) {                                     \
        T* e = array_element_checked<T>(a, i, j, k, l, array_access_failed_##word);     \
        array_note_access(a, e);                                                        \
        return e;                                                                       \
    }
QX_ARRAY_KINDS(QX_ARRAY_ELEMENT)

// The three-index access on an int array.
inline int32_t* array_element_int3(RtArray* a, int32_t i, int32_t j, int32_t k) {
    return array_element_checked<int32_t>(a, i, j, k, 0, array_access_failed_int3);
}
