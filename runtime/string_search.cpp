// Byte-string search (one Boyer-Moore-Horspool routine behind every form), replace-all and
// splitting into a string array.
#include "runtime/string_search.h"

#include <cstring>

#include "runtime/language_array.h"

namespace {

// A borrowed view of an operand's bytes, owning nothing: it is built for one search and must not
// outlive the string or text it points into.
struct Bytes {
    const char* data;
    int32_t length;
};

// Null becomes the shared empty text with length 0, so the search routines can do pointer
// arithmetic on data without a null check.
Bytes bytes_of(const char* text) {
    if (text == nullptr) return {string_empty_buffer, 0};
    return {text, int32_t(std::strlen(text))};
}

Bytes bytes_of(const RtString& s) { return {s.text, s.length}; }

// Searches only the tail from start and shifts the hit back to a position in the whole haystack.
// "abc" in "abcabc" from 1 searches "bcabc", finds 2 and returns 3.
int32_t find_from(Bytes haystack, Bytes needle, int32_t start) {
    if (start < 0) start = 0;
    // Keeps haystack.length - start above zero, since it is cast to unsigned below.
    if (start >= haystack.length) return -1;
    int32_t r = bytes_find(haystack.data + start, uint32_t(haystack.length - start), needle.data,
                           uint32_t(needle.length));
    return r == -1 ? -1 : r + start;
}

// Runs forward through the matches and keeps the latest one that begins no later than start, so
// the cost grows with the number of matches before it. An empty needle is never found and gives
// -1.
int32_t find_last(Bytes haystack, Bytes needle, int32_t start) {
    int32_t length = haystack.length;
    int32_t n = needle.length;
    if (start < 0) {
        start = length - n;
        // The needle is longer than the haystack and fits nowhere.
        if (start < 0) return -1;
    }
    int32_t best = -1;
    int32_t from = 0;
    for (;;) {
        int32_t p = bytes_find(haystack.data + from, uint32_t(length - from), needle.data,
                               uint32_t(n));
        if (p == -1) break;
        int32_t at = from + p;
        if (at > start) break;
        best = at;
        // One byte on, not a whole needle, so overlapping matches count: "aa" in "aaaa" with start
        // -1 (taken as 2) hits 0, 1 and 2 and returns 2. A match holds at least one byte, so from
        // never passes length.
        from = at + 1;
    }
    return best;
}

bool is_delimiter(const char* delimiters, char c) {
    // The terminator is no delimiter; the scans in split_text rely on this to stop at the end of
    // the text.
    if (c == 0) return false;
    for (const char* d = delimiters; *d != 0; ++d) {
        if (*d == c) return true;
    }
    return false;
}

}  // namespace

int32_t bytes_find(const char* haystack, uint32_t haystack_length, const char* needle,
                   uint32_t needle_length) {
    uint32_t n = needle_length;
    if (n == 0 || haystack == nullptr || needle == nullptr) return -1;
    if (haystack_length < n) return -1;
    // Unsigned bytes, because they index the skip table; a plain char of 128 or more could be
    // negative.
    const unsigned char* h = reinterpret_cast<const unsigned char*>(haystack);
    const unsigned char* nd = reinterpret_cast<const unsigned char*>(needle);
    if (haystack_length == n) return std::memcmp(h, nd, n) == 0 ? 0 : -1;

    uint32_t skip[256];
    for (uint32_t& s : skip) s = n;
    // The shift that brings a byte's last occurrence in the needle under the window's end; bytes
    // not in it shift by all of n. Later positions overwrite earlier ones, so the smallest shift
    // wins. The needle's final byte is left out, or its shift would be 0 and the loop would stall.
    // "abcab" gives a=1, b=3, c=2 and 5 for the rest.
    for (uint32_t i = 0; i + 1 < n; ++i) skip[nd[i]] = n - 1 - i;

    const unsigned char last = nd[n - 1];
    uint32_t window = 0;
    uint32_t remaining = haystack_length;
    do {
        unsigned char c = h[window + n - 1];
        if (c == last) {
            uint32_t i = n - 1;
            while (i > 0 && h[window + i - 1] == nd[i - 1]) --i;
            if (i == 0) return int32_t(window);
        }
        // The byte under the window's end decides the shift, whether or not the comparison got
        // anywhere. A shift is at most n and remaining is at least n here, so the subtraction
        // cannot wrap.
        window += skip[c];
        remaining -= skip[c];
    } while (remaining >= n);
    return -1;
}

int32_t string_find_from(const char* haystack, const char* needle, int32_t start) {
    return find_from(bytes_of(haystack), bytes_of(needle), start);
}
int32_t string_find_from(const char* haystack, const RtString& needle, int32_t start) {
    return find_from(bytes_of(haystack), bytes_of(needle), start);
}
int32_t string_find_from(const RtString& haystack, const char* needle, int32_t start) {
    return find_from(bytes_of(haystack), bytes_of(needle), start);
}
int32_t string_find_from(const RtString& haystack, const RtString& needle, int32_t start) {
    return find_from(bytes_of(haystack), bytes_of(needle), start);
}

int32_t string_find_last(const char* haystack, const char* needle, int32_t start) {
    return find_last(bytes_of(haystack), bytes_of(needle), start);
}
int32_t string_find_last(const char* haystack, const RtString& needle, int32_t start) {
    return find_last(bytes_of(haystack), bytes_of(needle), start);
}
int32_t string_find_last(const RtString& haystack, const char* needle, int32_t start) {
    return find_last(bytes_of(haystack), bytes_of(needle), start);
}
int32_t string_find_last(const RtString& haystack, const RtString& needle, int32_t start) {
    return find_last(bytes_of(haystack), bytes_of(needle), start);
}

