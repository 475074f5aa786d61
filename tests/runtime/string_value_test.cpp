// The string value: growth and capacity, assignment, appending, direct writing, equality and
// the number/text and wide/byte conversions.
#include "runtime/string_value.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "runtime/string_concat.h"
#include "tests/support/byte_strings.h"

namespace {

using qx_test::bytes_of;

// The capacity is ((n + 1) rounded down to a multiple of 16) + 16. For 14 this is 0 + 16, but for
// 15 it is 16 + 16 = 32, although 16 bytes would just hold the text and its terminator. A capacity
// of 16 or more is therefore not simply the need rounded up.
TEST(StringValue, ReserveFollowsTheGrowthRule) {
    struct Case {
        uint32_t n;
        uint32_t capacity;
    };
    const Case cases[] = {{1, 16}, {14, 16}, {15, 32}, {16, 32}, {31, 48}, {63, 80}, {64, 80}};
    for (const Case& c : cases) {
        RtString s;
        string_reserve(&s, c.n, false);
        EXPECT_EQ(s.capacity, c.capacity) << "n=" << c.n;
        // Even with nothing to keep, the new block starts with a terminator, so the value reads as
        // empty straight away.
        EXPECT_EQ(s.text[0], 0);
        EXPECT_EQ(s.length, 0);
    }
    RtString s;
    string_reserve(&s, 0, true);  // nothing to make room for
    EXPECT_EQ(s.text, string_empty_buffer);
    EXPECT_EQ(s.capacity, 0u);

    // Forty bytes give 32 + 16 = 48, which the two smaller requests below must leave alone,
    // address included.
    string_reserve(&s, 40, false);
    char* buffer = s.text;
    string_reserve(&s, 10, false);  // never shrinks
    string_reserve(&s, 47, false);  // 48 bytes already hold 47 and the NUL
    EXPECT_EQ(s.text, buffer);
    EXPECT_EQ(s.capacity, 48u);
}

TEST(StringValue, AppendingGrowsOnceEverySixteenBytes) {
    RtString s("abc");
    EXPECT_EQ(s.capacity, 16u);
    EXPECT_EQ(s.length, 3);
    char* first = s.text;
    while (s.length < 15) string_append_char(&s, 'x');
    // Fifteen characters and the terminator fill the 16 bytes exactly, so there has been no reason
    // to grow yet.
    EXPECT_EQ(s.text, first);
    EXPECT_EQ(s.capacity, 16u);
    // The sixteenth character needs 17 bytes, and the rule gives 16 + 16 = 32.
    string_append_char(&s, 'y');
    EXPECT_EQ(s.capacity, 32u);
    EXPECT_EQ(bytes_of(s), "abcxxxxxxxxxxxxy");
    EXPECT_EQ(s.text[16], 0);
}

// The capacity the growth rule gives for room for n bytes, from the given capacity.
uint32_t rule_capacity(uint32_t capacity, uint32_t n) {
    // This mirrors the rule the tests expect: a request for nothing, or one that fits with its
    // terminator, leaves the capacity as it is. From 48, a request for 47 changes nothing.
    if (n == 0 || capacity >= n + 1) return capacity;
    // Rounding down loses at most 15 and 16 is added back, so the result is at least n + 2 and has
    // room for the terminator. For 48 it is 48 + 16 = 64.
    return ((n + 1) & ~uint32_t{15}) + 16;
}

TEST(StringValue, LongAppendRunsKeepTheGrowthRuleAndMoveRarely) {
    // Each run appends pieces of one length until the value passes 200,000 bytes, crossing
    // many block sizes; capacity and bytes are checked after every append.
    const char* const pieces[] = {"x", "ab", "abcdefg", "0123456789abcdef", "0123456789abcdefg",
                                  "a somewhat longer piece of text, 47 bytes long"};
    for (const char* piece : pieces) {
        // Kind 0 appends the piece one character at a time, kind 1 as a plain text and kind 2 as a
        // string, so each way of appending has to follow the same rule.
        for (int kind = 0; kind < 3; ++kind) {
            RtString s;
            std::string expected;
            uint32_t capacity = 0;
            int moves = 0;
            // The run starts on the shared empty buffer, so the first allocation already counts as
            // one move.
            const char* last = s.text;
            const uint32_t n = uint32_t(std::strlen(piece));
            RtString piece_string(piece);
            while (expected.size() < 200000) {
                if (kind == 0) {
                    for (uint32_t i = 0; i < n; ++i) {
                        // The expected text grows only after the whole piece, so i + 1 stands for
                        // the characters already added. Applying the rule for each character
                        // matters, because a piece appended in one go can reach a different
                        // capacity than its characters do one by one.
                        capacity = rule_capacity(capacity, uint32_t(expected.size()) + i + 1);
                        string_append_char(&s, uint8_t(piece[i]));
                    }
                } else {
                    capacity = rule_capacity(capacity, uint32_t(expected.size()) + n);
                }
                if (kind == 1) {
                    string_append_text(&s, piece);
                } else if (kind == 2) {
                    string_append(&s, piece_string);
                }
                expected += piece;
                ASSERT_EQ(s.capacity, capacity) << piece << " kind " << kind << " at "
                                                << expected.size();
                ASSERT_EQ(uint32_t(s.length), expected.size());
                // Only a changed address counts. A block widened where it lies keeps its address
                // and is not a move.
                if (s.text != last) ++moves;
                last = s.text;
            }
            EXPECT_EQ(bytes_of(s), expected);
            EXPECT_EQ(s.text[s.length], 0);
            // With one-character pieces the capacity rises every 16 bytes, some 12,500 times in a
            // run. The limit of 40 therefore requires that nearly all of these growths leave the
            // block in place.
            EXPECT_LE(moves, 40) << piece << " kind " << kind;
        }
    }
}

// The steps mix requests that fit with ones that grow, and vary whether the old bytes are kept.
// For example, 4095 leads to 4096 + 16 = 4112, so the following 4096 fits without growing.
TEST(StringValue, ReservesAcrossBlockSizesKeepTheRule) {
    struct Step {
        uint32_t n;
        bool keep;
    };
    const Step steps[] = {{5, true},     {15, true},    {16, false},  {40, true},
                          {47, true},    {48, true},    {100, false}, {90, true},
                          {191, true},   {192, true},   {500, false}, {1000, true},
                          {1535, true},  {4095, false}, {4096, true}, {70000, true},
                          {69999, true}, {100000, false}};
    RtString s;
    string_from_text(&s, "keep");
    uint32_t capacity = s.capacity;
    for (const Step& step : steps) {
        const std::string before = bytes_of(s);
        const int32_t length = s.length;
        // This has to be worked out before the reserve, because afterwards the capacity no longer
        // tells whether the block grew.
        const bool grows = s.capacity < step.n + 1;
        capacity = rule_capacity(capacity, step.n);
        string_reserve(&s, step.n, step.keep);
        ASSERT_EQ(s.capacity, capacity) << "n=" << step.n;
        ASSERT_EQ(s.length, length);  // the caller sets the length
        // If the block did not grow, the bytes stay whatever the flag says. The flag matters only
        // when a larger block is needed.
        if (!grows || step.keep) {
            ASSERT_EQ(bytes_of(s), before) << "n=" << step.n;
        } else {
            // A growth without keeping leaves the start zeroed while the length still holds its
            // old value, so the two disagree until the caller sets the length.
            ASSERT_EQ(std::memcmp(s.text, "\0\0\0\0", 4), 0) << "n=" << step.n;
            // The length is reset first, as the appends write at that position. The three letters
            // then give the next step known bytes to compare.
            s.length = 0;
            for (int i = 0; i < 3; ++i) string_append_char(&s, uint8_t('a' + i));
        }
        // Every byte of the capacity is the string's own.
        std::memset(s.text + s.length + 1, '#', s.capacity - uint32_t(s.length) - 1);
    }
    // A buffer sized exactly by string_assign_text grows by the rule again.
    string_assign_text(&s, "0123456789abcdefg");
    // Assigning a text takes just what it needs, 17 bytes and the terminator, instead of following
    // the growth rule.
    EXPECT_EQ(s.capacity, 18u);
    string_append_text(&s, "h");
    // The added byte makes 18 and the terminator 19, more than the 18 owned, so the rule applies
    // again: 16 + 16 = 32.
    EXPECT_EQ(s.capacity, 32u);
    EXPECT_EQ(bytes_of(s), "0123456789abcdefgh");
}

TEST(StringValue, EmptyValuesAndTheSharedEmptyText) {
    RtString from_empty("");
    EXPECT_EQ(from_empty.text, string_empty_buffer);
    EXPECT_EQ(from_empty.capacity, 0u);

    RtString owner("abc");
    RtString empty;
    // Assigning an empty string clears the value but not the allocation, so empty and owning
    // nothing are separate states. Code that tests for emptiness should look at the length, not at
    // the address.
    string_assign(&owner, empty);  // keeps its buffer
    EXPECT_EQ(owner.capacity, 16u);
    EXPECT_NE(owner.text, string_empty_buffer);
    EXPECT_STREQ(owner.text, "");
    EXPECT_EQ(owner.length, 0);

    RtString copy(owner);  // a copy of an emptied string owns nothing
    EXPECT_EQ(copy.text, string_empty_buffer);
    EXPECT_EQ(copy.capacity, 0u);

    // After being destroyed the string points at the shared empty buffer again, so a second call
    // finds nothing to release and the string can be filled anew.
    string_destroy(&owner);
    EXPECT_EQ(owner.text, string_empty_buffer);
    string_destroy(&owner);  // harmless twice
    string_append_text(&owner, "again");
    EXPECT_STREQ(owner.text, "again");
    // All strings without a block of their own share this byte, so a stray write through one of
    // them would change the others.
    EXPECT_EQ(string_empty_buffer[0], 0);
}

TEST(StringValue, AssignmentReusesBuffersAndCopiesAlwaysAllocate) {
    RtString s("a fairly long value");
    char* buffer = s.text;
    RtString shorter("abc");
    // The shorter value fits in the block already owned, so the address stays. The self-assignment
    // after it must not clear the source before reading it.
    string_assign(&s, shorter);
    EXPECT_EQ(s.text, buffer);
    EXPECT_EQ(bytes_of(s), "abc");
    string_assign(&s, s);
    EXPECT_EQ(bytes_of(s), "abc");

    RtString copy(s);
    // A copy has its own block, so the write below cannot reach the original.
    EXPECT_NE(copy.text, s.text);
    copy.text[0] = 'X';
    EXPECT_EQ(bytes_of(s), "abc");

    // The move leaves its source as an ordinary empty string on the shared buffer, so reading it
    // afterwards is well defined.
    RtString moved(std::move(copy));
    EXPECT_EQ(bytes_of(moved), "Xbc");
    EXPECT_EQ(copy.text, string_empty_buffer);
    EXPECT_EQ(copy.length, 0);
    RtString& same = moved;  // through a reference, as a self-move happens in real code
    moved = std::move(same);
    EXPECT_EQ(bytes_of(moved), "Xbc");

    string_copy(&moved, moved);  // onto itself: unchanged
    EXPECT_EQ(bytes_of(moved), "Xbc");
    string_from_int(&moved, 12);  // a constructor on a live string releases the old value
    EXPECT_EQ(bytes_of(moved), "12");
}

TEST(StringValue, AssignTextSizesExactlyAndMayReadItsOwnBuffer) {
    RtString s("hello world");
    string_assign_text(&s, "abc");
    // The text "abc" with its terminator takes 4 bytes, so the capacity falls from 16. This way of
    // assigning can shrink a string, which string_assign does not do above.
    EXPECT_EQ(s.capacity, 4u);
    EXPECT_EQ(bytes_of(s), "abc");
    // The source lies inside the block that is being replaced, so it must be read before that
    // block is given up.
    string_assign_text(&s, s.text + 1);
    EXPECT_EQ(bytes_of(s), "bc");
    // An empty or null text drops the block altogether, whereas assigning an empty string object
    // keeps it.
    string_assign_text(&s, "");
    EXPECT_EQ(s.text, string_empty_buffer);
    string_assign_text(&s, nullptr);
    EXPECT_EQ(s.capacity, 0u);

    RtString t("hello world");
    // This variant may also read from its own buffer, but it ends with the capacity of the growth
    // rule, 16 for "world", where the exact assignment would give 6.
    string_assign_text_swap(&t, t.text + 6);
    EXPECT_EQ(bytes_of(t), "world");
    EXPECT_EQ(t.capacity, 16u);
}

TEST(StringValue, AppendTextFromItsOwnBufferReadsTheOldValue) {
    RtString s("0123456789abcd");  // 14 bytes in a 16-byte buffer: the append grows it
    // The source lies in the buffer that the growth may move (realloc moves it or widens it in
    // place, as the heap allows); a read of the freed buffer is a sanitizer report.
    string_append_text(&s, s.text + 10);
    EXPECT_EQ(bytes_of(s), "0123456789abcdabcd");
    string_append_text(&s, nullptr);
    string_append_text(&s, "");
    // Four bytes joined the original 14, and neither the null nor the empty text added anything.
    EXPECT_EQ(s.length, 18);
    RtString& same = string_append_text(&s, "!");
    EXPECT_EQ(&same, &s);
}

// The stored length is what defines a value, and the terminator is only for readers of plain text.
// Functions that scan for the first zero therefore see a shorter value than those that use the
// length.
TEST(StringValue, ZeroBytesInsideTheValue) {
    RtString s("ab");
    string_append_char(&s, 0);
    EXPECT_EQ(s.length, 3);
    // The length counts the zero as a character, while this scan stops in front of it.
    EXPECT_EQ(string_text_length(s), 2);
    RtString plain("ab");
    EXPECT_FALSE(string_equals(s, plain));
    // Equality with a text takes the length into account, so ab followed by a zero differs from
    // "ab".
    EXPECT_FALSE(string_equals_text(s, "ab"));

    RtString copy(s);
    EXPECT_EQ(copy.length, 3);
    EXPECT_TRUE(string_equals(copy, s));
    RtString assigned("zz");
    string_assign(&assigned, s);
    EXPECT_TRUE(string_equals(assigned, s));
    // Growing has to carry over all three bytes, not just those before the first zero. The
    // comparison below also covers the terminator.
    string_reserve(&assigned, 100, true);
    EXPECT_EQ(assigned.length, 3);
    EXPECT_EQ(std::memcmp(assigned.text, "ab\0", 4), 0);

    RtString a;
    RtString b("x");
    // Truncating leaves b with a block while a has none. Equality must look at the value and
    // ignore this difference.
    string_truncate(&b, 0);
    EXPECT_TRUE(string_equals(a, b));
    EXPECT_TRUE(string_equals_text(a, ""));
    EXPECT_TRUE(string_equals_text(a, nullptr));
    EXPECT_EQ(string_compare_text(RtString("b"), "a"), 1);
    EXPECT_EQ(string_compare_text(RtString("a"), "b"), -1);
    // Ordering stops at the first zero, so this gives 0 although string_equals_text calls the same
    // pair different. A result of 0 is therefore no proof of equality for strings with inner
    // zeros.
    EXPECT_EQ(string_compare_text(s, "ab"), 0);
}

TEST(StringValue, TruncateAndSyncLength) {
    // A negative cut, one equal to the length and one past it all leave the value alone, so
    // truncating cannot lengthen a string.
    const int32_t cuts[] = {-1, 5, 6};
    for (int32_t n : cuts) {
        RtString s("hello");
        string_truncate(&s, n);
        EXPECT_EQ(bytes_of(s), "hello") << n;
    }
    RtString s("hello");
    string_truncate(&s, 2);
    EXPECT_EQ(bytes_of(s), "he");
    string_truncate(&s, 0);
    EXPECT_EQ(s.length, 0);
    EXPECT_EQ(s.capacity, 16u);

    // The request for 15 fits in the 16 bytes still owned, and the caller may write to the block
    // directly. The stored length is out of date until string_sync_length is called.
    char* p = string_get_buffer(&s, 15);
    std::memset(p, 'z', 16);  // no terminator anywhere in the buffer
    // Without a terminator the search must end at the capacity. The length becomes 15 and the last
    // byte is overwritten with 0, so one written character is lost.
    string_sync_length(&s);
    EXPECT_EQ(s.length, 15);
    EXPECT_EQ(s.text[15], 0);

    // The pointer is still good because nothing since has reallocated the block. This time the
    // first zero sets the length to 2.
    std::strcpy(p, "ab");
    string_sync_length(&s);
    EXPECT_EQ(s.length, 2);

    RtString empty;
    // Even a request for 0 bytes must return a private block, because the caller will write to it
    // and the shared empty buffer must stay zero.
    char* q = string_get_buffer(&empty, 0);  // still writable storage
    EXPECT_NE(q, string_empty_buffer);
    q[0] = 0;
    string_sync_length(&empty);
    EXPECT_EQ(empty.length, 0);
}

TEST(StringValue, IntegerText) {
    EXPECT_EQ(bytes_of(string_of_int(0)), "0");
    EXPECT_EQ(bytes_of(string_of_int(-5)), "-5");
    EXPECT_EQ(bytes_of(string_of_int(2147483647)), "2147483647");
    EXPECT_EQ(bytes_of(string_of_int(INT32_MIN)), "-2147483648");
    // The capacity is fixed by the type and not by the digits: 32 for an int and 80 for a 64-bit
    // value, even for one digit.
    EXPECT_EQ(string_of_int(7).capacity, 32u);
    EXPECT_EQ(bytes_of(string_of_int64(INT64_MIN)), "-9223372036854775808");
    EXPECT_EQ(string_of_int64(1).capacity, 80u);

    struct Case {
        int64_t value;
        int32_t base;
        const char* text;
    };
    // Only decimal writes a minus sign. In other bases the 64 bits are read as unsigned, so -1 in
    // base 16 is sixteen f digits and -255 ends in 01.
    const Case cases[] = {
        {255, 16, "ff"},
        {-1, 16, "ffffffffffffffff"},
        {-1, 10, "-1"},
        {0, 2, "0"},
        {0, 36, "0"},
        {35, 36, "z"},
        {-1, 2, "1111111111111111111111111111111111111111111111111111111111111111"},
        {INT64_MIN, 10, "-9223372036854775808"},
        {-255, 16, "ffffffffffffff01"},
        {42, 0, "42"},  // a base outside 2..36 writes decimal
        {42, 99, "42"},
    };
    for (const Case& c : cases) {
        // The longest text is 64 binary digits, and the last byte is for the terminator.
        char buffer[65];
        EXPECT_STREQ(int64_to_text(c.value, buffer, c.base), c.text) << c.value << " " << c.base;
    }
}

// Values are rounded to ten significant digits and trailing zeros are dropped. The form is chosen
// after rounding: 0.099999999999 becomes 0.1 and stays plain, while 0.05 is below 0.1 and is
// written with an exponent. At the top, 9999999999.5 rounds up to eleven digits and becomes 1e+10,
// but 9999999999 still fits. Negative zero loses its sign.
TEST(StringValue, FloatingPointText) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {1.0, "1"},
        {0.0, "0"},
        {-0.0, "0"},
        {100.0, "100"},
        {0.5, "0.5"},
        {-2.25, "-2.25"},
        {1.0 / 3.0, "0.3333333333"},
        {2.0 / 3.0, "0.6666666667"},
        {123456789.5, "123456789.5"},
        {1234567890.0, "1234567890"},
        {0.1234567890123, "0.123456789"},
        {999999999.95, "1000000000"},
        {9999999999.0, "9999999999"},
        {9999999999.5, "1e+10"},
        {12345678901.0, "1.23456789e+10"},
        {1e20, "1e+20"},
        {-1.5e300, "-1.5e+300"},
        {0.05, "5e-02"},
        {0.099999999999, "0.1"},
        {1e-7, "1e-07"},
        {1.25e-100, "1.25e-100"},
        {5e-324, "4.940656458e-324"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "nan"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bytes_of(string_of_double(c.value)), c.text) << c.value;
    }
    RtString f;
    // The float is widened to double before printing, so the digits show its nearest binary value,
    // and the capacity is that of a double.
    string_from_float(&f, 0.1f);
    EXPECT_EQ(bytes_of(f), "0.1000000015");
    EXPECT_EQ(f.capacity, 80u);

    char small[5];
    // The full text "-2.25" needs six bytes with its terminator. In five it is cut off, not
    // rounded, and the return value counts the characters actually written.
    EXPECT_EQ(double_to_text(-2.25, small, sizeof small), 4);
    EXPECT_STREQ(small, "-2.2");
}

