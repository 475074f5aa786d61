// The language's relational operators with a string or a text on at least one side, and the
// readers and three-way comparisons behind them. Two strings or texts compare as texts by
// strcmp order (a string's text up to its first zero byte); only the equality tests with a
// string operand use the stored length. A string or text against a number is read as that
// number's kind first. Every operator returns 1 or 0; with a NaN on either side only != is 1.
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/string_value.h"

// Equality with a string operand: equal stored lengths and equal bytes. (string_equals and
// string_equals_text, the string type's own tests, cover string == string and string == text.)
int32_t text_equals_string(const char* a, const RtString& b);

// The sign of strcmp of two strings' texts, inline: for the short texts of a program the call
// layers cost more than the comparison.
inline int string_text_order(const RtString& a, const RtString& b) {
    return std::strcmp(a.text, b.text);
}

// Strings and texts against strings and texts, as texts (strcmp order).
inline int32_t compare_not_equal_string_string(const RtString& a, const RtString& b) {
    return string_text_order(a, b) != 0;
}
inline int32_t compare_less_string_string(const RtString& a, const RtString& b) {
    return string_text_order(a, b) < 0;
}
inline int32_t compare_less_equal_string_string(const RtString& a, const RtString& b) {
    return string_text_order(a, b) <= 0;
}
inline int32_t compare_greater_string_string(const RtString& a, const RtString& b) {
    return string_text_order(a, b) > 0;
}
inline int32_t compare_greater_equal_string_string(const RtString& a, const RtString& b) {
    return string_text_order(a, b) >= 0;
}
int32_t compare_not_equal_string_text(const RtString& a, const char* b);
int32_t compare_less_string_text(const RtString& a, const char* b);
int32_t compare_less_equal_string_text(const RtString& a, const char* b);
int32_t compare_greater_string_text(const RtString& a, const char* b);
int32_t compare_greater_equal_string_text(const RtString& a, const char* b);
int32_t compare_not_equal_text_string(const char* a, const RtString& b);
int32_t compare_less_text_string(const char* a, const RtString& b);
int32_t compare_less_equal_text_string(const char* a, const RtString& b);
int32_t compare_greater_text_string(const char* a, const RtString& b);
int32_t compare_greater_equal_text_string(const char* a, const RtString& b);
int32_t compare_equal_text_text(const char* a, const char* b);
int32_t compare_not_equal_text_text(const char* a, const char* b);
int32_t compare_less_text_text(const char* a, const char* b);
int32_t compare_less_equal_text_text(const char* a, const char* b);
int32_t compare_greater_text_text(const char* a, const char* b);
int32_t compare_greater_equal_text_text(const char* a, const char* b);

// Strings and texts against an int: the text read as an int.
int32_t compare_equal_int_string(int32_t a, const RtString& b);
int32_t compare_not_equal_int_string(int32_t a, const RtString& b);
int32_t compare_less_int_string(int32_t a, const RtString& b);
int32_t compare_less_equal_int_string(int32_t a, const RtString& b);
int32_t compare_greater_int_string(int32_t a, const RtString& b);
int32_t compare_greater_equal_int_string(int32_t a, const RtString& b);
int32_t compare_equal_string_int(const RtString& a, int32_t b);
int32_t compare_not_equal_string_int(const RtString& a, int32_t b);
int32_t compare_less_string_int(const RtString& a, int32_t b);
int32_t compare_less_equal_string_int(const RtString& a, int32_t b);
int32_t compare_greater_string_int(const RtString& a, int32_t b);
int32_t compare_greater_equal_string_int(const RtString& a, int32_t b);
int32_t compare_equal_int_text(int32_t a, const char* b);
int32_t compare_not_equal_int_text(int32_t a, const char* b);
int32_t compare_less_int_text(int32_t a, const char* b);
int32_t compare_less_equal_int_text(int32_t a, const char* b);
int32_t compare_greater_int_text(int32_t a, const char* b);
int32_t compare_greater_equal_int_text(int32_t a, const char* b);
int32_t compare_equal_text_int(const char* a, int32_t b);
int32_t compare_not_equal_text_int(const char* a, int32_t b);
int32_t compare_less_text_int(const char* a, int32_t b);
int32_t compare_less_equal_text_int(const char* a, int32_t b);
int32_t compare_greater_text_int(const char* a, int32_t b);
int32_t compare_greater_equal_text_int(const char* a, int32_t b);

