// The string commands of the language that take one string apart or change its bytes.
#include "runtime/string_commands.h"

#include <charconv>
#include <cstring>
#include <memory>

#include "platform/ascii_case.h"
#include "runtime/engine_limits.h"
#include "runtime/number_convert.h"

namespace {

const char kHexUpper[] = "0123456789ABCDEF";
const char kHexLower[] = "0123456789abcdef";

// Compares over the stored length, so a zero byte in the set counts as a member; an empty set
// matches nothing.
bool in_set(uint8_t byte, const RtString& set) {
    for (int32_t i = 0; i < set.length; ++i) {
        if (static_cast<uint8_t>(set.text[i]) == byte) return true;
    }
    return false;
}

// The -1 leaves the treatment of other characters to the caller: url_decode_into drops the escape,
// while hex_pair_to_byte uses the character's own code.
int hex_digit_value(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Pads text into a field of |width| bytes: right-aligned for a positive width, left-aligned
// for a negative one, as the printf width rules do.
RtString pad_field(const char* text, int32_t n, int32_t width) {
    bool left = width < 0;
    // Widened before the sign change, because negating INT32_MIN does not fit in 32 bits.
    int64_t field = left ? -static_cast<int64_t>(width) : width;
    if (field > FORMAT_FIELD_WIDTH_MAX) field = FORMAT_FIELD_WIDTH_MAX;
    // The field never cuts the text: "12345" in width 3 keeps its five bytes, while "42" in width
    // 5 gets three blanks. The limit above therefore bounds only the padding.
    int32_t total = field > n ? static_cast<int32_t>(field) : n;
    RtString result;
    if (total == 0) return result;
    string_reserve(&result, static_cast<uint32_t>(total), false);
    int32_t pad = total - n;
    char* out = result.text;
    if (!left) {
        std::memset(out, ' ', static_cast<size_t>(pad));
        out += pad;
    }
    std::memcpy(out, text, static_cast<size_t>(n));
    if (left) std::memset(out + n, ' ', static_cast<size_t>(pad));
    result.text[total] = 0;
    result.length = total;
    return result;
}

}  // namespace

RtString string_substring(const RtString& s, int32_t start, int32_t count) {
    // The sum is formed in 64 bits, so a start of 3 with a count of INT32_MAX cannot overflow. For
    // "hello", start 3 and count 10 reach 13, past the length 5, so n becomes 2 and the result is
    // "lo". A negative count begins as the whole length and is clipped the same way.
    int64_t n = count < 0 ? s.length : count;
    if (static_cast<int64_t>(start) + n > s.length) n = static_cast<int64_t>(s.length) - start;
    RtString result;
    // This has to come before the copy: it rejects a negative start, which the clipping above lets
    // through, and a start at or past the end.
    if (n <= 0 || start >= s.length || start < 0) return result;
    string_reserve(&result, static_cast<uint32_t>(n + 1), true);
    std::memcpy(result.text, s.text + start, static_cast<size_t>(n));
    result.text[n] = 0;
    result.length = static_cast<int32_t>(n);
    return result;
}

RtString string_trim_right(const RtString& s, const RtString& set) {
    if (s.length == 0) return RtString();
    // i ends on the last byte to keep, or at -1 when the whole string is in the set. "ab  "
    // trimmed of blanks stops at i = 1, so i + 1 = 2 bytes are kept.
    int32_t i = s.length - 1;
    while (i >= 0 && in_set(static_cast<uint8_t>(s.text[i]), set)) --i;
    if (i < 0) return RtString();
    if (i < s.length - 1) return string_substring(s, 0, i + 1);
    return s;
}

RtString string_trim_left(const RtString& s, const RtString& set) {
    if (s.length == 0) return RtString();
    int32_t i = 0;
    while (i < s.length && in_set(static_cast<uint8_t>(s.text[i]), set)) ++i;
    if (i == s.length) return RtString();
    // The count of -1 asks string_substring for everything from i on.
    if (i > 0) return string_substring(s, i, -1);
    return s;
}

void string_trim_control(RtString* s) {
    // The unsigned cast matters: where char is signed, bytes 128..255 would be negative and be
    // dropped as control bytes. Each dropped byte becomes the new terminator, so text and length
    // agree after every step.
    while (s->length > 0 && static_cast<uint8_t>(s->text[s->length - 1]) <= 31) {
        s->text[s->length - 1] = 0;
        --s->length;
    }
}

void string_upper_in_place(RtString* s) {
    for (int32_t i = 0; i < s->length; ++i) s->text[i] = ascii_upper(s->text[i]);
}

void string_lower_in_place(RtString* s) {
    for (int32_t i = 0; i < s->length; ++i) s->text[i] = ascii_lower(s->text[i]);
}

RtString string_upper_copy(const RtString& s) {
    RtString copy(s);
    string_upper_in_place(&copy);
    return copy;
}

RtString string_lower_copy(const RtString& s) {
    RtString copy(s);
    string_lower_in_place(&copy);
    return copy;
}

// There is no length check here; an empty string gives 0 through its terminating zero byte, which
// the in-place commands must therefore preserve.
int32_t string_first_code(const RtString& s) { return static_cast<uint8_t>(s.text[0]); }

int32_t string_byte_at(const RtString& s, int32_t index) {
    if (index < 0 || index >= s.length) return 0;
    return static_cast<uint8_t>(s.text[index]);
}

RtString char_to_string(int32_t code) {
    RtString result;
    string_reserve(&result, 1, false);
    result.text[0] = static_cast<char>(code & 0xff);
    result.text[1] = 0;
    // The length is set by hand because code 0 makes a one-byte string that a scan for the
    // terminator would measure as empty. Only the low byte counts: 321 gives "A", as 65 does.
    result.length = 1;
    return result;
}

RtString int_to_hex_text(int32_t value) {
    RtString result;
    string_reserve(&result, 16, false);
    // Going through uint32_t first stops sign extension: -1 becomes 4294967295 and prints as eight
    // digits, not sixteen.
    int64_to_text(static_cast<int64_t>(static_cast<uint32_t>(value)), result.text, 16);
    string_sync_length(&result);
    return result;
}

RtString bytes_to_hex(const void* bytes, int32_t count, bool upper) {
    RtString result;
    if (count <= 0 || !bytes) return result;
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    const char* digits = upper ? kHexUpper : kHexLower;
    // Doubled as unsigned, since a count above 1073741823 would overflow int32_t; even INT32_MAX
    // gives 4294967294, which fits.
    uint32_t n = static_cast<uint32_t>(count) * 2u;
    string_reserve(&result, n, false);
    for (int32_t i = 0; i < count; ++i) {
        result.text[2 * i] = digits[in[i] >> 4];
        result.text[2 * i + 1] = digits[in[i] & 15];
    }
    result.text[n] = 0;
    result.length = static_cast<int32_t>(n);
    return result;
}

int32_t hex_pair_to_byte(uint8_t high, uint8_t low) {
    int h = hex_digit_value(high);
    int l = hex_digit_value(low);
    // The result can leave the byte range when a character is not a digit: '1' and 'f' give 31,
    // but 'G' and '0' give 71 * 16 + 0 = 1136.
    if (h < 0) h = static_cast<int8_t>(high);
    if (l < 0) l = static_cast<int8_t>(low);
    return h * 16 + l;
}

namespace {

// Both URL passes run twice, once to count and once to write, so the result is sized once
// instead of growing byte by byte.
int64_t url_encode_into(const RtString& s, char* out) {
    int64_t n = 0;
    auto put_hex = [&](uint8_t byte) {
        if (out) {
            out[n] = '%';
            out[n + 1] = kHexLower[byte >> 4];
            out[n + 2] = kHexLower[byte & 15];
        }
        n += 3;
    };
    for (int32_t i = 0; i < s.length; ++i) {
        uint8_t b = static_cast<uint8_t>(s.text[i]);
        bool plain = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
        if (plain) {
            if (out) out[n] = static_cast<char>(b);
            ++n;
        } else if (b < 128) {
            put_hex(b);
        } else {
            // Bytes from 128 up are taken as code points of the same value. 233 is not below 192,
            // so its lead is 0xc3, and 128 + (233 & 63) = 169 follows, giving "%c3%a9".
            put_hex(b < 192 ? 0xc2 : 0xc3);
            put_hex(static_cast<uint8_t>(128 + (b & 63)));
        }
    }
    return n;
}

int64_t url_decode_into(const RtString& s, char* out) {
    int64_t n = 0;
    int32_t i = 0;
    while (i < s.length) {
        uint8_t b = static_cast<uint8_t>(s.text[i]);
        if (b == '%') {
            // Each digit is read only when it lies inside the string, and the second only after a
            // valid first, so a '%' at the end gives -1 instead of a read past the value.
            int h = i + 1 < s.length ? hex_digit_value(static_cast<uint8_t>(s.text[i + 1])) : -1;
            int l = (h >= 0 && i + 2 < s.length)
                        ? hex_digit_value(static_cast<uint8_t>(s.text[i + 2]))
                        : -1;
            if (h >= 0 && l >= 0) {
                if (out) out[n] = static_cast<char>(h * 16 + l);
                ++n;
                i += 3;
            } else {
                // In "%zz" this skips "%z" and the second 'z' is then copied as plain text. After
                // a final '%' the index passes the length, which ends the loop.
                i += 2;  // the '%' and the byte after it are dropped
            }
        } else {
            if (out) out[n] = static_cast<char>(b == '+' ? ' ' : b);
            ++n;
            ++i;
        }
    }
    return n;
}

RtString sized_result(const RtString& s, int64_t (*pass)(const RtString&, char*)) {
    RtString result;
    int64_t n = pass(s, nullptr);
    if (n == 0) return result;
    // A count beyond the length limit ends the program in string_reserve, as growth does.
    string_reserve(&result, n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n), false);
    pass(s, result.text);
    result.text[n] = 0;
    result.length = static_cast<int32_t>(n);
    return result;
}

}  // namespace

