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

int order(StringCompare compare, const RtString& a, const RtString& b) {
    if (!compare) return strcmp(a.text, b.text);
    return double_to_int32(compare(a, b));
}

// Sorts base[lo..hi]; indices rather than pointers, since the downward scan may step to lo - 1.
void sort_range(RtString* base, int64_t lo, int64_t hi, StringCompare compare) {
    while (lo < hi) {
        // The pivot's value moves when its element is exchanged; follow it.
        int64_t pivot = hi;
        int64_t up = lo;
        int64_t down = hi;
        while (up <= down) {
            while (up < hi && order(compare, base[up], base[pivot]) < 0) ++up;
            while (down > lo && order(compare, base[down], base[pivot]) > 0) --down;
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
            if (lo < down) sort_range(base, lo, down, compare);
            lo = up;
        } else {
            if (up < hi) sort_range(base, up, hi, compare);
            hi = down;
        }
    }
}

}  // namespace

void string_range_sort(RtString* first, RtString* last, StringCompare compare) {
    if (!first || !last || last <= first) return;
    sort_range(first, 0, last - first, compare);
}
