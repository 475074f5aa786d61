// The language's arrays: one to four dimensions, indexed from 0, every element access checked.
// A descriptor starts all zero (no storage) and owns its storage; the element kind is known
// to the caller, so each operation exists once per kind. A failed access, an append to an
// array with a second dimension and an allocation failure end the program (runtime_fatal).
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

// Dimensioning: fresh zero (or empty) elements; storage that is large enough is reused.
void array_dim_int(RtArray* a, int32_t s0, int32_t s1 = 0, int32_t s2 = 0, int32_t s3 = 0);
void array_dim_int_exact(RtArray* a, int32_t s0, int32_t s1 = 0, int32_t s2 = 0, int32_t s3 = 0);
void array_dim_float(RtArray* a, int32_t s0, int32_t s1 = 0, int32_t s2 = 0, int32_t s3 = 0);
void array_dim_float_exact(RtArray* a, int32_t s0, int32_t s1 = 0, int32_t s2 = 0, int32_t s3 = 0);
void array_dim_string(RtArray* a, int32_t s0, int32_t s1 = 0, int32_t s2 = 0, int32_t s3 = 0);
void array_dim_byte(RtArray* a, int32_t s0, int32_t s1 = 0, int32_t s2 = 0, int32_t s3 = 0);
void array_dim_confetti(RtArray* a, int32_t s0, int32_t s1 = 0, int32_t s2 = 0, int32_t s3 = 0);
void array_dim_rising_block(RtArray* a, int32_t s0, int32_t s1 = 0, int32_t s2 = 0,
                            int32_t s3 = 0);

// Resizing keeps the elements whose indices exist in both shapes (int and float: all four
// indices; strings and records: the first two). A first size <= 0 empties the array but keeps
// its storage.
void array_resize_int(RtArray* a, int32_t s0, int32_t s1 = 0, int32_t s2 = 0, int32_t s3 = 0);
void array_resize_float(RtArray* a, int32_t s0, int32_t s1 = 0, int32_t s2 = 0, int32_t s3 = 0);
void array_resize_string(RtArray* a, int32_t s0, int32_t s1 = 0, int32_t s2 = 0, int32_t s3 = 0);
void array_resize_confetti(RtArray* a, int32_t s0, int32_t s1 = 0, int32_t s2 = 0,
                           int32_t s3 = 0);
void array_resize_rising_block(RtArray* a, int32_t s0, int32_t s1 = 0, int32_t s2 = 0,
                               int32_t s3 = 0);

// dst becomes a copy of src (same sizes, elements in storage order).
void array_copy_int(RtArray* dst, const RtArray& src);
void array_copy_float(RtArray* dst, const RtArray& src);

// a becomes the one-dimensional array of the n values.
void array_fill_int(RtArray* a, int32_t n, const int32_t* values);
void array_fill_float(RtArray* a, int32_t n, const double* values);

// Appends one element to a one-dimensional array (error 8 when it has a second size).
// The value is taken by value, so an element of the same array may be appended.
void array_push_string(RtArray* a, RtString value);
void array_push_confetti(RtArray* a, ConfettiPiece value);
void array_push_rising_block(RtArray* a, RisingBlock value);

// Size of dimension n (0..3); 0 for any other n.
int32_t array_dim_size(const RtArray& a, int32_t n);

// Releases the storage and leaves the descriptor all zero (arrays local to a routine).
void array_release_int(RtArray* a);  // int and int exact
void array_release_float(RtArray* a);
void array_release_string(RtArray* a);
void array_release_byte(RtArray* a);
void array_release_confetti(RtArray* a);
void array_release_rising_block(RtArray* a);

// The bounds report: "bounds: " + the sizes and "access: " + the indices, each as "[%4d]", to
// the debugger and then to standard error. Int, float and record reports stop after three
// levels; string and byte reports show four.
void array_report_bounds_int(const RtArray& a, int32_t i, int32_t j, int32_t k,
                             int32_t l = 0);
void array_report_bounds_float(const RtArray& a, int32_t i, int32_t j, int32_t k,
                               int32_t l = 0);
void array_report_bounds_string(const RtArray& a, int32_t i, int32_t j, int32_t k,
                                int32_t l = 0);
void array_report_bounds_byte(const RtArray& a, int32_t i, int32_t j, int32_t k,
                              int32_t l = 0);
void array_report_bounds_confetti(const RtArray& a, int32_t i, int32_t j, int32_t k,
                                  int32_t l = 0);