const char* text_find_first_in_set(const char* text, const char* set) {
    if (text == nullptr || set == nullptr || *set == 0) return nullptr;
    for (const char* p = text; *p != 0; ++p) {
        // strchr also finds the set's own terminator, so the loop must end at the text's zero byte
        // before asking.
        if (std::strchr(set, *p) != nullptr) return p;
    }
    return nullptr;
}

const char* text_find_first_not_in_set(const char* text, const char* set) {
    if (text == nullptr) return nullptr;
    // With an empty set, the first byte of a non-empty text is the answer.
    if (set == nullptr) set = "";
    for (const char* p = text; *p != 0; ++p) {
        if (std::strchr(set, *p) == nullptr) return p;
    }
    return nullptr;
}

RtString string_replace_all(const RtString& source, const RtString& old,
                            const RtString& replacement) {
    const int32_t old_length = old.length;
    const int32_t new_length = replacement.length;
    if (old_length <= 0 || source.length < old_length) return source;

    if (old_length == new_length) {
        // Same length: overwrite in place in the one copy.
        RtString result(source);
        int32_t pos = 0;
        while (result.length - pos > 0) {
            int32_t r = bytes_find(result.text + pos, uint32_t(result.length - pos), old.text,
                                   uint32_t(old_length));
            if (r == -1) break;
            int32_t m = pos + r;
            std::memcpy(result.text + m, replacement.text, size_t(new_length));
            // Continues behind the inserted bytes, so a replacement that contains old is not
            // replaced again.
            pos = m + new_length;
        }
        return result;
    }

    // Other lengths: each match of the source is replaced and the search goes on behind it,
    // so the result is built in one pass: count the matches, then copy the pieces.
    int64_t matches = 0;
    // This walk must step exactly as the copying loop below does, since the buffer is sized from
    // its count.
    for (int32_t pos = 0; source.length - pos > 0;) {
        int32_t r = bytes_find(source.text + pos, uint32_t(source.length - pos), old.text,
                               uint32_t(old_length));
        if (r == -1) break;
        ++matches;
        pos += r + old_length;
    }
    if (matches == 0) return source;
    // 64-bit, as matches times the length difference can exceed 32 bits. Replacing "," by "--" in
    // "a,b,c" gives 5 + 2 * (2 - 1) = 7.
    int64_t total = int64_t(source.length) + matches * (int64_t(new_length) - old_length);
    // Reached when the matches cover the whole source and the replacement is empty, as when "aa"
    // is removed from "aaaa".
    if (total <= 0) return RtString();
    if (total > INT32_MAX - 32) return source;  // a string cannot hold it

    RtString result;
    char* out = string_get_buffer(&result, uint32_t(total));
    int32_t written = 0;
    int32_t pos = 0;
    while (source.length - pos > 0) {
        int32_t r = bytes_find(source.text + pos, uint32_t(source.length - pos), old.text,
                               uint32_t(old_length));
        if (r == -1) break;
        std::memcpy(out + written, source.text + pos, size_t(r));
        written += r;
        std::memcpy(out + written, replacement.text, size_t(new_length));
        written += new_length;
        pos += r + old_length;
    }
    // The piece behind the last match, possibly empty; after it written equals total.
    std::memcpy(out + written, source.text + pos, size_t(source.length - pos));
    written += source.length - pos;
    out[written] = 0;
    // string_get_buffer only makes room; the length has to be set by hand.
    result.length = written;
    return result;
}

RtString replace_text(const RtString& source, const RtString& old, const RtString& replacement) {
    return string_replace_all(source, old, replacement);
}

// Walks the work copy with p at a field's start and q at the delimiter that ends it. ",,a,," split
// at "," gives "", "", "a", "" or, with skip_empty, just "a".
int32_t split_text(const RtString& text, RtArray* fields, const RtString& delimiters,
                   bool skip_empty) {
    // Kept between calls so that splitting every frame does not allocate. The work copy
    // also lets text be an element of fields.
    static RtString work;
    static RtString field;
    string_assign(&work, text);

    fields->d0 = fields->d1 = fields->d2 = fields->d3 = 0;
    fields->stride2 = fields->stride3 = fields->stride4 = 0;
    fields->count = 0;
    fields->dims = 0;
    array_sync_limits(fields);

    const char* delims = delimiters.text;
    const char* p = work.text;
    const char* end = work.text + work.length;
    while (p < end) {
        if (skip_empty) {
            const char* r = p;
            while (is_delimiter(delims, *r)) ++r;
            // When only delimiters are left, p stays put; the rest are then passed one at a time
            // below without adding a field.
            if (*r != 0) p = r;
        }
        if (*p == 0) break;
        const char* q = p;
        while (*q != 0 && !is_delimiter(delims, *q)) ++q;
        // No delimiter follows, so this is the last field, and it is not empty because *p was
        // checked above.
        if (*q == 0) {
            string_assign_text(&field, p);
            array_push_string(fields, field);
            break;
        }
        if (q > p) {
            string_reserve(&field, uint32_t(q - p), false);
            std::memcpy(field.text, p, size_t(q - p));
            field.text[q - p] = 0;
            field.length = int32_t(q - p);
            array_push_string(fields, field);
        } else if (!skip_empty) {
            array_push_string(fields, RtString());
        }
        // Steps over the delimiter. If it was the last byte, p reaches end and the loop stops,
        // which is why no empty field follows it.
        p = q + 1;
    }
    return array_dim_size(*fields, 0);
}
