// The language's + with a string on at least one side and its += onto a string. A number takes
// part through the text of the number-to-text rule; a string operand by its stored length
// (zero bytes included), a text operand up to its first zero byte (null = empty).
#pragma once

#include <cstdint>

#include "runtime/string_value.h"

// Compound assignments: append to t in place and return t. An empty operand leaves t exactly
// as it was. Appending a string to itself doubles it. (string_append_text is the string
// type's own append of a plain text, declared with it.)
RtString& string_append(RtString* t, const RtString& s);
RtString& string_append_int(RtString* t, int32_t value);
RtString& string_append_int64(RtString* t, int64_t value);
RtString& string_append_float(RtString* t, float value);
RtString& string_append_double(RtString* t, double value);

// Concatenations, named concat_<left kind>_<right kind>: a new string holding a's content
// followed by b's; neither operand changes.
RtString concat_string_string(const RtString& a, const RtString& b);
RtString concat_string_text(const RtString& a, const char* b);
RtString concat_text_string(const char* a, const RtString& b);
RtString concat_text_text(const char* a, const char* b);
RtString concat_string_int(const RtString& a, int32_t b);
RtString concat_text_int(const char* a, int32_t b);
RtString concat_string_int64(const RtString& a, int64_t b);
RtString concat_text_int64(const char* a, int64_t b);
RtString concat_string_float(const RtString& a, float b);
RtString concat_text_float(const char* a, float b);
RtString concat_string_double(const RtString& a, double b);
RtString concat_text_double(const char* a, double b);
RtString concat_int_string(int32_t a, const RtString& b);
RtString concat_int_text(int32_t a, const char* b);
RtString concat_int64_string(int64_t a, const RtString& b);
RtString concat_int64_text(int64_t a, const char* b);
RtString concat_float_string(float a, const RtString& b);
RtString concat_float_text(float a, const char* b);
RtString concat_double_string(double a, const RtString& b);
RtString concat_double_text(double a, const char* b);

// The same as C++ operators. A char or bool operand is refused rather than read as a number.
inline RtString operator+(const RtString& a, const RtString& b) {
    return concat_string_string(a, b);
}
inline RtString operator+(const RtString& a, const char* b) { return concat_string_text(a, b); }
inline RtString operator+(const char* a, const RtString& b) { return concat_text_string(a, b); }
inline RtString operator+(const RtString& a, int32_t b) { return concat_string_int(a, b); }
inline RtString operator+(const RtString& a, int64_t b) { return concat_string_int64(a, b); }
inline RtString operator+(const RtString& a, float b) { return concat_string_float(a, b); }
inline RtString operator+(const RtString& a, double b) { return concat_string_double(a, b); }
inline RtString operator+(int32_t a, const RtString& b) { return concat_int_string(a, b); }
inline RtString operator+(int64_t a, const RtString& b) { return concat_int64_string(a, b); }
inline RtString operator+(float a, const RtString& b) { return concat_float_string(a, b); }
inline RtString operator+(double a, const RtString& b) { return concat_double_string(a, b); }
RtString operator+(const RtString& a, char b) = delete;
RtString operator+(char a, const RtString& b) = delete;
RtString operator+(const RtString& a, bool b) = delete;
RtString operator+(bool a, const RtString& b) = delete;

inline RtString& operator+=(RtString& t, const RtString& s) { return string_append(&t, s); }
inline RtString& operator+=(RtString& t, const char* s) { return string_append_text(&t, s); }
inline RtString& operator+=(RtString& t, int32_t v) { return string_append_int(&t, v); }
inline RtString& operator+=(RtString& t, int64_t v) { return string_append_int64(&t, v); }
inline RtString& operator+=(RtString& t, float v) { return string_append_float(&t, v); }
inline RtString& operator+=(RtString& t, double v) { return string_append_double(&t, v); }
RtString& operator+=(RtString& t, char c) = delete;
RtString& operator+=(RtString& t, bool b) = delete;
