// Quicksort over string elements with the last element's value as pivot. The recursion goes
// into the smaller part and loops on the larger, so the depth stays O(log n) whatever the data,
// and the scans stop at the range's ends, so a compare routine that is not a consistent order
// can make the result unordered but never reach outside the range.
#include "runtime/string_sort.h"

#include <cstring>
#include <memory>
#include <new>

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

// The ranges the sort works on: each orders two of its elements by index (only the sign
// counts) and exchanges two of them.

// The program's routine.
struct RoutineRange {
    RtString* base;
    StringCompare compare;
    int order(int64_t a, int64_t b) const { return double_to_int32(compare(base[a], base[b])); }
    void swap(int64_t a, int64_t b) const { string_swap(&base[a], &base[b]); }
};

// strcmp of the texts, for when there is no room for keys.
struct TextRange {
    RtString* base;
    int order(int64_t a, int64_t b) const { return strcmp(base[a].text, base[b].text); }
    void swap(int64_t a, int64_t b) const { string_swap(&base[a], &base[b]); }
};

// A text's first eight bytes up to its end as one number, the first byte highest and zeros past
// the end: two keys compare as strcmp compares those bytes.
uint64_t text_key(const char* text) {
    uint64_t key = 0;
    for (int i = 0; i < 8 && text[i] != 0; ++i) {
        key |= uint64_t(static_cast<unsigned char>(text[i])) << (56 - 8 * i);
    }
    return key;
}

// strcmp of the texts with each element's key beside it, exchanged with it. Unequal keys settle
// a pair from one dense array, without reaching the texts; equal keys whose last byte is zero
// are texts that ended at the same place with the same bytes, and an element is equal to
// itself (each scan meets the pivot); otherwise both hold eight equal bytes and strcmp goes on
// after them.
struct KeyedTextRange {
    RtString* base;
    uint64_t* keys;
    int order(int64_t a, int64_t b) const {
        const uint64_t key_a = keys[a];
        const uint64_t key_b = keys[b];
        if (key_a != key_b) return key_a < key_b ? -1 : 1;
        if ((key_a & 0xFF) == 0 || a == b) return 0;
        return strcmp(base[a].text + 8, base[b].text + 8);
    }
    void swap(int64_t a, int64_t b) const {
        string_swap(&base[a], &base[b]);
        const uint64_t key = keys[a];
        keys[a] = keys[b];
        keys[b] = key;
    }
};

// Sorts range[lo..hi]; indices rather than pointers, since the downward scan may step to lo - 1.
template <typename Range>
void sort_range(const Range& range, int64_t lo, int64_t hi) {
    while (lo < hi) {
        // The pivot's value moves when its element is exchanged; follow it.
        int64_t pivot = hi;
        int64_t up = lo;
        int64_t down = hi;
        while (up <= down) {
            while (up < hi && range.order(up, pivot) < 0) ++up;
            while (down > lo && range.order(down, pivot) > 0) --down;
            if (up <= down) {
                if (pivot == up) {
                    pivot = down;
                } else if (pivot == down) {
                    pivot = up;
                }
                range.swap(up, down);
                ++up;
                --down;
            }
        }
        // lo..down and up..hi; sort the smaller part first, then loop on the larger.
        if (down - lo < hi - up) {
            if (lo < down) sort_range(range, lo, down);
            lo = up;
        } else {
            if (up < hi) sort_range(range, up, hi);
            hi = down;
        }
    }
}

}  // namespace

void string_range_sort(RtString* first, RtString* last, StringCompare compare) {
    if (!first || !last || last <= first) return;
    const int64_t hi = last - first;
    if (compare) {
        sort_range(RoutineRange{first, compare}, 0, hi);
        return;
    }
    std::unique_ptr<uint64_t[]> keys(new (std::nothrow) uint64_t[size_t(hi) + 1]);
    if (!keys) {
        sort_range(TextRange{first}, 0, hi);
        return;
    }
    for (int64_t i = 0; i <= hi; ++i) keys[size_t(i)] = text_key(first[i].text);
    sort_range(KeyedTextRange{first, keys.get()}, 0, hi);
}
