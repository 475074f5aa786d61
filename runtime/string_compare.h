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

// The one text order: the sign of strcmp, bytes compared as unsigned values.
inline int text_order(const char* a, const char* b) { return std::strcmp(a, b); }

// The operators, stamped from one table. Each is compare_ + its word + _ + the left kind + _ +
// the right kind (compare_less_equal_string_text is string <= text), taking the operands in the
// order of the expression. QX_COMPARE_RELATIONS gives the word and the relation of each operator;
// the texts against texts have no equal word where a string stands on a side (the equality tests
// above serve there).
#define QX_COMPARE_ORDER_RELATIONS(X, ...)                                       \
    X(not_equal, !=, __VA_ARGS__)                                                \
    X(less, <, __VA_ARGS__)                                                      \
    X(less_equal, <=, __VA_ARGS__)                                               \
    X(greater, >, __VA_ARGS__)                                                   \
    X(greater_equal, >=, __VA_ARGS__)
#define QX_COMPARE_RELATIONS(X, ...) \
    X(equal, ==, __VA_ARGS__) QX_COMPARE_ORDER_RELATIONS(X, __VA_ARGS__)

// The kinds of operand: the word in the names and the parameter type. A text is read as a number
// of the other side's kind (the int by string_to_int, the int64 by text_to_int64, float and
// double by text_to_double), and float and double compare as doubles.
#define QX_COMPARE_NUMBER_KINDS(X) X(int, int32_t) X(int64, int64_t) X(float, float) X(double, double)

#define QX_COMPARE_DECLARE(word, op, left, Left, right, Right) \
    int32_t compare_##word##_##left##_##right(Left a, Right b);
#define QX_COMPARE_DECLARE_NUMBER(number, Number)                                             \
    QX_COMPARE_RELATIONS(QX_COMPARE_DECLARE, number, Number, string, const RtString&)          \
    QX_COMPARE_RELATIONS(QX_COMPARE_DECLARE, string, const RtString&, number, Number)          \
    QX_COMPARE_RELATIONS(QX_COMPARE_DECLARE, number, Number, text, const char*)                \
    QX_COMPARE_RELATIONS(QX_COMPARE_DECLARE, text, const char*, number, Number)

// String against string, inline: for the short texts of a program the call costs more than the
// comparison.
#define QX_COMPARE_STRING_STRING(word, op, unused)                                        \
    inline int32_t compare_##word##_string_string(const RtString& a, const RtString& b) { \
        return text_order(a.text, b.text) op 0;                                           \
    }
QX_COMPARE_ORDER_RELATIONS(QX_COMPARE_STRING_STRING, 0)
QX_COMPARE_ORDER_RELATIONS(QX_COMPARE_DECLARE, string, const RtString&, text, const char*)
QX_COMPARE_ORDER_RELATIONS(QX_COMPARE_DECLARE, text, const char*, string, const RtString&)
QX_COMPARE_RELATIONS(QX_COMPARE_DECLARE, text, const char*, text, const char*)
QX_COMPARE_NUMBER_KINDS(QX_COMPARE_DECLARE_NUMBER)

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
