// Concatenation and compound assignment for every operand kind.
#include "runtime/string_concat.h"
#include "tests/support/byte_strings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using qx_test::bytes_of;

// Each row calls one join function and pairs the result with the text it must hold. Numbers take
// part through their printed form, so 1e20 joins as "1e+20" and 0.0 as "0". The float 0.1f is
// widened to double first, which is why it shows as 0.1000000015 instead of 0.1. A null text
// counts as empty on either side.
TEST(StringConcat, EveryOperandKindJoinsThroughItsText) {
    RtString x("x");
    RtString n_eq("n=");
    RtString empty;
    // The results are built while the array is initialised, so every join has already run before
    // the first check in the loop.
    struct Case {
        RtString result;
        const char* text;
    };
    const Case cases[] = {
        {concat_string_string(x, n_eq), "xn="},
        {concat_string_text(x, "yz"), "xyz"},
        {concat_text_string("yz", x), "yzx"},
        {concat_text_text("a", "b"), "ab"},
        {concat_string_int(x, 5), "x5"},
        {concat_text_int("x", 5), "x5"},
        {concat_int_string(5, x), "5x"},
        {concat_int_text(5, "x"), "5x"},
        {concat_string_int(n_eq, -5), "n=-5"},
        {concat_string_int64(x, INT64_MIN), "x-9223372036854775808"},
        {concat_text_int64("x", 10000000000), "x10000000000"},
        {concat_int64_string(-1, x), "-1x"},
        {concat_int64_text(7, ""), "7"},
        {concat_double_text(1.5, ""), "1.5"},
        {concat_text_double("x=", 0.0), "x=0"},
        {concat_string_double(x, 1e20), "x1e+20"},
        {concat_double_string(-2.25, x), "-2.25x"},
        {concat_string_float(x, 0.1f), "x0.1000000015"},
        {concat_text_float("", 2.5f), "2.5"},
        {concat_float_string(0.5f, x), "0.5x"},
        {concat_float_text(3.0f, "!"), "3!"},
        {concat_text_string(nullptr, x), "x"},
        {concat_string_text(x, nullptr), "x"},
        {concat_string_string(empty, x), "x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bytes_of(c.result), c.text);
        // The byte at index length must be the terminator. Comparing the value's bytes alone says
        // nothing about it, and callers that pass text on as a plain C string depend on it.
        EXPECT_EQ(c.result.text[c.result.length], 0);
    }
}

// A join whose result is empty must point at the shared empty buffer with capacity 0, even when an
// operand owns a block of its own. The pairs cover strings, empty texts and a null text on each
// side.
TEST(StringConcat, EmptyJoinsAllocateNothing) {
    RtString empty;
    RtString emptied("abc");
    string_truncate(&emptied, 0);  // empty but owns a buffer
    const RtString results[] = {
        concat_string_string(empty, emptied), concat_string_text(emptied, ""),
        concat_text_string("", empty),        concat_text_text("", nullptr),
        concat_text_text(nullptr, ""),
    };
    for (const RtString& r : results) {
        // This compares addresses, not characters: an allocated block holding "" would fail here.
        EXPECT_EQ(r.text, string_empty_buffer);
        EXPECT_EQ(r.capacity, 0u);
        EXPECT_EQ(r.length, 0);
    }
}

// The left operand decides the first reservation, and the right one is appended into it. The
// capacity for n bytes is ((n + 1) rounded down to a multiple of 16) + 16, so the expected values
// follow from what each left operand reserves.
TEST(StringConcat, ResultCapacityComesFromTheLeftOperand) {
    RtString zero = concat_int_text(0, "");
    EXPECT_EQ(bytes_of(zero), "0");
    // One digit by itself would need only 16 bytes. The 32 shows that an int on the left reserves
    // for a longer number text before its digits are written.
    EXPECT_EQ(zero.capacity, 32u);

    // A double reserves 63 bytes: the joined text fits without a second allocation.
    std::string tail(76, 't');
    // "1.5" and 76 bytes of tail make 79, and with the terminator exactly the 80 bytes that
    // reserving 63 gives: (64 rounded to 64) + 16.
    RtString d = concat_double_text(1.5, tail.c_str());
    EXPECT_EQ(d.length, 79);
    EXPECT_EQ(d.capacity, 80u);
    tail += "u";
    // One more byte makes 80 plus the terminator, which no longer fits in 80. The rule then gives
    // (81 rounded down to 80) + 16 = 96.
    RtString grown = concat_double_text(1.5, tail.c_str());
    EXPECT_EQ(grown.capacity, 96u);

    // A string on the left reserves by its own length. Three bytes give 16, and "abcd" with its
    // terminator still fits.
    RtString s("abc");
    EXPECT_EQ(concat_string_text(s, "d").capacity, 16u);
}

// A string operand is copied by its stored length, so an inner zero byte survives, while a plain
// text ends at its first zero. Here the string is a, 0, b, and the text "c\0d" adds only the c.
TEST(StringConcat, StringOperandsCarryZeroBytesTextsStopAtThem) {
    RtString with_nul("a");
    string_append_char(&with_nul, 0);
    string_append_char(&with_nul, 'b');
    RtString joined = concat_string_text(with_nul, "c\0d");
    EXPECT_EQ(joined.length, 4);
    // Five bytes are compared for a length of four, so the terminator is checked along with the
    // inner zero.
    EXPECT_EQ(std::memcmp(joined.text, "a\0bc", 5), 0);
    RtString reversed = concat_text_string("z", with_nul);
    EXPECT_EQ(reversed.length, 4);
    EXPECT_EQ(std::memcmp(reversed.text, "za\0b", 5), 0);
}

TEST(StringConcat, CompoundAssignment) {
    RtString s;
    // The append returns a reference to its target, so taking its address gives s again and both
    // appends land in the same string. The temporary "ab" lives until the end of the full
    // statement.
    string_append_text(&string_append(&s, RtString("ab")), "c");  // chained through the result
    EXPECT_EQ(bytes_of(s), "abc");
    string_append_int(&s, -5);
    string_append_int64(&s, INT64_MIN);
    string_append_float(&s, 0.25f);
    string_append_double(&s, 1.0 / 3.0);
    // The numbers run together with no separator: -5, then INT64_MIN, then 0.25, then a third with
    // ten digits.
    EXPECT_EQ(bytes_of(s), "abc-5-92233720368547758080.250.3333333333");

    // Appending nothing, whether an empty string, an empty text or null, must leave the block
    // alone: same address, same capacity, same bytes.
    RtString target("keep");
    char* buffer = target.text;
    uint32_t capacity = target.capacity;
    RtString empty;
    string_append(&target, empty);
    string_append_text(&target, "");
    string_append_text(&target, nullptr);
    EXPECT_EQ(target.text, buffer);
    EXPECT_EQ(target.capacity, capacity);
    EXPECT_EQ(bytes_of(target), "keep");

    // A string that has not allocated yet stays on the shared empty buffer when nothing is
    // appended, so no block is made for an empty value.
    RtString on_shared;
    string_append(&on_shared, empty);
    EXPECT_EQ(on_shared.text, string_empty_buffer);
}

// Source and target are the same object here, so growing the target can move the very bytes being
// copied, and writing the new length changes the source's length too. The append has to cope with
// both. The first case has room (6 bytes in 16), so it tests only the overlap of roles.
TEST(StringConcat, AppendingAStringToItselfDoublesIt) {
    RtString s("abc");
    string_append(&s, s);
    EXPECT_EQ(bytes_of(s), "abcabc");

    RtString full("0123456789abcd");  // 14 bytes in 16: the text needs a larger block
    // The 28 bytes and the terminator need 32, so this append has to grow. A source pointer taken
    // before the growth and used after it would read a block that may be gone.
    string_append(&full, full);
    EXPECT_EQ(bytes_of(full), "0123456789abcd0123456789abcd");

    // Doubling again and again crosses many blocks, moved or grown where they lie.
    std::string expected = bytes_of(full);
    // Starting from 28 bytes, fourteen doublings reach 458752, the first size past the limit.
    // Every doubling exceeds the current capacity, so the growth formula applies afresh each time:
    // 56 bytes give 48 + 16 = 64.
    while (expected.size() < 300000) {
        string_append(&full, full);
        expected += expected;
        // A fatal assertion ends the test at the first wrong step, since each later value is built
        // from this one.
        ASSERT_EQ(bytes_of(full), expected);
        ASSERT_EQ(full.capacity, ((expected.size() + 1) & ~size_t{15}) + 16);
    }

    RtString same = concat_string_string(s, s);
    EXPECT_EQ(bytes_of(same), "abcabcabcabc");
}

// The general rule: the left operand's own constructor, then the right operand appended through
// a string of its own.
RtString reference(RtString left, const RtString& right) {
    // The left operand arrives by value, so this append works on a copy and the caller's string
    // stays as it was. The copy is also what sets the starting capacity: a copy of an emptied
    // string owns nothing, whatever block the original still holds.
    string_append(&left, right);
    return left;
}

// A float's string is its value widened to double.
RtString string_of_float(float value) { return string_of_double(static_cast<double>(value)); }

::testing::AssertionResult same_string(const RtString& got, const RtString& want) {
    // Two strings match only if length, capacity and bytes agree, so a join that gives the right
    // text through a different allocation still fails. Capacity 0 must go together with the shared
    // empty buffer. The lengths are compared first, so the byte comparison, which includes the
    // terminator, stays within both values.
    if (got.length == want.length && got.capacity == want.capacity &&
        (got.capacity == 0) == (got.text == string_empty_buffer) &&
        std::memcmp(got.text, want.text, size_t(want.length) + 1) == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got \"" << bytes_of(got) << "\" (capacity "
                                         << got.capacity << "), want \"" << bytes_of(want)
                                         << "\" (capacity " << want.capacity << ")";
}

// One value of every operand kind.
struct Operands {
    // The string and the text usually hold the same characters, but the rows added by hand make
    // them differ. The text pointer is borrowed, so whatever it points into has to outlive the
    // row.
    RtString string;
    const char* text;
    int32_t i;
    int64_t i64;
    float f;
    double d;
};

// Each join function is checked against the slow path of building the left operand and appending
// the right one as a string. This pins the capacity as well as the text, so a shortcut inside a
// join must reserve exactly as the slow path does.
TEST(StringConcat, EveryJoinMatchesConstructThenAppend) {
    // Lengths on both sides of each capacity step, numbers of every text length.
    const std::string long79(79, 'q');
    // Lengths 14 and 15 straddle the first step, since 14 bytes take 16 and 15 bytes take 32. The
    // long ones meet the 80-byte reservation of a double from both sides. The vector is const, so
    // the pointers taken from it below stay valid.
    const std::vector<std::string> texts = {"",
                                            "a",
                                            "fourteen chars",
                                            "fifteen chars!!",
                                            "sixteen chars!!!",
                                            std::string(31, 'w'),
                                            std::string(63, 'y'),
                                            std::string(64, 'z'),
                                            long79};
    std::vector<Operands> values;
    const double doubles[] = {0.0, -2.25, 1.0 / 3.0, 1e300, -1e-300,
                              std::numeric_limits<double>::quiet_NaN()};
    const int64_t wides[] = {0, -5, INT64_MIN, INT64_MAX, 1234567890123};
    const int32_t ints[] = {0, 7, -1, INT32_MIN, INT32_MAX};
    for (size_t n = 0; n < texts.size(); ++n) {
        // The index offsets keep the float and the double of one row different, and wrap each
        // number list around the nine texts.
        values.push_back({RtString(texts[n].c_str()), texts[n].c_str(), ints[n % 5],
                          wides[n % 5], float(doubles[n % 6]) * 0.1f, doubles[(n + 3) % 6]});
    }
    // This value is ab, 0, cd. The zero has to go in as a single character, because appending a
    // text would stop at it. Its row pairs it with a null text.
    RtString zeros;
    string_append_text(&zeros, "ab");
    string_append_char(&zeros, 0);
    string_append_text(&zeros, "cd");
    values.push_back({zeros, nullptr, 42, -42, 0.1f, 0.5});
    RtString emptied("owns a buffer");
    // Assigning an empty string keeps the old block, so this operand has length 0 but a nonzero
    // capacity, and the joins must not carry that capacity over.
    string_assign(&emptied, RtString());
    values.push_back({emptied, "", 1, 1, -0.0f, 100.0});

    // Eleven rows give 121 ordered pairs, so each value serves on the left and on the right, and
    // also meets itself.
    for (const Operands& a : values) {
        for (const Operands& b : values) {
            const RtString sa(a.string);
            // Wrapping the texts as strings lets them pass through the reference path. A null text
            // is thereby expected to behave like an empty string.
            const RtString ta(a.text);
            const RtString tb(b.text);
            SCOPED_TRACE(bytes_of(sa) + " | " + bytes_of(b.string));
            EXPECT_TRUE(same_string(concat_string_string(a.string, b.string),
                                    reference(a.string, b.string)));
            EXPECT_TRUE(same_string(concat_string_text(a.string, b.text), reference(sa, tb)));
            EXPECT_TRUE(same_string(concat_text_string(a.text, b.string), reference(ta, b.string)));
            EXPECT_TRUE(same_string(concat_text_text(a.text, b.text), reference(ta, tb)));
            EXPECT_TRUE(same_string(concat_string_int(a.string, b.i),
                                    reference(sa, string_of_int(b.i))));
            EXPECT_TRUE(same_string(concat_text_int(a.text, b.i), reference(ta, string_of_int(b.i))));
            EXPECT_TRUE(same_string(concat_string_int64(a.string, b.i64),
                                    reference(sa, string_of_int64(b.i64))));
            EXPECT_TRUE(same_string(concat_text_int64(a.text, b.i64),
                                    reference(ta, string_of_int64(b.i64))));
            EXPECT_TRUE(same_string(concat_string_float(a.string, b.f),
                                    reference(sa, string_of_float(b.f))));
            EXPECT_TRUE(same_string(concat_text_float(a.text, b.f),
                                    reference(ta, string_of_float(b.f))));
            EXPECT_TRUE(same_string(concat_string_double(a.string, b.d),
                                    reference(sa, string_of_double(b.d))));
            EXPECT_TRUE(same_string(concat_text_double(a.text, b.d),
                                    reference(ta, string_of_double(b.d))));
            // With a number on the left, the expected capacity starts from the number's own
            // string, for example 32 for an int, not from the length of its digits.
            EXPECT_TRUE(same_string(concat_int_string(a.i, b.string),
                                    reference(string_of_int(a.i), b.string)));
            EXPECT_TRUE(same_string(concat_int_text(a.i, b.text), reference(string_of_int(a.i), tb)));
            EXPECT_TRUE(same_string(concat_int64_string(a.i64, b.string),
                                    reference(string_of_int64(a.i64), b.string)));
            EXPECT_TRUE(same_string(concat_int64_text(a.i64, b.text),
                                    reference(string_of_int64(a.i64), tb)));
            EXPECT_TRUE(same_string(concat_float_string(a.f, b.string),
                                    reference(string_of_float(a.f), b.string)));
            EXPECT_TRUE(same_string(concat_float_text(a.f, b.text),
                                    reference(string_of_float(a.f), tb)));
            EXPECT_TRUE(same_string(concat_double_string(a.d, b.string),
                                    reference(string_of_double(a.d), b.string)));
            EXPECT_TRUE(same_string(concat_double_text(a.d, b.text),
                                    reference(string_of_double(a.d), tb)));

            // Number appends against appending the number's own string.
            RtString t1(a.string), t2(a.string);
            // The four appends run one after another on the same string, so each starts from the
            // capacity the one before it left. The final comparison therefore catches a difference
            // in any growth step that persists to the end.
            string_append_int(&t1, b.i);
            string_append_int64(&t1, b.i64);
            string_append_float(&t1, b.f);
            string_append_double(&t1, b.d);
            string_append(&t2, string_of_int(b.i));
            string_append(&t2, string_of_int64(b.i64));
            string_append(&t2, string_of_float(b.f));
            string_append(&t2, string_of_double(b.d));
            EXPECT_TRUE(same_string(t1, t2));
        }
    }
}

TEST(StringConcat, Operators) {
    RtString s("v");
    // Addition groups from the left, so s + "=" yields a string and each later operand is appended
    // to a string. The braces around 4 select the 64-bit operand, and the f suffix the float one.
    RtString r = s + "=" + 3 + ", " + int64_t{4} + " " + 0.5 + " " + 1.5f;
    EXPECT_EQ(bytes_of(r), "v=3, 4 0.5 1.5");
    EXPECT_EQ(bytes_of("<" + s + ">"), "<v>");
    EXPECT_EQ(bytes_of(2 + s), "2v");
    // The compound forms change r in place, so the final text is the earlier one followed by v, !,
    // 7 and 0.25 without separators.
    r += s;
    r += "!";
    r += 7;
    r += 0.25;
    EXPECT_EQ(bytes_of(r), "v=3, 4 0.5 1.5v!70.25");
}

}  // namespace
