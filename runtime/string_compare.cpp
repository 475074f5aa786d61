// String comparisons: text order, equality by stored length, and text read as a number.
#include "runtime/string_compare.h"

#include <cstring>

namespace {

// The text of an operand (a null text reads as the empty one).
const char* text_of(const RtString& s) { return s.text; }
const char* text_of(const char* text) { return text ? text : ""; }

// A text read as a number of the other side's kind, and that side in the type compared.
int32_t read_as(const char* text, int32_t) { return string_to_int(text); }
int64_t read_as(const char* text, int64_t) { return text_to_int64(text); }
double read_as(const char* text, double) { return text_to_double(text); }
double read_as(const char* text, float) { return text_to_double(text); }
int32_t compared(int32_t x) { return x; }
int64_t compared(int64_t x) { return x; }
double compared(double x) { return x; }
double compared(float x) { return x; }

}  // namespace

int32_t text_equals_string(const char* a, const RtString& b) { return string_equals_text(b, a); }

int32_t string_to_int(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (*p == ' ' || (*p >= 9 && *p <= 13)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    int64_t value = 0;  // magnitude, held just past the int range once it overflows
    while (*p >= '0' && *p <= '9') {
        if (value <= int64_t{INT32_MAX} + 1) value = value * 10 + (*p - '0');
        ++p;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

int32_t string_to_int(const RtString& s) { return string_to_int(s.text); }

int32_t string_compare_double(const RtString& s, double x) {
    double v = text_to_double(s.text);
    if (v < x) return -1;
    if (v > x) return 1;
    return 0;
}

int32_t string_compare_int(const RtString& s, int32_t x) {
    int32_t v = string_to_int(s.text);
    if (v < x) return -1;
    if (v > x) return 1;
    return 0;
}

// Texts against texts in text order; numbers against texts with the text read as that number.
#define QX_COMPARE_TEXTS(word, op, left, Left, right, Right)   \
    int32_t compare_##word##_##left##_##right(Left a, Right b) { \
        return text_order(text_of(a), text_of(b)) op 0;          \
    }
#define QX_COMPARE_NUMBER_LEFT(word, op, left, Left, right, Right) \
    int32_t compare_##word##_##left##_##right(Left a, Right b) {     \
        return compared(a) op read_as(text_of(b), a);                \
    }
#define QX_COMPARE_NUMBER_RIGHT(word, op, left, Left, right, Right) \
    int32_t compare_##word##_##left##_##right(Left a, Right b) {      \
        return read_as(text_of(a), b) op compared(b);                 \
    }
#define QX_COMPARE_DEFINE_NUMBER(number, Number)                                                \
    QX_COMPARE_RELATIONS(QX_COMPARE_NUMBER_LEFT, number, Number, string, const RtString&)        \
    QX_COMPARE_RELATIONS(QX_COMPARE_NUMBER_RIGHT, string, const RtString&, number, Number)       \
    QX_COMPARE_RELATIONS(QX_COMPARE_NUMBER_LEFT, number, Number, text, const char*)              \
    QX_COMPARE_RELATIONS(QX_COMPARE_NUMBER_RIGHT, text, const char*, number, Number)

QX_COMPARE_ORDER_RELATIONS(QX_COMPARE_TEXTS, string, const RtString&, text, const char*)
QX_COMPARE_ORDER_RELATIONS(QX_COMPARE_TEXTS, text, const char*, string, const RtString&)
QX_COMPARE_RELATIONS(QX_COMPARE_TEXTS, text, const char*, text, const char*)
QX_COMPARE_NUMBER_KINDS(QX_COMPARE_DEFINE_NUMBER)