// Reading skips leading white space, takes one sign at most and stops at the first other
// character, giving 0 if no digit was read. Too large a number wraps modulo 2^64 instead of
// stopping at the limit: 18446744073709551617 is 2^64 + 1 and gives 1.
TEST(StringValue, TextToInt64) {
    struct Case {
        const char* text;
        int64_t value;
    };
    const Case cases[] = {
        {"  -42x", -42}, {"+7", 7},       {"12 34", 12}, {"-", 0},         {"abc", 0},
        {"+-5", 0},      {"\t\n\v\f\r9", 9}, {"", 0},   {"007", 7},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", INT64_MIN},
        {"-9223372036854775808", INT64_MIN},
        {"18446744073709551617", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_to_int64(c.text), c.value) << c.text;
    }
    EXPECT_EQ(text_to_int64(nullptr), 0);
    EXPECT_EQ(string_to_int64(RtString(" -3")), -3);
}

// The number is the longest valid decimal prefix. An exponent counts only if digits follow it, so
// "1e+" is 1. Hexadecimal, infinity and nan words, which strtod accepts, are not read: "0x10"
// stops after the 0. Huge exponents must not overflow while being read, so they end in infinity or
// 0.
TEST(StringValue, TextToDoubleReadsOnlyTheClassicForm) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"1.5", 1.5},
        {"  -2.5e3x", -2500.0},
        {"+.5", 0.5},
        {"5.", 5.0},
        {"1e", 1.0},
        {"1e+", 1.0},
        {"1E-2", 0.01},
        {"\t\n 7", 7.0},
        {".", 0.0},
        {"-", 0.0},
        {"e5", 0.0},
        {"", 0.0},
        {"0x10", 0.0},
        {"inf", 0.0},
        {"-infinity", 0.0},
        {"nan", 0.0},
        {"1,5", 1.0},
        {"1e400", inf},
        {"-1e400", -inf},
        {"1e-400", 0.0},
        {"0.000000001e999999999999999999", inf},
        {"1000000e-999999999999999999", 0.0},
        {"0.1", 0.1},
        {"9007199254740993", 9007199254740992.0},  // halfway: ties to even
        {"0.1000000000000000055511151231257827021181583404541015625", 0.1},
        {"2.2250738585072011e-308", 2.2250738585072011e-308},
        {"4.9e-324", 4.9e-324},
    };
    for (const Case& c : cases) {
        // The comparison is exact, without a tolerance, so a result wrong in its last bit fails.
        EXPECT_EQ(text_to_double(c.text), c.value) << c.text;
    }
    // Negative zero compares equal to zero, so only the sign bit shows that the minus was kept.
    EXPECT_TRUE(std::signbit(text_to_double("-0")));
    EXPECT_EQ(text_to_double(nullptr), 0.0);
    EXPECT_EQ(string_to_double(RtString("2.5")), 2.5);
}

