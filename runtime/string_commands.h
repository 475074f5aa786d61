// The string commands that take one string apart or change its bytes: substrings, trimming,
// case, character codes, hexadecimal text, URL text and fixed-width number formatting.
// Positions count bytes from 0. No command fails: out-of-range positions, indexes and counts
// give an empty string or 0. Results are new strings; operands stay unchanged except for the
// four in-place commands.
#pragma once

#include <cstdint>

#include "runtime/string_value.h"

// The count bytes from start, clipped to the end; a negative count takes the rest.
RtString string_substring(const RtString& s, int32_t start, int32_t count);

// s without its leading (trailing) bytes that occur among set's stored bytes.
RtString string_trim_left(const RtString& s, const RtString& set);
RtString string_trim_right(const RtString& s, const RtString& set);
// In place: drops trailing bytes 0..31 (line ends, tabs).
void string_trim_control(RtString* s);

// Only 'a'..'z' and 'A'..'Z' change; bytes 128..255 never do.
void string_upper_in_place(RtString* s);
void string_lower_in_place(RtString* s);
RtString string_upper_copy(const RtString& s);
RtString string_lower_copy(const RtString& s);

// Byte codes as 0..255; 0 for an empty string or an index outside the value.
int32_t string_first_code(const RtString& s);
int32_t string_byte_at(const RtString& s, int32_t index);
// A string of exactly one byte, the low byte of code (0 included).
RtString char_to_string(int32_t code);

// value as lower-case hexadecimal of its unsigned 32-bit form, no prefix ("ff", "ffffffff").
RtString int_to_hex_text(int32_t value);
// Two digits per byte, high nibble first; empty for count <= 0.
RtString bytes_to_hex(const void* bytes, int32_t count, bool upper);
// Value of two hexadecimal digit characters; any other character counts as its own
// (signed) code.
int32_t hex_pair_to_byte(uint8_t high, uint8_t low);

// Letters and digits stay; other bytes below 128 become "%xx"; bytes 128..255 become their
// two-byte UTF-8 form, each byte as "%xx".
RtString url_encode(const RtString& s);
// "%xx" and '+' decoded, a malformed escape dropped with the byte after it, then UTF-8 folded.
RtString url_decode(const RtString& s);
// In place: every UTF-8 sequence becomes one byte, the low eight bits of its code point;
// stray continuation bytes and bytes 0xf8..0xff are dropped.
void utf8_to_8bit(RtString* s);

// Fixed-width formatting like "%<w>.<d>f", "%<w>d" and "%<w>lld" (a negative width aligns
// left). width and decimals are truncated toward zero; a negative decimals count acts as 0;
// decimals is ignored by the integer forms. Locale-free; any width and value fit.
RtString format_float(double width, double decimals, double value);
RtString format_int(double width, double decimals, int32_t value);
RtString format_int64(double width, double decimals, int64_t value);