void array_report_bounds_rising_block(const RtArray& a, int32_t i, int32_t j, int32_t k,
                                      int32_t l = 0);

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

// Failure paths of the checked accesses: report, error 9, program end. Should the end already
// be under way (a fatal error inside a shutdown step) they hand back a zeroed scratch element,
// so the caller never touches memory outside the array. They change no array.
int32_t* array_access_failed_int(const RtArray& a, int32_t i, int32_t j, int32_t k, int32_t l);
double* array_access_failed_float(const RtArray& a, int32_t i, int32_t j, int32_t k, int32_t l);
RtString* array_access_failed_string(const RtArray& a, int32_t i, int32_t j, int32_t k,
                                     int32_t l);
uint8_t* array_access_failed_byte(const RtArray& a, int32_t i, int32_t j, int32_t k, int32_t l);
ConfettiPiece* array_access_failed_confetti(const RtArray& a, int32_t i, int32_t j, int32_t k,
                                            int32_t l);
RisingBlock* array_access_failed_rising_block(const RtArray& a, int32_t i, int32_t j, int32_t k,
                                              int32_t l);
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

template <typename T>
inline T* array_element_checked(RtArray* a, int32_t i, int32_t j, int32_t k, int32_t l,
                                T* (*failed)(const RtArray&, int32_t, int32_t, int32_t, int32_t)) {
    QX_ASSERT(array_limits_in_step(*a));
    if (__builtin_expect(array_fast_inside(*a, i, j, k, l), 1)) {
        return static_cast<T*>(a->data) + array_fast_offset(*a, i, j, k, l);
    }
    // The storage and limits, copied to locals one by one. The general rule changes no array on
    // a path that returns; saying so lets a loop of accesses keep its limits in registers across
    // the call, and the sanitizer build checks it.
    void* const data = a->data;
    const uint64_t reach0 = a->reach0, top1 = a->top1, top2 = a->top2, top3 = a->top3;
    const int64_t step2 = a->step2, step3 = a->step3, step4 = a->step4;
    T* element = array_element_general<T>(a, i, j, k, l, failed);
    QX_ASSUME(a->data == data && a->reach0 == reach0 && a->top1 == top1 && a->top2 == top2 &&
              a->top3 == top3 && a->step2 == step2 && a->step3 == step3 && a->step4 == step4);
    return element;
}

// Checked element access, one per element kind; indices not given are 0.
inline int32_t* array_element_int(RtArray* a, int32_t i, int32_t j = 0, int32_t k = 0,
                                  int32_t l = 0) {
    return array_element_checked<int32_t>(a, i, j, k, l, array_access_failed_int);
}
inline double* array_element_float(RtArray* a, int32_t i, int32_t j = 0, int32_t k = 0,
                                   int32_t l = 0) {
    return array_element_checked<double>(a, i, j, k, l, array_access_failed_float);
}
inline RtString* array_element_string(RtArray* a, int32_t i, int32_t j = 0, int32_t k = 0,
                                      int32_t l = 0) {
    RtString* e = array_element_checked<RtString>(a, i, j, k, l, array_access_failed_string);
    const uintptr_t at = reinterpret_cast<uintptr_t>(e) - reinterpret_cast<uintptr_t>(a->data);
    if (at < uintptr_t(a->settled) * sizeof(RtString)) a->settled = int32_t(at / sizeof(RtString));
    return e;
}
inline uint8_t* array_element_byte(RtArray* a, int32_t i, int32_t j = 0, int32_t k = 0,
                                   int32_t l = 0) {
    return array_element_checked<uint8_t>(a, i, j, k, l, array_access_failed_byte);
}
inline ConfettiPiece* array_element_confetti(RtArray* a, int32_t i, int32_t j = 0, int32_t k = 0,
                                             int32_t l = 0) {
    return array_element_checked<ConfettiPiece>(a, i, j, k, l, array_access_failed_confetti);
}
inline RisingBlock* array_element_rising_block(RtArray* a, int32_t i, int32_t j = 0, int32_t k = 0,
                                               int32_t l = 0) {
    return array_element_checked<RisingBlock>(a, i, j, k, l, array_access_failed_rising_block);
}

// The three-index access on an int array.
inline int32_t* array_element_int3(RtArray* a, int32_t i, int32_t j, int32_t k) {
    return array_element_checked<int32_t>(a, i, j, k, 0, array_access_failed_int3);
}