TEST(StringValue, NumberTextIgnoresTheProcessLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because a later setlocale call may overwrite the string it returned.
    std::string saved = previous ? previous : "C";
    // A failed setlocale changes nothing, so skipping here leaves the process as it was.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE")) {
        GTEST_SKIP() << "no locale with a decimal comma installed";
    }
    EXPECT_EQ(bytes_of(string_of_double(2.5)), "2.5");
    EXPECT_EQ(text_to_double("2.5"), 2.5);
    // Even with a decimal comma in force the comma ends the number, so only the 2 is read.
    EXPECT_EQ(text_to_double("2,5"), 2.0);
    // The locale belongs to the whole process and would affect later tests. The checks above are
    // non-fatal, so a failed one still reaches this line.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// Each 16-bit unit becomes one byte. Units up to 0xff keep their value, and a larger one such as
// 0x20ac becomes a question mark, so converting back does not restore it.
TEST(StringValue, WideText) {
    const uint16_t ab[] = {'a', 'b', 0};
    RtString s;
    string_from_wide(&s, ab);
    EXPECT_EQ(bytes_of(s), "ab");
    EXPECT_EQ(s.capacity, 16u);

    const uint16_t empty[] = {0};
    // An empty wide text clears the value but keeps the 16-byte block.
    string_assign_wide(&s, empty);
    EXPECT_EQ(s.length, 0);
    EXPECT_EQ(s.capacity, 16u);

    const uint16_t mixed[] = {0xe9, 'x', 0x20ac, 0xff, 0};  // one character has no byte
    string_assign_wide(&s, mixed);
    EXPECT_EQ(bytes_of(s), "\xe9x?\xff");

    const uint16_t* w = string_to_wide(s);
    EXPECT_EQ(w[0], 0xe9);
    EXPECT_EQ(w[2], '?');
    EXPECT_EQ(w[3], 0xff);
    EXPECT_EQ(w[4], 0);
    // The result lies in storage shared between calls, so this call overwrites what w pointed at.
    // A caller that needs two wide texts at once has to copy the first. The temporary string is
    // gone after this statement, but the wide text does not depend on it.
    const uint16_t* again = string_to_wide(RtString("zz"));
    EXPECT_EQ(again, w);
    EXPECT_EQ(w[0], 'z');

    // The text is far longer than the earlier ones, so the shared storage must hold 3001 units.
    // Checking the last character and the terminator shows that nothing was cut off.
    std::string long_text(3000, 'q');
    long_text[2999] = 'E';
    const uint16_t* big = string_to_wide(RtString(long_text.c_str()));
    EXPECT_EQ(big[2999], 'E');
    EXPECT_EQ(big[3000], 0);
}

}  // namespace