RtString url_encode(const RtString& s) { return sized_result(s, url_encode_into); }

RtString url_decode(const RtString& s) {
    RtString result = sized_result(s, url_decode_into);
    // The folding must follow the unescaping, since only then do the bytes of a sequence stand
    // side by side: "%c3%a9" becomes two bytes here and then the single byte 233.
    utf8_to_8bit(&result);
    return result;
}

// The output never runs ahead of the input, so the folding is done in place.
void utf8_to_8bit(RtString* s) {
    uint8_t* p = reinterpret_cast<uint8_t*>(s->text);
    int32_t n = s->length;
    int32_t i = 0;
    int32_t w = 0;
    while (i < n) {
        uint8_t lead = p[i];
        int32_t after = n - i - 1;
        if (lead < 0x80) {
            p[w++] = lead;
            i += 1;
        } else if (lead >= 0xc0 && lead <= 0xdf) {
            if (after < 1) break;
            // Takes the low two bits of the lead and six of the next byte: 0xc3 0xa9 gives 192 +
            // 41 = 233. The second byte is not checked to be a continuation byte, so whatever
            // follows the lead is consumed.
            p[w++] = static_cast<uint8_t>(((lead & 3) << 6) + (p[i + 1] & 63));
            i += 2;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            if (after >= 2) {
                p[w++] = static_cast<uint8_t>(((p[i + 1] & 3) << 6) + (p[i + 2] & 63));
                i += 3;
            } else {
                // Only the lead of a cut-off sequence is skipped; a continuation byte left after
                // it is then dropped by the last branch.
                i += 1;
            }
        } else if (lead >= 0xf0 && lead <= 0xf7) {
            if (after >= 3) {
                // Four-byte forms give the low eight bits of the code point less 80.
                const int low = ((p[i + 2] & 3) << 6) + (p[i + 3] & 63);
                p[w++] = static_cast<uint8_t>((low - 80) & 0xff);
                i += 4;
            } else {
                i += 1;
            }
        } else {
            i += 1;  // a stray continuation byte or 0xf8..0xff
        }
    }
    // The shared empty buffer is left unwritten, as it does not belong to this string.
    if (s->text != string_empty_buffer) s->text[w] = 0;
    s->length = w;
}

