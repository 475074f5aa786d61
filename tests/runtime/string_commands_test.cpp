// The string commands, with their out-of-range positions and malformed input.
#include "runtime/string_commands.h"
#include "tests/support/byte_strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using qx_test::bytes_of;

TEST(StringCommands, SubstringClipsAndNeverFails) {
    // A negative count means the rest of the string, and a start outside the string gives an empty
    // result. In {4, INT32_MAX} the sum of start and count would overflow an int32, yet the result
    // must be the one byte left, 5 - 4 = 1.
    RtString hello("hello");
    struct Case {
        int32_t start;
        int32_t count;
        const char* text;
    };
    const Case cases[] = {
        {1, 3, "ell"}, {1, -1, "ello"}, {3, 10, "lo"},  {5, 1, ""},    {-1, 2, ""},
        {0, 0, ""},    {0, -7, "hello"}, {4, INT32_MAX, "o"}, {INT32_MAX, 1, ""},
        {INT32_MIN, 3, ""}, {2, INT32_MIN, "llo"},
    };
    for (const Case& c : cases) {
        RtString r = string_substring(hello, c.start, c.count);
        EXPECT_EQ(bytes_of(r), c.text) << c.start << "," << c.count;
        if (r.length == 0) {
            // The pointer is compared, not the text: an empty result has to use the shared empty
            // buffer.
            EXPECT_EQ(r.text, string_empty_buffer);
        }
    }
    // The explicit length 4 is needed because a std::string built from the bare literal would stop
    // at the zero byte.
    RtString with_nul = qx_test::string_of_bytes(std::string("a\0bc", 4));
    EXPECT_EQ(bytes_of(string_substring(with_nul, 0, 3)), std::string("a\0b", 3));
    EXPECT_EQ(bytes_of(string_substring(RtString(), 0, -1)), "");
}

TEST(StringCommands, Trimming) {
    EXPECT_EQ(bytes_of(string_trim_right(RtString("ab  "), RtString(" "))), "ab");
    EXPECT_EQ(bytes_of(string_trim_left(RtString("xxabx"), RtString("x"))), "abx");
    EXPECT_EQ(bytes_of(string_trim_right(RtString("xxabx"), RtString("x"))), "xxab");
    EXPECT_EQ(bytes_of(string_trim_left(RtString("aaa"), RtString("a"))), "");
    EXPECT_EQ(bytes_of(string_trim_right(RtString("aaa"), RtString("a"))), "");
    EXPECT_EQ(bytes_of(string_trim_left(RtString(" a "), RtString())), " a ");
    EXPECT_EQ(bytes_of(string_trim_right(RtString(), RtString(" "))), "");
    // The second operand is a set of bytes, not a sequence: "\t \t" goes completely although it
    // does not repeat " \t".
    EXPECT_EQ(bytes_of(string_trim_left(RtString("\t \tz"), RtString(" \t"))), "z");
    // The set is taken by its stored length, so it may hold a zero byte.
    RtString nul_set = qx_test::string_of_bytes(std::string("\0", 1));
    EXPECT_EQ(bytes_of(string_trim_right(qx_test::string_of_bytes(std::string("ab\0\0", 4)), nul_set)), "ab");

    RtString line("abc\r\n");
    string_trim_control(&line);
    EXPECT_EQ(bytes_of(line), "abc");
    // Trimming works in place, so the terminator has to move along with the length.
    EXPECT_EQ(line.text[3], 0);
    RtString controls = qx_test::string_of_bytes(std::string("\x01\x1f", 2));
    string_trim_control(&controls);
    EXPECT_EQ(controls.length, 0);
    // As a signed char 0xe9 is negative, so a plain signed test for values below 32 would wrongly
    // trim it as a control character.
    RtString high("a\xe9");
    string_trim_control(&high);
    EXPECT_EQ(bytes_of(high), "a\xe9");
    RtString empty;
    string_trim_control(&empty);
    EXPECT_EQ(empty.text, string_empty_buffer);
}

TEST(StringCommands, CaseChangesOnlyAsciiLetters) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    RtString s = qx_test::string_of_bytes(all);
    RtString upper = string_upper_copy(s);
    RtString lower = string_lower_copy(s);
    for (int b = 1; b < 256; ++b) {
        // Upper and lower case ASCII letters lie 32 apart. Bytes from 0x80 up must come back
        // unchanged, whatever letters a code page puts there.
        char want_upper = (b >= 'a' && b <= 'z') ? char(b - 32) : char(b);
        char want_lower = (b >= 'A' && b <= 'Z') ? char(b + 32) : char(b);
        EXPECT_EQ(upper.text[b - 1], want_upper) << b;
        EXPECT_EQ(lower.text[b - 1], want_lower) << b;
    }
    EXPECT_EQ(bytes_of(s), all);  // the copies leave their operand alone

    // The c after the zero byte has to change too, so the conversion runs over the stored length
    // and does not stop at a terminator.
    RtString in_place = qx_test::string_of_bytes(std::string("aB\0c\xe9", 5));
    string_upper_in_place(&in_place);
    EXPECT_EQ(bytes_of(in_place), std::string("AB\0C\xe9", 5));
    string_lower_in_place(&in_place);
    EXPECT_EQ(bytes_of(in_place), std::string("ab\0c\xe9", 5));
}

