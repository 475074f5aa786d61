// The language's one string value: a NUL-terminated byte buffer with its capacity and length.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "runtime/byte_order.h"
#include "runtime/engine_limits.h"
#include "runtime/relocatable.h"

// The one shared empty text that every string of capacity 0 points at; never freed or written.
extern char string_empty_buffer[1];

// RtString is a value: copying allocates (string_copy), assignment is string_assign and the
// destructor is string_destroy, so C++ code can pass and return it by value safely. The free
// functions below are the operations of the type; the constructor-style ones (string_init,
// string_from_*, string_copy) release whatever the target held first, so they are safe both on
// raw storage that was default-constructed and on a live string.
struct RtString {
    char* text;         // never null; text[length] == 0
    uint32_t capacity;  // bytes allocated; 0 exactly when text == string_empty_buffer
    int32_t length;     // bytes of the value, NUL not counted

    RtString() noexcept : text(string_empty_buffer), capacity(0), length(0) {}
    RtString(const char* plain);  // string_from_text
    RtString(const RtString& other);
    RtString(RtString&& other) noexcept;
    RtString& operator=(const RtString& other);
    RtString& operator=(RtString&& other) noexcept;
    ~RtString();
};

// A string owns a heap buffer or points at the shared empty text, never into itself, and
// nothing keeps its address: arrays of strings move by realloc.
template <>
struct Relocatable<RtString> : std::true_type {};

// Construction and destruction.
void string_init(RtString* s);
void string_from_text(RtString* s, const char* text);
void string_copy(RtString* s, const RtString& other);
void string_from_int(RtString* s, int32_t value);
void string_from_int64(RtString* s, int64_t value);
void string_from_float(RtString* s, float value);
void string_from_double(RtString* s, double value);
void string_from_wide(RtString* s, const uint16_t* wide);
void string_destroy(RtString* s);

// Capacity and direct writing.
void string_reserve(RtString* s, uint32_t n, bool keep);
// The capacity that growth gives for room for n bytes: ((n + 1) with its low four bits
// cleared) + 16.
inline uint32_t string_grown_capacity(uint32_t n) { return ((n + 1) & ~uint32_t{15}) + 16; }
// Gives s, which must be on the shared empty text, a buffer of exactly this capacity (at
// least 1) reading as empty, for results whose capacity the growth rules fix beforehand; the
// caller writes the value and sets the length.
char* string_allocate(RtString* s, uint32_t capacity);
char* string_get_buffer(RtString* s, uint32_t n);
void string_sync_length(RtString* s);
int32_t string_text_length(const RtString& s);
void string_truncate(RtString* s, int32_t n);
// Gives s the capacity that string_assign of its value onto a fresh string gives: the shared
// empty text when its value is empty, else the growth rule's capacity for its length. The buffer
// stays where it is large enough. For values moved where the rules copy them.
void string_as_assigned(RtString* s);

// Assignment and appending.
RtString& string_assign(RtString* s, const RtString& other);
void string_assign_text(RtString* s, const char* text);
void string_assign_text_swap(RtString* s, const char* text);
void string_assign_wide(RtString* s, const uint16_t* wide);
// One byte onto the end; inline while the capacity has room, since a program appends byte by
// byte in loops. The growth rule is string_reserve's.
void string_append_char_growing(RtString* s, uint8_t byte);
inline void string_append_char(RtString* s, uint8_t byte) {
    const uint32_t len = static_cast<uint32_t>(s->length);
    if (__builtin_expect(len + 2 <= s->capacity && len < kMaxStringLength, 1)) {
        s->text[len] = static_cast<char>(byte);
        s->text[len + 1] = 0;
        s->length = static_cast<int32_t>(len + 1);
        return;
    }
    string_append_char_growing(s, byte);
}
RtString& string_append_text(RtString* s, const char* text);

// Comparison and conversion.
namespace string_value_detail {

// Equal n bytes (0 to 32) at p and q: loads from each side's first bytes and last bytes, which
// overlap where n is not a whole number of loads.
inline bool short_bytes_equal(const uint8_t* p, const uint8_t* q, uint32_t n) {
    const auto differ = [p, q](uint32_t at) { return load_le64(p + at) ^ load_le64(q + at); };
    if (n > 16) return (differ(0) | differ(8) | differ(n - 16) | differ(n - 8)) == 0;
    if (n >= 8) return (differ(0) | differ(n - 8)) == 0;
    if (n >= 4) {
        return ((load_le32(p) ^ load_le32(q)) | (load_le32(p + n - 4) ^ load_le32(q + n - 4))) == 0;
    }
    if (n >= 2) {
        return ((load_le16(p) ^ load_le16(q)) | (load_le16(p + n - 2) ^ load_le16(q + n - 2))) == 0;
    }
    return n == 0 || p[0] == q[0];
}

}  // namespace string_value_detail

// Inline: the length test alone settles most unequal pairs. Values of up to 32 bytes (most of a
// program's names, keys and paths) are compared by a few loads rather than by memcmp, whose call
// into the C library costs more than they do.
inline bool string_equals(const RtString& a, const RtString& b) {
    if (a.length != b.length) return false;
    const uint32_t n = static_cast<uint32_t>(a.length);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(a.text);
    const uint8_t* q = reinterpret_cast<const uint8_t*>(b.text);
    return n <= 32 ? string_value_detail::short_bytes_equal(p, q, n) : std::memcmp(p, q, n) == 0;
}
bool string_equals_text(const RtString& s, const char* text);
int32_t string_compare_text(const RtString& s, const char* text);
double string_to_double(const RtString& s);
int64_t string_to_int64(const RtString& s);
int64_t text_to_int64(const char* text);
// The locale-free reader behind string_to_double: blanks, sign, digits, fraction, exponent;
// no hexadecimal, inf or nan forms; correctly rounded; overflow gives +-inf.
double text_to_double(const char* text);
char* int64_to_text(int64_t value, char* buffer, int32_t base);
// One wide character per byte up to the first zero byte, in one buffer shared by all callers
// (grown as needed): valid until the next call. Wide to byte is the same mapping; a character
// above 255 has no byte and becomes '?'.
const uint16_t* string_to_wide(const RtString& s);

// Number-to-text rule for floating point (10 significant digits, "1." -> "1", ".0" -> "0"),
// locale-free. Decimal notation while the rounded value's leading digit has a decimal exponent
// of -1..9, else "1.5e+20" / "1e-07" (at least two exponent digits); "inf", "-inf", "nan";
// -0 gives "0". Returns the number of bytes written (no NUL counted), cut to buffer_size - 1.
int double_to_text(double value, char* buffer, int buffer_size);

// Convenience: a new string from the number-to-text rules.
RtString string_of_int(int32_t value);
RtString string_of_int64(int64_t value);
RtString string_of_double(double value);
