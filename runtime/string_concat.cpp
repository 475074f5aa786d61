// Concatenation and compound assignment. A concatenation's capacity follows from its operands'
// lengths alone (the left operand's constructor, then growth when the right one does not fit),
// so the result is sized once and both operands are written straight into it; a number's text
// is written on the stack, never into a string of its own.
#include "runtime/string_concat.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Room that the number constructors reserve: 15 bytes for an int, 63 for the other kinds.
constexpr uint32_t kIntRoom = 15;
constexpr uint32_t kWideRoom = 63;

[[noreturn]] void too_long() {
    std::fputs("string: value too long\n", stderr);
    std::abort();
}

// One operand as bytes, with the capacity that its own constructor gives a result built from it.
struct Operand {
    const char* bytes;
    uint32_t length;
    uint32_t lead;
    char digits[kWideRoom + 17];  // a number's text: the constructor's whole buffer

    explicit Operand(const RtString& s)
        : bytes(s.text),
          length(static_cast<uint32_t>(s.length)),
          lead(s.length > 0 ? string_grown_capacity(length) : 0) {}
    explicit Operand(const char* text) : bytes(text ? text : "") {
        const size_t n = std::strlen(bytes);
        if (n > INT32_MAX - 32) too_long();
        length = static_cast<uint32_t>(n);
        lead = length > 0 ? string_grown_capacity(length) : 0;
    }
    explicit Operand(int32_t value) : bytes(digits), lead(string_grown_capacity(kIntRoom)) {
        length = static_cast<uint32_t>(std::to_chars(digits, digits + sizeof digits, value).ptr -
                                       digits);
    }
    explicit Operand(int64_t value) : bytes(digits), lead(string_grown_capacity(kWideRoom)) {
        length = static_cast<uint32_t>(std::to_chars(digits, digits + sizeof digits, value).ptr -
                                       digits);
    }
    explicit Operand(double value) : bytes(digits), lead(string_grown_capacity(kWideRoom)) {
        length = static_cast<uint32_t>(double_to_text(value, digits, int(lead)));
    }
    // A float joins as its value widened to double.
    explicit Operand(float value) : Operand(static_cast<double>(value)) {}
};

// Lengths stay clear of the top of the 32-bit range, as the string type's own growth requires.
void check_total(uint64_t total) {
    if (total > INT32_MAX - 32) too_long();
}

template <typename A, typename B>
RtString join(A left, B right) {
    const Operand a(left);
    const Operand b(right);
    const uint64_t total = uint64_t{a.length} + b.length;
    check_total(total);
    uint32_t capacity = a.lead;
    if (b.length > 0 && capacity < total + 1) {
        capacity = string_grown_capacity(static_cast<uint32_t>(total));
    }
    RtString result;
    if (capacity == 0) return result;
    char* text = string_allocate(&result, capacity);
    std::memcpy(text, a.bytes, a.length);
    std::memcpy(text + a.length, b.bytes, b.length);
    text[total] = 0;
    result.length = static_cast<int32_t>(total);
    return result;
}

// Appends a number's text, as appending the string its constructor makes would.
template <typename N>
RtString& append_number(RtString* t, N value) {
    const Operand b(value);
    const uint32_t old = static_cast<uint32_t>(t->length);
    check_total(uint64_t{old} + b.length);
    string_reserve(t, old + b.length, true);
    std::memcpy(t->text + old, b.bytes, b.length);
    t->length = static_cast<int32_t>(old + b.length);
    t->text[t->length] = 0;
    return *t;
}

}  // namespace

RtString& string_append(RtString* t, const RtString& s) {
    int32_t n = s.length;
    if (n == 0) return *t;
    int32_t old = t->length;
    check_total(uint64_t(old) + uint64_t(n));
    string_reserve(t, static_cast<uint32_t>(old + n), true);
    // s is read only now: when s is t, its text may just have moved.
    std::memcpy(t->text + old, s.text, static_cast<size_t>(n));
    t->length = old + n;
    t->text[t->length] = 0;
    return *t;
}

RtString& string_append_int(RtString* t, int32_t value) { return append_number(t, value); }

RtString& string_append_int64(RtString* t, int64_t value) { return append_number(t, value); }

RtString& string_append_float(RtString* t, float value) { return append_number(t, value); }

RtString& string_append_double(RtString* t, double value) { return append_number(t, value); }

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
