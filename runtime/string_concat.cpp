// Concatenation and compound assignment: the result is built from the left operand's own
// constructor and the right operand is appended, so a number on the left usually leaves room
// for the right operand without a second allocation.
#include "runtime/string_concat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void from_kind(RtString* r, const RtString& a) { string_copy(r, a); }
void from_kind(RtString* r, const char* a) { string_from_text(r, a); }
void from_kind(RtString* r, int32_t a) { string_from_int(r, a); }
void from_kind(RtString* r, int64_t a) { string_from_int64(r, a); }
void from_kind(RtString* r, float a) { string_from_float(r, a); }
void from_kind(RtString* r, double a) { string_from_double(r, a); }

void append_kind(RtString* r, const RtString& b) { string_append(r, b); }
void append_kind(RtString* r, const char* b) { string_append_text(r, b); }
void append_kind(RtString* r, int32_t b) { string_append_int(r, b); }
void append_kind(RtString* r, int64_t b) { string_append_int64(r, b); }
void append_kind(RtString* r, float b) { string_append_float(r, b); }
void append_kind(RtString* r, double b) { string_append_double(r, b); }

template <typename A, typename B>
RtString join(A a, B b) {
    RtString result;
    from_kind(&result, a);
    append_kind(&result, b);
    return result;
}

}  // namespace

RtString& string_append(RtString* t, const RtString& s) {
    int32_t n = s.length;
    if (n == 0) return *t;
    int32_t old = t->length;
    if (static_cast<int64_t>(old) + n > INT32_MAX - 32) {
        std::fputs("string: value too long\n", stderr);
        std::abort();
    }
    string_reserve(t, static_cast<uint32_t>(old + n), true);
    // s is read only now: when s is t, its text may just have moved.
    std::memcpy(t->text + old, s.text, static_cast<size_t>(n));
    t->length = old + n;
    t->text[t->length] = 0;
    return *t;
}

RtString& string_append_int(RtString* t, int32_t value) {
    RtString temp;
    string_from_int(&temp, value);
    return string_append(t, temp);
}

RtString& string_append_int64(RtString* t, int64_t value) {
    RtString temp;
    string_from_int64(&temp, value);
    return string_append(t, temp);
}

RtString& string_append_float(RtString* t, float value) {
    RtString temp;
    string_from_float(&temp, value);
    return string_append(t, temp);
}

RtString& string_append_double(RtString* t, double value) {
    RtString temp;
    string_from_double(&temp, value);
    return string_append(t, temp);
}

RtString concat_string_string(const RtString& a, const RtString& b) {
    return join<const RtString&, const RtString&>(a, b);
}

RtString concat_string_text(const RtString& a, const char* b) {
    return join<const RtString&, const char*>(a, b);
}

RtString concat_text_string(const char* a, const RtString& b) {
    return join<const char*, const RtString&>(a, b);
}

RtString concat_text_text(const char* a, const char* b) {
    return join<const char*, const char*>(a, b);
}

RtString concat_string_int(const RtString& a, int32_t b) {
    return join<const RtString&, int32_t>(a, b);
}

RtString concat_text_int(const char* a, int32_t b) {
    return join<const char*, int32_t>(a, b);
}

RtString concat_string_int64(const RtString& a, int64_t b) {
    return join<const RtString&, int64_t>(a, b);
}

RtString concat_text_int64(const char* a, int64_t b) {
    return join<const char*, int64_t>(a, b);
}

RtString concat_string_float(const RtString& a, float b) {
    return join<const RtString&, float>(a, b);
}

RtString concat_text_float(const char* a, float b) {
    return join<const char*, float>(a, b);
}

RtString concat_string_double(const RtString& a, double b) {
    return join<const RtString&, double>(a, b);
}

RtString concat_text_double(const char* a, double b) {
    return join<const char*, double>(a, b);
}

RtString concat_int_string(int32_t a, const RtString& b) {
    return join<int32_t, const RtString&>(a, b);
}

RtString concat_int_text(int32_t a, const char* b) {
    return join<int32_t, const char*>(a, b);
}

RtString concat_int64_string(int64_t a, const RtString& b) {
    return join<int64_t, const RtString&>(a, b);
}

RtString concat_int64_text(int64_t a, const char* b) {
    return join<int64_t, const char*>(a, b);
}

RtString concat_float_string(float a, const RtString& b) {
    return join<float, const RtString&>(a, b);
}

RtString concat_float_text(float a, const char* b) {
    return join<float, const char*>(a, b);
}

RtString concat_double_string(double a, const RtString& b) {
    return join<double, const RtString&>(a, b);
}

RtString concat_double_text(double a, const char* b) {
    return join<double, const char*>(a, b);
}