TEST(StringCommands, CharacterCodes) {
    EXPECT_EQ(string_first_code(RtString("\xe9x")), 0xe9);
    EXPECT_EQ(string_first_code(RtString()), 0);
    RtString ab("ab");
    // A position outside the string gives 0, the same answer as a stored zero byte, so a caller
    // that must tell them apart has to check the length.
    EXPECT_EQ(string_byte_at(ab, 1), 'b');
    EXPECT_EQ(string_byte_at(ab, 2), 0);
    EXPECT_EQ(string_byte_at(ab, -1), 0);
    EXPECT_EQ(string_byte_at(RtString("\xff"), 0), 255);

    RtString a = char_to_string(65);
    RtString b = char_to_string(321);  // the low byte
    EXPECT_EQ(bytes_of(a), "A");
    EXPECT_EQ(bytes_of(b), "A");
    // Two results alive at once need separate buffers, or the second call would overwrite the
    // first.
    EXPECT_NE(a.text, b.text);
    RtString zero = char_to_string(0);
    EXPECT_EQ(zero.length, 1);
    EXPECT_EQ(zero.text[0], 0);
    EXPECT_EQ(bytes_of(char_to_string(-23)), "\xe9");
}

TEST(StringCommands, HexadecimalText) {
    EXPECT_EQ(bytes_of(int_to_hex_text(255)), "ff");
    EXPECT_EQ(bytes_of(int_to_hex_text(0)), "0");
    EXPECT_EQ(bytes_of(int_to_hex_text(-1)), "ffffffff");
    EXPECT_EQ(bytes_of(int_to_hex_text(INT32_MIN)), "80000000");
    // The capacity is fixed at 32 even for a text of one digit.
    EXPECT_EQ(int_to_hex_text(1).capacity, 32u);

    const uint8_t bytes[] = {0x0f, 0xa0};
    EXPECT_EQ(bytes_of(bytes_to_hex(bytes, 2, true)), "0FA0");
    EXPECT_EQ(bytes_of(bytes_to_hex(bytes, 2, false)), "0fa0");
    EXPECT_EQ(bytes_to_hex(bytes, 0, true).text, string_empty_buffer);
    EXPECT_EQ(bytes_to_hex(bytes, -3, true).length, 0);
    const uint32_t word = 0x11223344;  // memory order: least significant byte first
    EXPECT_EQ(bytes_of(bytes_to_hex(&word, 4, false)), "44332211");

    EXPECT_EQ(hex_pair_to_byte('f', 'F'), 255);
    EXPECT_EQ(hex_pair_to_byte('0', '9'), 9);
    EXPECT_EQ(hex_pair_to_byte('A', 'a'), 0xaa);
    EXPECT_EQ(hex_pair_to_byte('0', 'g'), 'g');    // other characters count as their code
    // 0xff taken as a signed char is -1, so the high digit gives -1 * 16 = -16 and the low digit
    // adds 0.
    EXPECT_EQ(hex_pair_to_byte(0xff, '0'), -16);   // ... taken as signed
}

TEST(StringCommands, UrlEncodeAndDecode) {
    // A byte from 0x80 up is treated as a code point of that value and written as its two UTF-8
    // bytes: 0xe9 becomes c3 a9. Hex digits are lower case, and a space becomes %20, not a plus.
    EXPECT_EQ(bytes_of(url_encode(RtString("a b/\xe9"))), "a%20b%2f%c3%a9");
    EXPECT_EQ(bytes_of(url_encode(RtString("Az09~\x80\xbf\xc0\xff"))),
              "Az09%7e%c2%80%c2%bf%c3%80%c3%bf");
    EXPECT_EQ(bytes_of(url_encode(qx_test::string_of_bytes(std::string("\0", 1)))), "%00");

    struct Case {
        const char* in;
        const char* out;
    };
    // A malformed escape loses the percent sign and the character after it, and reading goes on
    // behind them: "%zz1" leaves "z1" and "%4G" leaves "G". Valid escapes are then folded from
    // UTF-8 to single bytes, so %c3%a9 gives one byte.
    const Case cases[] = {
        {"a%20b+c", "a b c"}, {"%c3%a9", "\xe9"}, {"100%", "100"}, {"%zz1", "z1"},
        {"%4", ""},           {"%4G", "G"},       {"%2F%2f", "//"}, {"", ""},
        {"%f0%9f%98%80", "\xb0"}, {"x%F0%9F%98%A9y", "x\xd9y"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bytes_of(url_decode(RtString(c.in))), c.out) << c.in;
    }
    // Every byte survives the round trip.
    std::string all;
    // Unlike the case test this starts at 0. High bytes grow to two escapes each and have to fold
    // back to one byte.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(bytes_of(url_decode(url_encode(qx_test::string_of_bytes(all)))), all);
}

