// Searching one byte string in another, replacing every occurrence and splitting into fields.
// Positions count bytes from 0; "not found" is -1 (or null for the set searches). A string
// operand is taken by its stored length, a plain text up to its first zero byte (null = "").
#pragma once

#include <cstdint>

#include "runtime/string_value.h"

struct RtArray;

// Boyer-Moore-Horspool: offset of the first occurrence of needle in haystack, or -1.
// An empty needle is never found.
int32_t bytes_find(const char* haystack, uint32_t haystack_length, const char* needle,
                   uint32_t needle_length);

// First occurrence beginning at or after start (a negative start searches from 0).
int32_t string_find_from(const char* haystack, const char* needle, int32_t start);
int32_t string_find_from(const char* haystack, const RtString& needle, int32_t start);
int32_t string_find_from(const RtString& haystack, const char* needle, int32_t start);
int32_t string_find_from(const RtString& haystack, const RtString& needle, int32_t start);

// Last occurrence beginning at or before start; a negative start means the last place the
// needle fits (haystack length - needle length). Occurrences may overlap.
int32_t string_find_last(const char* haystack, const char* needle, int32_t start);
int32_t string_find_last(const char* haystack, const RtString& needle, int32_t start);
int32_t string_find_last(const RtString& haystack, const char* needle, int32_t start);
int32_t string_find_last(const RtString& haystack, const RtString& needle, int32_t start);

// First byte of text that is (or is not) one of the bytes of set.
const char* text_find_first_in_set(const char* text, const char* set);
const char* text_find_first_not_in_set(const char* text, const char* set);
inline char* text_find_first_in_set(char* text, const char* set) {
    return const_cast<char*>(text_find_first_in_set(static_cast<const char*>(text), set));
}
inline char* text_find_first_not_in_set(char* text, const char* set) {
    return const_cast<char*>(text_find_first_not_in_set(static_cast<const char*>(text), set));
}

// Every occurrence of old replaced by replacement, left to right; inserted text is never
// searched again. An empty old gives an unchanged copy.
RtString string_replace_all(const RtString& source, const RtString& old,
                            const RtString& replacement);
RtString replace_text(const RtString& source, const RtString& old, const RtString& replacement);

// Splits text at any of the delimiter bytes into a one-dimensional string array (emptied
// first) and returns the number of fields. With skip_empty, empty fields are dropped; a
// trailing delimiter never adds an empty last field. Splitting stops at a zero byte in text.
// text may be an element of fields.
int32_t split_text(const RtString& text, RtArray* fields, const RtString& delimiters,
                   bool skip_empty);