RtString format_float(double width, double decimals, double value) {
    int32_t w = double_to_int32(width);
    int32_t d = double_to_int32(decimals);
    if (d < 0) d = 0;
    // Bounding d also bounds the allocation below, which grows by one byte per decimal.
    if (d > FORMAT_DECIMALS_MAX) d = FORMAT_DECIMALS_MAX;
    // The longest fixed text is a sign, 309 integer digits, the point and d decimals.
    size_t size = 320 + static_cast<size_t>(d);
    std::unique_ptr<char[]> digits(new char[size]);
    auto r = std::to_chars(digits.get(), digits.get() + size, value, std::chars_format::fixed, d);
    // Should the conversion fail, n is 0 and the result is a field of blanks, or an empty string
    // for width 0.
    int32_t n = r.ec == std::errc() ? static_cast<int32_t>(r.ptr - digits.get()) : 0;
    return pad_field(digits.get(), n, w);
}

RtString format_int(double width, double decimals, int32_t value) {
    (void)decimals;
    char digits[16];
    auto r = std::to_chars(digits, digits + sizeof digits, value);
    // The 16 bytes hold the longest value, "-2147483648", at 11 characters, so the conversion
    // result needs no check.
    return pad_field(digits, static_cast<int32_t>(r.ptr - digits), double_to_int32(width));
}

RtString format_int64(double width, double decimals, int64_t value) {
    (void)decimals;
    char digits[24];
    auto r = std::to_chars(digits, digits + sizeof digits, value);
    return pad_field(digits, static_cast<int32_t>(r.ptr - digits), double_to_int32(width));
}
