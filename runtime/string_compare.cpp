// String comparisons: text order, equality by stored length, and text read as a number.
#include "runtime/string_compare.h"

#include <cstring>

namespace {

const char* text_or_empty(const char* text) { return text ? text : ""; }

// Sign of strcmp: bytes compared as unsigned values.
int text_order(const char* a, const char* b) { return std::strcmp(a, b); }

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

int32_t compare_not_equal_string_text(const RtString& a, const char* b) {
    return text_order(a.text, text_or_empty(b)) != 0;
}

int32_t compare_less_string_text(const RtString& a, const char* b) {
    return text_order(a.text, text_or_empty(b)) < 0;
}

int32_t compare_less_equal_string_text(const RtString& a, const char* b) {
    return text_order(a.text, text_or_empty(b)) <= 0;
}

int32_t compare_greater_string_text(const RtString& a, const char* b) {
    return text_order(a.text, text_or_empty(b)) > 0;
}

int32_t compare_greater_equal_string_text(const RtString& a, const char* b) {
    return text_order(a.text, text_or_empty(b)) >= 0;
}

int32_t compare_not_equal_text_string(const char* a, const RtString& b) {
    return text_order(text_or_empty(a), b.text) != 0;
}

int32_t compare_less_text_string(const char* a, const RtString& b) {
    return text_order(text_or_empty(a), b.text) < 0;
}

int32_t compare_less_equal_text_string(const char* a, const RtString& b) {
    return text_order(text_or_empty(a), b.text) <= 0;
}

int32_t compare_greater_text_string(const char* a, const RtString& b) {
    return text_order(text_or_empty(a), b.text) > 0;
}

int32_t compare_greater_equal_text_string(const char* a, const RtString& b) {
    return text_order(text_or_empty(a), b.text) >= 0;
}

int32_t compare_equal_text_text(const char* a, const char* b) {
    return text_order(text_or_empty(a), text_or_empty(b)) == 0;
}

int32_t compare_not_equal_text_text(const char* a, const char* b) {
    return text_order(text_or_empty(a), text_or_empty(b)) != 0;
}

int32_t compare_less_text_text(const char* a, const char* b) {
    return text_order(text_or_empty(a), text_or_empty(b)) < 0;
}

int32_t compare_less_equal_text_text(const char* a, const char* b) {
    return text_order(text_or_empty(a), text_or_empty(b)) <= 0;
}

int32_t compare_greater_text_text(const char* a, const char* b) {
    return text_order(text_or_empty(a), text_or_empty(b)) > 0;
}

int32_t compare_greater_equal_text_text(const char* a, const char* b) {
    return text_order(text_or_empty(a), text_or_empty(b)) >= 0;
}

int32_t compare_equal_int_string(int32_t a, const RtString& b) {
    return a == string_to_int(b.text);
}

int32_t compare_not_equal_int_string(int32_t a, const RtString& b) {
    return a != string_to_int(b.text);
}

int32_t compare_less_int_string(int32_t a, const RtString& b) {
    return a < string_to_int(b.text);
}

int32_t compare_less_equal_int_string(int32_t a, const RtString& b) {
    return a <= string_to_int(b.text);
}

int32_t compare_greater_int_string(int32_t a, const RtString& b) {
    return a > string_to_int(b.text);
}

int32_t compare_greater_equal_int_string(int32_t a, const RtString& b) {
    return a >= string_to_int(b.text);
}

int32_t compare_equal_string_int(const RtString& a, int32_t b) {
    return string_to_int(a.text) == b;
}

int32_t compare_not_equal_string_int(const RtString& a, int32_t b) {
    return string_to_int(a.text) != b;
}

int32_t compare_less_string_int(const RtString& a, int32_t b) {
    return string_to_int(a.text) < b;
}

int32_t compare_less_equal_string_int(const RtString& a, int32_t b) {
    return string_to_int(a.text) <= b;
}

int32_t compare_greater_string_int(const RtString& a, int32_t b) {
    return string_to_int(a.text) > b;
}

int32_t compare_greater_equal_string_int(const RtString& a, int32_t b) {
    return string_to_int(a.text) >= b;
}

int32_t compare_equal_int_text(int32_t a, const char* b) {
    return a == string_to_int(text_or_empty(b));
}

int32_t compare_not_equal_int_text(int32_t a, const char* b) {
    return a != string_to_int(text_or_empty(b));
}

int32_t compare_less_int_text(int32_t a, const char* b) {
    return a < string_to_int(text_or_empty(b));
}

int32_t compare_less_equal_int_text(int32_t a, const char* b) {
    return a <= string_to_int(text_or_empty(b));
}

int32_t compare_greater_int_text(int32_t a, const char* b) {
    return a > string_to_int(text_or_empty(b));
}

int32_t compare_greater_equal_int_text(int32_t a, const char* b) {
    return a >= string_to_int(text_or_empty(b));
}

int32_t compare_equal_text_int(const char* a, int32_t b) {
    return string_to_int(text_or_empty(a)) == b;
}

int32_t compare_not_equal_text_int(const char* a, int32_t b) {
    return string_to_int(text_or_empty(a)) != b;
}

int32_t compare_less_text_int(const char* a, int32_t b) {
    return string_to_int(text_or_empty(a)) < b;
}

int32_t compare_less_equal_text_int(const char* a, int32_t b) {
    return string_to_int(text_or_empty(a)) <= b;
}

int32_t compare_greater_text_int(const char* a, int32_t b) {
    return string_to_int(text_or_empty(a)) > b;
}

int32_t compare_greater_equal_text_int(const char* a, int32_t b) {
    return string_to_int(text_or_empty(a)) >= b;
}

int32_t compare_equal_int64_string(int64_t a, const RtString& b) {
    return a == text_to_int64(b.text);
}

int32_t compare_not_equal_int64_string(int64_t a, const RtString& b) {
    return a != text_to_int64(b.text);
}

int32_t compare_less_int64_string(int64_t a, const RtString& b) {
    return a < text_to_int64(b.text);
}

int32_t compare_less_equal_int64_string(int64_t a, const RtString& b) {
    return a <= text_to_int64(b.text);
}

int32_t compare_greater_int64_string(int64_t a, const RtString& b) {
    return a > text_to_int64(b.text);
}

int32_t compare_greater_equal_int64_string(int64_t a, const RtString& b) {
    return a >= text_to_int64(b.text);
}

int32_t compare_equal_string_int64(const RtString& a, int64_t b) {
    return text_to_int64(a.text) == b;
}

int32_t compare_not_equal_string_int64(const RtString& a, int64_t b) {
    return text_to_int64(a.text) != b;
}

int32_t compare_less_string_int64(const RtString& a, int64_t b) {
    return text_to_int64(a.text) < b;
}

int32_t compare_less_equal_string_int64(const RtString& a, int64_t b) {
    return text_to_int64(a.text) <= b;
}

int32_t compare_greater_string_int64(const RtString& a, int64_t b) {
    return text_to_int64(a.text) > b;
}

int32_t compare_greater_equal_string_int64(const RtString& a, int64_t b) {
    return text_to_int64(a.text) >= b;
}

int32_t compare_equal_int64_text(int64_t a, const char* b) {
    return a == text_to_int64(text_or_empty(b));
}

int32_t compare_not_equal_int64_text(int64_t a, const char* b) {
    return a != text_to_int64(text_or_empty(b));
}

int32_t compare_less_int64_text(int64_t a, const char* b) {
    return a < text_to_int64(text_or_empty(b));
}

int32_t compare_less_equal_int64_text(int64_t a, const char* b) {
    return a <= text_to_int64(text_or_empty(b));
}

int32_t compare_greater_int64_text(int64_t a, const char* b) {
    return a > text_to_int64(text_or_empty(b));
}

int32_t compare_greater_equal_int64_text(int64_t a, const char* b) {
    return a >= text_to_int64(text_or_empty(b));
}

int32_t compare_equal_text_int64(const char* a, int64_t b) {
    return text_to_int64(text_or_empty(a)) == b;
}

int32_t compare_not_equal_text_int64(const char* a, int64_t b) {
    return text_to_int64(text_or_empty(a)) != b;
}

int32_t compare_less_text_int64(const char* a, int64_t b) {
    return text_to_int64(text_or_empty(a)) < b;
}

int32_t compare_less_equal_text_int64(const char* a, int64_t b) {
    return text_to_int64(text_or_empty(a)) <= b;
}

int32_t compare_greater_text_int64(const char* a, int64_t b) {
    return text_to_int64(text_or_empty(a)) > b;
}

int32_t compare_greater_equal_text_int64(const char* a, int64_t b) {
    return text_to_int64(text_or_empty(a)) >= b;
}

int32_t compare_equal_float_string(float a, const RtString& b) {
    return static_cast<double>(a) == text_to_double(b.text);
}

int32_t compare_not_equal_float_string(float a, const RtString& b) {
    return static_cast<double>(a) != text_to_double(b.text);
}

int32_t compare_less_float_string(float a, const RtString& b) {
    return static_cast<double>(a) < text_to_double(b.text);
}

int32_t compare_less_equal_float_string(float a, const RtString& b) {
    return static_cast<double>(a) <= text_to_double(b.text);
}

int32_t compare_greater_float_string(float a, const RtString& b) {
    return static_cast<double>(a) > text_to_double(b.text);
}

int32_t compare_greater_equal_float_string(float a, const RtString& b) {
    return static_cast<double>(a) >= text_to_double(b.text);
}

int32_t compare_equal_string_float(const RtString& a, float b) {
    return text_to_double(a.text) == static_cast<double>(b);
}

int32_t compare_not_equal_string_float(const RtString& a, float b) {
    return text_to_double(a.text) != static_cast<double>(b);
}

int32_t compare_less_string_float(const RtString& a, float b) {
    return text_to_double(a.text) < static_cast<double>(b);
}

int32_t compare_less_equal_string_float(const RtString& a, float b) {
    return text_to_double(a.text) <= static_cast<double>(b);
}

int32_t compare_greater_string_float(const RtString& a, float b) {
    return text_to_double(a.text) > static_cast<double>(b);
}

int32_t compare_greater_equal_string_float(const RtString& a, float b) {
    return text_to_double(a.text) >= static_cast<double>(b);
}

int32_t compare_equal_float_text(float a, const char* b) {
    return static_cast<double>(a) == text_to_double(text_or_empty(b));
}

int32_t compare_not_equal_float_text(float a, const char* b) {
    return static_cast<double>(a) != text_to_double(text_or_empty(b));
}

int32_t compare_less_float_text(float a, const char* b) {
    return static_cast<double>(a) < text_to_double(text_or_empty(b));
}

int32_t compare_less_equal_float_text(float a, const char* b) {
    return static_cast<double>(a) <= text_to_double(text_or_empty(b));
}

int32_t compare_greater_float_text(float a, const char* b) {
    return static_cast<double>(a) > text_to_double(text_or_empty(b));
}

int32_t compare_greater_equal_float_text(float a, const char* b) {
    return static_cast<double>(a) >= text_to_double(text_or_empty(b));
}

int32_t compare_equal_text_float(const char* a, float b) {
    return text_to_double(text_or_empty(a)) == static_cast<double>(b);
}

int32_t compare_not_equal_text_float(const char* a, float b) {
    return text_to_double(text_or_empty(a)) != static_cast<double>(b);
}

int32_t compare_less_text_float(const char* a, float b) {
    return text_to_double(text_or_empty(a)) < static_cast<double>(b);
}

int32_t compare_less_equal_text_float(const char* a, float b) {
    return text_to_double(text_or_empty(a)) <= static_cast<double>(b);
}

int32_t compare_greater_text_float(const char* a, float b) {
    return text_to_double(text_or_empty(a)) > static_cast<double>(b);
}

int32_t compare_greater_equal_text_float(const char* a, float b) {
    return text_to_double(text_or_empty(a)) >= static_cast<double>(b);
}

int32_t compare_equal_double_string(double a, const RtString& b) {
    return a == text_to_double(b.text);
}

int32_t compare_not_equal_double_string(double a, const RtString& b) {
    return a != text_to_double(b.text);
}

int32_t compare_less_double_string(double a, const RtString& b) {
    return a < text_to_double(b.text);
}

int32_t compare_less_equal_double_string(double a, const RtString& b) {
    return a <= text_to_double(b.text);
}

int32_t compare_greater_double_string(double a, const RtString& b) {
    return a > text_to_double(b.text);
}

int32_t compare_greater_equal_double_string(double a, const RtString& b) {
    return a >= text_to_double(b.text);
}

int32_t compare_equal_string_double(const RtString& a, double b) {
    return text_to_double(a.text) == b;
}

int32_t compare_not_equal_string_double(const RtString& a, double b) {
    return text_to_double(a.text) != b;
}

int32_t compare_less_string_double(const RtString& a, double b) {
    return text_to_double(a.text) < b;
}

int32_t compare_less_equal_string_double(const RtString& a, double b) {
    return text_to_double(a.text) <= b;
}

int32_t compare_greater_string_double(const RtString& a, double b) {
    return text_to_double(a.text) > b;
}

int32_t compare_greater_equal_string_double(const RtString& a, double b) {
    return text_to_double(a.text) >= b;
}

int32_t compare_equal_double_text(double a, const char* b) {
    return a == text_to_double(text_or_empty(b));
}

int32_t compare_not_equal_double_text(double a, const char* b) {
    return a != text_to_double(text_or_empty(b));
}

int32_t compare_less_double_text(double a, const char* b) {
    return a < text_to_double(text_or_empty(b));
}

int32_t compare_less_equal_double_text(double a, const char* b) {
    return a <= text_to_double(text_or_empty(b));
}

int32_t compare_greater_double_text(double a, const char* b) {
    return a > text_to_double(text_or_empty(b));
}

int32_t compare_greater_equal_double_text(double a, const char* b) {
    return a >= text_to_double(text_or_empty(b));
}

int32_t compare_equal_text_double(const char* a, double b) {
    return text_to_double(text_or_empty(a)) == b;
}

int32_t compare_not_equal_text_double(const char* a, double b) {
    return text_to_double(text_or_empty(a)) != b;
}

int32_t compare_less_text_double(const char* a, double b) {
    return text_to_double(text_or_empty(a)) < b;
}

int32_t compare_less_equal_text_double(const char* a, double b) {
    return text_to_double(text_or_empty(a)) <= b;
}

int32_t compare_greater_text_double(const char* a, double b) {
    return text_to_double(text_or_empty(a)) > b;
}

int32_t compare_greater_equal_text_double(const char* a, double b) {
    return text_to_double(text_or_empty(a)) >= b;
}
