// Quicksort over string elements with the last element's value as pivot. The recursion goes
// into the smaller part and loops on the larger, so the depth stays O(log n) whatever the data,
// and the scans stop at the range's ends, so a compare routine that is not a consistent order
// can make the result unordered but never reach outside the range.
#include "runtime/string_sort.h"

#include <cstring>

#include "runtime/number_convert.h"

void string_swap(RtString* x, RtString* y) {
    char* text = x->text;
    uint32_t capacity = x->capacity;
    int32_t length = x->length;
    x->text = y->text;
    x->capacity = y->capacity;
    x->length = y->length;
    y->text = text;
    y->capacity = capacity;
    y->length = length;
}

namespace {

// The orders the sort takes: strcmp of the texts, inline (its first bytes decide most pairs
// without a call), or the program's routine.
struct TextOrder {
    int operator()(const RtString& a, const RtString& b) const {
        const unsigned char first_a = static_cast<unsigned char>(a.text[0]);
        const unsigned char first_b = static_cast<unsigned char>(b.text[0]);
        if (first_a != first_b || first_a == 0) return int(first_a) - int(first_b);
        return strcmp(a.text + 1, b.text + 1);
    }
};
struct RoutineOrder {
    StringCompare compare;
    int operator()(const RtString& a, const RtString& b) const {
        return double_to_int32(compare(a, b));
    }
};

// Sorts base[lo..hi]; indices rather than pointers, since the downward scan may step to lo - 1.
template <typename Order>
void sort_range(RtString* base, int64_t lo, int64_t hi, Order order) {
    while (lo < hi) {
        // The pivot's value moves when its element is exchanged; follow it.
        int64_t pivot = hi;
        int64_t up = lo;
        int64_t down = hi;
        while (up <= down) {
            while (up < hi && order(base[up], base[pivot]) < 0) ++up;
            while (down > lo && order(base[down], base[pivot]) > 0) --down;
            if (up <= down) {
                if (pivot == up) {
                    pivot = down;
                } else if (pivot == down) {
                    pivot = up;
                }
                string_swap(&base[up], &base[down]);
                ++up;
                --down;
            }
        }
        // lo..down and up..hi; sort the smaller part first, then loop on the larger.
        if (down - lo < hi - up) {
            if (lo < down) sort_range(base, lo, down, order);
            lo = up;
        } else {
            if (up < hi) sort_range(base, up, hi, order);
            hi = down;
        }
    }
}

}  // namespace

void string_range_sort(RtString* first, RtString* last, StringCompare compare) {
    if (!first || !last || last <= first) return;
    if (compare) {
        sort_range(first, 0, last - first, RoutineOrder{compare});
    } else {
        sort_range(first, 0, last - first, TextOrder{});
    }
}