TEST(StringCommands, Utf8FoldsToSingleBytes) {
    struct Case {
        // std::string rather than a plain pointer, because one expected result is a single zero
        // byte.
        std::string in;
        std::string out;
    };
    // Worked example for the unchecked continuation: in e2 82 'z' the low six bits are 0x02 and
    // 0x3a, and 0x02 * 64 + 0x3a = 0xba.
    const Case cases[] = {
        {"\xe2\x82\xac", "\xac"},  // euro sign: the low eight bits of U+20AC
        {"\xc3", ""},              // a cut two-byte sequence ends the value
        {"ab\xc3", "ab"},
        {"\x80\x41", "A"},         // stray continuation byte dropped
        {"\xc3\xa9t", "\xe9t"},
        {"\xe2\x82", ""},          // cut three-byte sequence: lead dropped, 0x82 is stray
        {"\xe2\x82z", "\xba"},     // continuation bytes are not checked
        // Four-byte forms: the low eight bits of the code point less 80, modulo 256.
        {"\xf0\x9f\x98\x80!", "\xb0!"},                // U+1F600: 0x00 - 80
        {"\xf0\x9f\x98\xa9", "\xd9"},                  // U+1F629: 0x29 - 80
        {"\xf0\x9f\x99\x90", std::string("\0", 1)},    // U+1F650: 0x50 - 80
        {"\xf0\x90\x81\xbf", "\x2f"},                  // U+1007F: 0x7f - 80
        {"\xf0\x9f", ""},
        {"\xf8\xffz", "z"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        RtString s = qx_test::string_of_bytes(c.in);
        utf8_to_8bit(&s);
        EXPECT_EQ(bytes_of(s), c.out) << c.in;
    }
}

TEST(StringCommands, NumberFormatting) {
    struct Case {
        RtString result;
        const char* text;
    };
    // The first argument is the width, negative for left alignment, and it never cuts a longer
    // text. 1.25 is an exact tie and goes to 1.2, while the double nearest 0.0005 is slightly
    // larger than 0.0005, so it rounds away from zero. INT64_MIN takes 20 characters, so width -21
    // leaves one trailing space.
    const Case cases[] = {
        {format_float(8, 2, 3.14159), "    3.14"},
        {format_float(-8, 2, 3.14159), "3.14    "},
        {format_float(0, 0, 2.5), "2"},  // exact ties go to even
        {format_float(0, 0, 3.5), "4"},
        {format_float(1, 3, -0.0005), "-0.001"},
        {format_float(5, -2, 7.8), "    8"},  // a negative decimals count acts as 0
        {format_float(6.9, 1.9, 1.25), "   1.2"},  // truncated toward zero: %6.1f
        {format_int(4, 0, 5), "   5"},
        {format_int(-4, 0, 5), "5   "},
        {format_int(2, 9, -12345), "-12345"},
        {format_int(0, 0, INT32_MIN), "-2147483648"},
        {format_int64(4, 0, 5), "   5"},
        {format_int64(-21, 0, INT64_MIN), "-9223372036854775808 "},
    };
    for (const Case& c : cases) EXPECT_EQ(bytes_of(c.result), c.text);

    RtString huge = format_float(0, 2, 1e300);
    // 1e300 has 301 digits before the point, and ".00" adds three. Only the ends are compared,
    // because the double is not exactly a power of ten and its middle digits are not all zero.
    EXPECT_EQ(huge.length, 301 + 3);
    EXPECT_EQ(std::string(huge.text, 2), "10");
    EXPECT_EQ(std::string(huge.text + huge.length - 3), ".00");

    RtString wide = format_int(500, 0, 1);
    EXPECT_EQ(wide.length, 500);
    EXPECT_EQ(wide.text[499], '1');
    EXPECT_EQ(wide.text[0], ' ');

    // The double nearest 0.1 has 55 decimals, so asking for 60 shows its exact value followed by
    // five zeros.
    RtString precise = format_float(0, 60, 0.1);
    EXPECT_EQ(bytes_of(precise), "0.100000000000000005551115123125782702118158340454101562500000");

    // Wild widths from the program stay bounded instead of asking for gigabytes.
    RtString wild = format_int(2e9, 0, 1);
    // The bounds are loose on purpose of the check: the limit itself is not pinned, only that 2e9
    // is neither honoured nor reduced to a small width.
    EXPECT_GT(wild.length, 1000);
    EXPECT_LT(wild.length, 2000000);
}

}  // namespace