// Strings and texts against an int64: the text read as an int64.
int32_t compare_equal_int64_string(int64_t a, const RtString& b);
int32_t compare_not_equal_int64_string(int64_t a, const RtString& b);
int32_t compare_less_int64_string(int64_t a, const RtString& b);
int32_t compare_less_equal_int64_string(int64_t a, const RtString& b);
int32_t compare_greater_int64_string(int64_t a, const RtString& b);
int32_t compare_greater_equal_int64_string(int64_t a, const RtString& b);
int32_t compare_equal_string_int64(const RtString& a, int64_t b);
int32_t compare_not_equal_string_int64(const RtString& a, int64_t b);
int32_t compare_less_string_int64(const RtString& a, int64_t b);
int32_t compare_less_equal_string_int64(const RtString& a, int64_t b);
int32_t compare_greater_string_int64(const RtString& a, int64_t b);
int32_t compare_greater_equal_string_int64(const RtString& a, int64_t b);
int32_t compare_equal_int64_text(int64_t a, const char* b);
int32_t compare_not_equal_int64_text(int64_t a, const char* b);
int32_t compare_less_int64_text(int64_t a, const char* b);
int32_t compare_less_equal_int64_text(int64_t a, const char* b);
int32_t compare_greater_int64_text(int64_t a, const char* b);
int32_t compare_greater_equal_int64_text(int64_t a, const char* b);
int32_t compare_equal_text_int64(const char* a, int64_t b);
int32_t compare_not_equal_text_int64(const char* a, int64_t b);
int32_t compare_less_text_int64(const char* a, int64_t b);
int32_t compare_less_equal_text_int64(const char* a, int64_t b);
int32_t compare_greater_text_int64(const char* a, int64_t b);
int32_t compare_greater_equal_text_int64(const char* a, int64_t b);

// Strings and texts against a float: the float widened to double, the text read as a double.
int32_t compare_equal_float_string(float a, const RtString& b);
int32_t compare_not_equal_float_string(float a, const RtString& b);
int32_t compare_less_float_string(float a, const RtString& b);
int32_t compare_less_equal_float_string(float a, const RtString& b);
int32_t compare_greater_float_string(float a, const RtString& b);
int32_t compare_greater_equal_float_string(float a, const RtString& b);
int32_t compare_equal_string_float(const RtString& a, float b);
int32_t compare_not_equal_string_float(const RtString& a, float b);
int32_t compare_less_string_float(const RtString& a, float b);
int32_t compare_less_equal_string_float(const RtString& a, float b);
int32_t compare_greater_string_float(const RtString& a, float b);
int32_t compare_greater_equal_string_float(const RtString& a, float b);
int32_t compare_equal_float_text(float a, const char* b);
int32_t compare_not_equal_float_text(float a, const char* b);
int32_t compare_less_float_text(float a, const char* b);
int32_t compare_less_equal_float_text(float a, const char* b);
int32_t compare_greater_float_text(float a, const char* b);
int32_t compare_greater_equal_float_text(float a, const char* b);
int32_t compare_equal_text_float(const char* a, float b);
int32_t compare_not_equal_text_float(const char* a, float b);
int32_t compare_less_text_float(const char* a, float b);
int32_t compare_less_equal_text_float(const char* a, float b);
int32_t compare_greater_text_float(const char* a, float b);
int32_t compare_greater_equal_text_float(const char* a, float b);

// Strings and texts against a double: the text read as a double.
int32_t compare_equal_double_string(double a, const RtString& b);
int32_t compare_not_equal_double_string(double a, const RtString& b);
int32_t compare_less_double_string(double a, const RtString& b);
int32_t compare_less_equal_double_string(double a, const RtString& b);
int32_t compare_greater_double_string(double a, const RtString& b);
int32_t compare_greater_equal_double_string(double a, const RtString& b);
int32_t compare_equal_string_double(const RtString& a, double b);
int32_t compare_not_equal_string_double(const RtString& a, double b);
int32_t compare_less_string_double(const RtString& a, double b);
int32_t compare_less_equal_string_double(const RtString& a, double b);
int32_t compare_greater_string_double(const RtString& a, double b);
int32_t compare_greater_equal_string_double(const RtString& a, double b);
int32_t compare_equal_double_text(double a, const char* b);
int32_t compare_not_equal_double_text(double a, const char* b);
int32_t compare_less_double_text(double a, const char* b);
int32_t compare_less_equal_double_text(double a, const char* b);
int32_t compare_greater_double_text(double a, const char* b);
int32_t compare_greater_equal_double_text(double a, const char* b);
int32_t compare_equal_text_double(const char* a, double b);
int32_t compare_not_equal_text_double(const char* a, double b);
int32_t compare_less_text_double(const char* a, double b);
int32_t compare_less_equal_text_double(const char* a, double b);
int32_t compare_greater_text_double(const char* a, double b);
int32_t compare_greater_equal_text_double(const char* a, double b);

// Readers: leading blanks, an optional sign and decimal digits up to the first other byte;
// 0 without digits; values beyond the int range saturate at INT32_MIN / INT32_MAX.
int32_t string_to_int(const RtString& s);
int32_t string_to_int(const char* text);

// Three-way: -1 when the string's value is less than x, 1 when greater, 0 when equal (or
// unordered, for a NaN).
int32_t string_compare_double(const RtString& s, double x);
int32_t string_compare_int(const RtString& s, int32_t x);

// C++ operators for engine code: == and != by stored length and bytes, < by text order.
inline bool operator==(const RtString& a, const RtString& b) { return string_equals(a, b); }
inline bool operator==(const RtString& a, const char* b) { return string_equals_text(a, b); }
inline bool operator==(const char* a, const RtString& b) { return string_equals_text(b, a); }
inline bool operator!=(const RtString& a, const RtString& b) { return !string_equals(a, b); }
inline bool operator!=(const RtString& a, const char* b) { return !string_equals_text(a, b); }
inline bool operator!=(const char* a, const RtString& b) { return !string_equals_text(b, a); }
inline bool operator<(const RtString& a, const RtString& b) {
    return compare_less_string_string(a, b) != 0;
}
