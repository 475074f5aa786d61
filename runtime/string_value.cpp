// The string value type: growth, assignment, appending, equality and the number/text and
// wide/byte conversions that every other part of the engine builds its texts with.
#include "runtime/string_value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/size_class.h"

char string_empty_buffer[1] = {0};

namespace {

[[noreturn]] void string_too_long() {
    std::fputs("string: value too long\n", stderr);
    std::abort();
}

uint32_t text_length(const char* text) {
    if (!text) return 0;
    size_t n = std::strlen(text);
    if (n > kMaxStringLength) string_too_long();
    return static_cast<uint32_t>(n);
}

// A buffer of capacity c lives in a block of its size class: growth that stays inside the class
// needs no new block, so appends cost amortised O(1) per byte while the capacity keeps the
// 16-byte rule.
uint32_t block_bytes(uint32_t capacity) {
    return static_cast<uint32_t>(storage_size_class(capacity));
}

// Blocks come from malloc so that a growing text can be moved by realloc, which for large blocks
// remaps pages instead of copying them. Running out of memory fails as the allocation operator
// does.
char* checked(void* block) {
    if (!block) throw std::bad_alloc();
    return static_cast<char*>(block);
}

char* allocate_buffer(uint32_t capacity) { return checked(std::malloc(block_bytes(capacity))); }

void free_buffer(char* text) {
    if (text != string_empty_buffer) std::free(text);
}

void release_buffer(RtString* s) {
    free_buffer(s->text);
    s->text = string_empty_buffer;
    s->capacity = 0;
    s->length = 0;
}

// Moves the fields of a freshly built string into s, releasing what s held before.
void install(RtString* s, RtString* built) {
    release_buffer(s);
    s->text = built->text;
    s->capacity = built->capacity;
    s->length = built->length;
    built->text = string_empty_buffer;
    built->capacity = 0;
    built->length = 0;
}

void build_from_bytes(RtString* s, const char* bytes, uint32_t n) {
    RtString built;
    if (n > 0) {
        string_reserve(&built, n, false);
        std::memcpy(built.text, bytes, n);
        built.text[n] = 0;
        built.length = static_cast<int32_t>(n);
    }
    install(s, &built);
}

bool is_blank(char c) { return c == ' ' || (c >= 9 && c <= 13); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Writes the wide text into s as one byte per character (characters above 255 have no byte and
// become '?'), after reserving room for the characters and the terminator.
void write_wide(RtString* s, const uint16_t* wide) {
    uint32_t count = 0;
    if (wide) {
        while (wide[count] != 0) {
            ++count;
            if (count > kMaxStringLength - 1) string_too_long();
        }
    }
    string_reserve(s, count + 1, false);
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t c = wide[i];
        s->text[i] = static_cast<char>(c < 256 ? c : '?');
    }
    s->text[count] = 0;
    s->length = static_cast<int32_t>(count);
}

uint16_t* wide_buffer = nullptr;  // grows, never shrinks; reachable until exit
uint32_t wide_buffer_size = 0;

}  // namespace

// ---- C++ value semantics -------------------------------------------------------------------

RtString::RtString(const char* plain) : RtString() { string_from_text(this, plain); }
RtString::RtString(const RtString& other) : RtString() { string_copy(this, other); }
RtString::RtString(RtString&& other) noexcept
    : text(other.text), capacity(other.capacity), length(other.length) {
    other.text = string_empty_buffer;
    other.capacity = 0;
    other.length = 0;
}
RtString& RtString::operator=(const RtString& other) { return string_assign(this, other); }
RtString& RtString::operator=(RtString&& other) noexcept {
    if (this != &other) {
        release_buffer(this);
        text = other.text;
        capacity = other.capacity;
        length = other.length;
        other.text = string_empty_buffer;
        other.capacity = 0;
        other.length = 0;
    }
    return *this;
}
RtString::~RtString() { string_destroy(this); }

// ---- Construction and destruction ----------------------------------------------------------

void string_init(RtString* s) { release_buffer(s); }

void string_from_text(RtString* s, const char* text) {
    build_from_bytes(s, text, text_length(text));
}

void string_copy(RtString* s, const RtString& other) {
    if (s == &other) return;
    build_from_bytes(s, other.text, static_cast<uint32_t>(other.length));
}

void string_from_int(RtString* s, int32_t value) {
    RtString built;
    string_reserve(&built, 15, false);
    int64_to_text(value, built.text, 10);
    string_sync_length(&built);
    install(s, &built);
}

void string_from_int64(RtString* s, int64_t value) {
    RtString built;
    string_reserve(&built, 63, false);
    int64_to_text(value, built.text, 10);
    string_sync_length(&built);
    install(s, &built);
}

void string_from_float(RtString* s, float value) {
    string_from_double(s, static_cast<double>(value));
}

void string_from_double(RtString* s, double value) {
    RtString built;
    string_reserve(&built, 63, false);
    double_to_text(value, built.text, static_cast<int>(built.capacity));
    string_sync_length(&built);
    install(s, &built);
}

void string_from_wide(RtString* s, const uint16_t* wide) {
    RtString built;
    write_wide(&built, wide);
    install(s, &built);
}

void string_destroy(RtString* s) { release_buffer(s); }

// ---- Capacity and direct writing -----------------------------------------------------------

void string_reserve(RtString* s, uint32_t n, bool keep) {
    if (n == 0) return;
    if (n > kMaxStringLength) string_too_long();
    if (s->capacity >= n + 1) return;
    const uint32_t c = string_grown_capacity(n);
    if (s->capacity > 0 && c <= block_bytes(s->capacity)) {
        // The block has the room already: the text stays where it is.
        if (!keep || s->length == 0) std::memset(s->text, 0, 4);
        s->capacity = c;
        return;
    }
    char* fresh;
    if (keep && s->length > 0) {
        fresh = checked(std::realloc(s->text, block_bytes(c)));  // text[length] is 0 already
    } else {
        fresh = allocate_buffer(c);
        std::memset(fresh, 0, 4);
        free_buffer(s->text);
    }
    s->text = fresh;
    s->capacity = c;
}

char* string_allocate(RtString* s, uint32_t capacity) {
    s->text = allocate_buffer(capacity);
    s->text[0] = 0;
    s->capacity = capacity;
    return s->text;
}

char* string_get_buffer(RtString* s, uint32_t n) {
    // Even a request for 0 bytes gets a writable buffer, never the shared empty text.
    string_reserve(s, n == 0 ? 1 : n, true);
    return s->text;
}

void string_sync_length(RtString* s) {
    int32_t n = 0;
    if (s->capacity > 0 && s->text[0] != 0) {
        while (static_cast<uint32_t>(n) < s->capacity && s->text[n] != 0) ++n;
        if (static_cast<uint32_t>(n) == s->capacity) {
            n = static_cast<int32_t>(s->capacity - 1);
            s->text[n] = 0;
        }
    }
    s->length = n;
}

int32_t string_text_length(const RtString& s) { return static_cast<int32_t>(std::strlen(s.text)); }

void string_as_assigned(RtString* s) {
    if (s->length == 0) {
        release_buffer(s);
        return;
    }
    const uint32_t c = string_grown_capacity(static_cast<uint32_t>(s->length));
    if (s->capacity == c) return;
    // A larger buffer than the capacity says is fine: growth then reallocates a little early.
    if (c > block_bytes(s->capacity)) s->text = checked(std::realloc(s->text, block_bytes(c)));
    s->capacity = c;
}

void string_truncate(RtString* s, int32_t n) {
    if (n >= 0 && n < s->length) {
        s->text[n] = 0;
        s->length = n;
    }
}

// ---- Assignment and appending --------------------------------------------------------------

RtString& string_assign(RtString* s, const RtString& other) {
    if (s->text == other.text) return *s;
    if (other.length == 0) {
        if (s->text != string_empty_buffer) s->text[0] = 0;
        s->length = 0;
        return *s;
    }
    string_reserve(s, static_cast<uint32_t>(other.length), false);
    std::memcpy(s->text, other.text, static_cast<size_t>(other.length) + 1);
    s->length = other.length;
    return *s;
}

void string_assign_text(RtString* s, const char* text) {
    uint32_t n = text_length(text);
    if (n == 0) {
        release_buffer(s);
        return;
    }
    // Exactly sized; the copy is taken before the old buffer goes, so text may point into it.
    char* fresh = allocate_buffer(n + 1);
    std::memcpy(fresh, text, n);
    fresh[n] = 0;
    release_buffer(s);
    s->text = fresh;
    s->capacity = n + 1;
    s->length = static_cast<int32_t>(n);
}

void string_assign_text_swap(RtString* s, const char* text) {
    RtString temp;
    string_from_text(&temp, text);
    RtString old;
    install(&old, s);
    install(s, &temp);
    // old (s's previous buffer) is released by its destructor.
}

// Into the live string: a buffer that is large enough is kept.
void string_assign_wide(RtString* s, const uint16_t* wide) { write_wide(s, wide); }

void string_append_char_growing(RtString* s, uint8_t byte) {
    uint32_t len = static_cast<uint32_t>(s->length);
    string_reserve(s, len + 1, true);
    s->text[len] = static_cast<char>(byte);
    s->text[len + 1] = 0;
    s->length = static_cast<int32_t>(len + 1);
}

RtString& string_append_text(RtString* s, const char* text) {
    uint32_t n = text_length(text);
    if (n == 0) return *s;
    uint32_t len = static_cast<uint32_t>(s->length);
    if (static_cast<uint64_t>(len) + n > kMaxStringLength) string_too_long();
    uintptr_t at = reinterpret_cast<uintptr_t>(text);
    uintptr_t own = reinterpret_cast<uintptr_t>(s->text);
    if (s->capacity > 0 && at >= own && at < own + s->capacity) {
        // The text lives in our own buffer, which may move: append a copy of it.
        RtString copy;
        build_from_bytes(&copy, text, n);
        string_reserve(s, len + n, true);
        std::memcpy(s->text + len, copy.text, n);
    } else {
        string_reserve(s, len + n, true);
        std::memcpy(s->text + len, text, n);
    }
    s->text[len + n] = 0;
    s->length = static_cast<int32_t>(len + n);
    return *s;
}

// ---- Comparison and conversion -------------------------------------------------------------

bool string_equals_text(const RtString& s, const char* text) {
    if (!text) text = "";
    size_t n = std::strlen(text);
    if (static_cast<size_t>(s.length) != n) return false;
    return n == 0 || std::memcmp(s.text, text, n) == 0;
}

int32_t string_compare_text(const RtString& s, const char* text) {
    int c = std::strcmp(s.text, text ? text : "");
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

double string_to_double(const RtString& s) { return text_to_double(s.text); }

int64_t string_to_int64(const RtString& s) { return text_to_int64(s.text); }

int64_t text_to_int64(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (is_blank(*p)) ++p;
    bool negative = false;
    if (*p == '+') {
        ++p;
    } else if (*p == '-') {
        negative = true;
        ++p;
    }
    uint64_t value = 0;  // unsigned so that overflow wraps instead of being undefined
    while (is_digit(*p)) {
        value = value * 10u + static_cast<uint64_t>(*p - '0');
        ++p;
    }
    if (negative) value = 0u - value;
    return static_cast<int64_t>(value);
}

// Reads what the classic C reader accepts -- blanks, a sign, digits with an optional fraction
// and exponent -- and nothing else (no hexadecimal, no inf/nan, no locale decimal comma). The
// accepted span goes to std::from_chars, which is locale-free and correctly rounded.
double text_to_double(const char* text) {
    if (!text) return 0.0;
    const char* p = text;
    while (is_blank(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    const char* start = p;
    const char* q = p;
    int64_t int_digits = 0;        // integer digits from the first nonzero one
    int64_t leading_zeros = 0;     // zeros after the point before the first nonzero digit
    bool any_digit = false;
    bool nonzero = false;
    while (is_digit(*q)) {
        any_digit = true;
        if (*q != '0') nonzero = true;
        if (nonzero) ++int_digits;
        ++q;
    }
    if (*q == '.') {
        ++q;
        while (is_digit(*q)) {
            any_digit = true;
            if (!nonzero) {
                if (*q == '0') {
                    ++leading_zeros;
                } else {
                    nonzero = true;
                }
            }
            ++q;
        }
    }
    if (!any_digit) return 0.0;
    int64_t exponent = 0;
    if (*q == 'e' || *q == 'E') {
        const char* e = q + 1;
        bool exp_negative = false;
        if (*e == '+' || *e == '-') {
            exp_negative = *e == '-';
            ++e;
        }
        if (is_digit(*e)) {
            while (is_digit(*e)) {
                if (exponent < 1000000000) exponent = exponent * 10 + (*e - '0');
                ++e;
            }
            if (exp_negative) exponent = -exponent;
            q = e;
        }
    }
    double value = 0.0;
    auto result = std::from_chars(start, q, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Decimal exponent of the leading digit decides between overflow and underflow.
        int64_t lead = int_digits > 0 ? int_digits - 1 + exponent : exponent - leading_zeros - 1;
        value = (nonzero && lead >= 0) ? HUGE_VAL : 0.0;
    } else if (result.ec != std::errc()) {
        value = 0.0;
    }
    return negative ? -value : value;
}

char* int64_to_text(int64_t value, char* buffer, int32_t base) {
    if (base < 2 || base > 36) base = 10;
    bool negative = base == 10 && value < 0;
    uint64_t magnitude = static_cast<uint64_t>(value);
    if (negative) magnitude = 0u - magnitude;
    char digits[64];
    int n = 0;
    do {
        uint64_t d = magnitude % static_cast<uint64_t>(base);
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + (d - 10));
        magnitude /= static_cast<uint64_t>(base);
    } while (magnitude != 0);
    char* out = buffer;
    if (negative) *out++ = '-';
    while (n > 0) *out++ = digits[--n];
    *out = 0;
    return buffer;
}

const uint16_t* string_to_wide(const RtString& s) {
    // Converted up to the first zero byte, one character per byte; the buffer grows to fit.
    uint32_t n = static_cast<uint32_t>(std::strlen(s.text));
    if (n + 1 > wide_buffer_size) {
        uint32_t size = n + 1 < 512 ? 512 : n + 1;
        delete[] wide_buffer;
        wide_buffer = new uint16_t[size];
        wide_buffer_size = size;
    }
    for (uint32_t i = 0; i < n; ++i) wide_buffer[i] = static_cast<uint8_t>(s.text[i]);
    wide_buffer[n] = 0;
    return wide_buffer;
}

// 10 significant digits. Decimal notation while the leading digit's decimal exponent lies in
// -1..9, exponent notation ("1.5e+20", "1e-07": at least two exponent digits) otherwise; the
// fraction loses its trailing zeros and a bare point is dropped.
int double_to_text(double value, char* buffer, int buffer_size) {
    if (!buffer || buffer_size <= 0) return 0;
    char out[40];
    int n = 0;
    if (value != value) {
        std::memcpy(out, "nan", 3);
        n = 3;
    } else if (value == HUGE_VAL || value == -HUGE_VAL) {
        if (value < 0) out[n++] = '-';
        std::memcpy(out + n, "inf", 3);
        n += 3;
    } else if (value == 0.0) {
        out[n++] = '0';
    } else {
        if (value < 0) {
            out[n++] = '-';
            value = -value;
        }
        char sci[32];
        auto r = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 9);
        // sci is "d.ddddddddde[+-]x..."
        char digits[10];
        digits[0] = sci[0];
        std::memcpy(digits + 1, sci + 2, 9);
        int exponent = 0;
        std::from_chars(sci + 13, r.ptr, exponent);  // from_chars accepts '-' but not '+'
        if (sci[12] == '-') exponent = -std::abs(exponent);
        int used = 10;
        while (used > 1 && digits[used - 1] == '0') --used;
        if (exponent < -1 || exponent > 9) {
            out[n++] = digits[0];
            if (used > 1) {
                out[n++] = '.';
                std::memcpy(out + n, digits + 1, static_cast<size_t>(used - 1));
                n += used - 1;
            }
            out[n++] = 'e';
            out[n++] = exponent < 0 ? '-' : '+';
            int magnitude = exponent < 0 ? -exponent : exponent;
            if (magnitude >= 100) out[n++] = static_cast<char>('0' + magnitude / 100);
            out[n++] = static_cast<char>('0' + magnitude / 10 % 10);
            out[n++] = static_cast<char>('0' + magnitude % 10);
        } else if (exponent == -1) {
            out[n++] = '0';
            out[n++] = '.';
            std::memcpy(out + n, digits, static_cast<size_t>(used));
            n += used;
        } else {
            int whole = exponent + 1;
            std::memcpy(out + n, digits, static_cast<size_t>(whole));
            n += whole;
            if (used > whole) {
                out[n++] = '.';
                std::memcpy(out + n, digits + whole, static_cast<size_t>(used - whole));
                n += used - whole;
            }
        }
    }
    if (n == 2 && out[0] == '.' && out[1] == '0') {
        out[0] = '0';
        n = 1;
    } else if (n > 0 && out[n - 1] == '.') {
        --n;
    }
    if (n > buffer_size - 1) n = buffer_size - 1;
    std::memcpy(buffer, out, static_cast<size_t>(n));
    buffer[n] = 0;
    return n;
}

RtString string_of_int(int32_t value) {
    RtString s;
    string_from_int(&s, value);
    return s;
}

RtString string_of_int64(int64_t value) {
    RtString s;
    string_from_int64(&s, value);
    return s;
}

RtString string_of_double(double value) {
    RtString s;
    string_from_double(&s, value);
    return s;
}
