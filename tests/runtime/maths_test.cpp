// Maths commands: degrees, modulo, text lengths, rectangle overlap, min/max with NaN.
#include "runtime/maths.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(MathsTest, TrigonometryWorksInDegrees) {
    EXPECT_DOUBLE_EQ(sin_deg(90), 1.0);
    EXPECT_DOUBLE_EQ(sin_deg(30), 0.5);
    EXPECT_DOUBLE_EQ(cos_deg(180), -1.0);
    // A quarter turn in radians has no exact double, so the cosine comes out near 6e-17 instead of
    // 0. EXPECT_DOUBLE_EQ allows four representable steps, which around zero is far tighter than
    // that.
    EXPECT_NEAR(cos_deg(90), 0.0, 1e-15);
    // The bound is the gap between 1 and the next double, about 2.2e-16.
    EXPECT_LE(std::fabs(tan_deg(45) - 1.0), std::nextafter(1.0, 2.0) - 1.0);
    // The first argument is y: with the two swapped this would give -45.
    EXPECT_DOUBLE_EQ(atan2_deg(1, -1), 135.0);
    EXPECT_DOUBLE_EQ(atan2_deg(-1, 0), -90.0);
}

TEST(MathsTest, InverseTrigonometryClampsOutsideTheDomain) {
    struct Case { double x, asin_expected, acos_expected; };
    // The C library returns NaN for an input beyond 1 or -1; here 1.5 counts as 1 and gives 90 and
    // 0, which spares callers whose rounding slips just past the limit.
    const Case cases[] = {
        {1.0, 90, 0}, {1.5, 90, 0}, {-1.0, -90, 180}, {-2.0, -90, 180}, {0.0, 0, 90},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(asin_deg(c.x), c.asin_expected) << c.x;
        EXPECT_DOUBLE_EQ(acos_deg(c.x), c.acos_expected) << c.x;
    }
    EXPECT_NEAR(asin_deg(0.5), 30.0, 1e-12);
    EXPECT_NEAR(acos_deg(0.5), 60.0, 1e-12);
}

TEST(MathsTest, IntModKeepsTheDividendSignAndNeverTraps) {
    struct Case { int32_t a, b, expected; };
    // A zero divisor and INT_MIN with -1 are undefined for the C++ operator and trap on x86, so
    // both need their own path to 0. For INT_MIN and 3 the quotient is -715827882, which leaves
    // -2.
    const Case cases[] = {
        {7, 3, 1}, {7, -3, 1}, {-7, 3, -1}, {-7, -3, -1}, {7, 0, 0}, {0, 5, 0},
        {INT_MIN, -1, 0}, {INT_MIN, 1, 0}, {INT_MIN, 3, -2}, {INT_MAX, -1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(int_mod(c.a, c.b), c.expected) << c.a << " % " << c.b;
}

TEST(MathsTest, FloatModZeroDivisorGivesZero) {
    // fmod would give NaN for a zero divisor of either sign. A NaN divisor is not treated as zero
    // and still passes through.
    EXPECT_EQ(float_mod(7.5, 0.0), 0.0);
    EXPECT_EQ(float_mod(7.5, -0.0), 0.0);
    EXPECT_DOUBLE_EQ(float_mod(-7.5, 2), -1.5);
    EXPECT_DOUBLE_EQ(float_mod(7.5, -2), 1.5);
    EXPECT_TRUE(std::isnan(float_mod(7.5, kNaN)));
}

TEST(MathsTest, PlainFunctions) {
    EXPECT_DOUBLE_EQ(math_sqrt(16), 4.0);
    EXPECT_TRUE(std::isnan(math_sqrt(-1)));
    EXPECT_DOUBLE_EQ(math_pow(2, 10), 1024.0);
    EXPECT_DOUBLE_EQ(math_floor(-1.5), -2.0);
    EXPECT_DOUBLE_EQ(math_ceil(-1.5), -1.0);
    EXPECT_DOUBLE_EQ(math_log(std::exp(2.0)), 2.0);
}

TEST(MathsTest, TextLengths) {
    struct IntCase { int32_t n, expected; };
    // The minus sign counts as a character. INT_MIN has 11, and its digits cannot be counted by
    // negating it in 32 bits, as 2147483648 does not fit.
    const IntCase ints[] = {
        {0, 1}, {7, 1}, {-123, 4}, {10, 2}, {999999999, 9}, {INT_MAX, 10}, {INT_MIN, 11},
    };
    for (const IntCase& c : ints) EXPECT_EQ(int_text_length(c.n), c.expected) << c.n;

    EXPECT_EQ(float_text_length(1.0), 1);         // "1"
    EXPECT_EQ(float_text_length(0.5), 3);         // "0.5"
    // The text carries ten decimals, so the length is 2 + 10.
    EXPECT_EQ(float_text_length(1.0 / 3.0), 12);  // "0.3333333333"
    EXPECT_EQ(float_text_length(-2.25), 5);       // "-2.25"
}

TEST(MathsTest, RectsOverlap) {
    struct Case { int32_t r[8]; int32_t expected; };
    // The fields are x, y, width and height of one rectangle, then of the other. Sides cover whole
    // pixels: x 0 with width 10 covers 0 to 9, so a neighbour starting at 10 does not overlap. The
    // far end of INT_MAX plus INT_MAX needs more than 32 bits; wrapped around, it would land
    // before the start.
    const Case cases[] = {
        {{0, 0, 10, 10, 9, 9, 5, 5}, 1},      // pixel 9, 9 shared
        {{0, 0, 10, 10, 10, 0, 5, 5}, 0},     // touching edges share nothing
        {{0, 0, 10, 10, 0, 10, 5, 5}, 0},
        {{5, 5, 0, 0, 5, 5, 1, 1}, 1},        // size 0 covers one pixel
        {{10, 0, -3, 1, 8, 0, 1, 1}, 1},      // negative size covers 8..10
        {{10, 0, -3, 1, 7, 0, 1, 1}, 0},
        {{0, 0, 10, 10, 2, 2, 3, 3}, 1},      // contained
        {{0, 0, 10, 10, 20, 20, 3, 3}, 0},
        {{0, 0, 10, 10, 5, 20, 3, 3}, 0},     // overlap on x only
        {{INT_MAX, 0, INT_MAX, 1, INT_MAX, 0, 1, 1}, 1},  // far end beyond the int range
        {{INT_MIN, 0, INT_MIN, 1, INT_MIN, 0, 1, 1}, 1},
    };
    for (const Case& c : cases) {
        const int32_t* r = c.r;
        EXPECT_EQ(rects_overlap(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7]), c.expected)
            << r[0] << "," << r[1] << "," << r[2] << "," << r[3] << " / " << r[4] << "," << r[5]
            << "," << r[6] << "," << r[7];
        // Swapping the rectangles must not change the answer.
        EXPECT_EQ(rects_overlap(r[4], r[5], r[6], r[7], r[0], r[1], r[2], r[3]), c.expected);
    }
}

TEST(MathsTest, MinMaxInt) {
    EXPECT_EQ(max_int(3, 5), 5);
    EXPECT_EQ(max_int(5, 3), 5);
    EXPECT_EQ(min_int(3, 5), 3);
    EXPECT_EQ(min_int(-3, -5), -5);
    EXPECT_EQ(max_int(1, 0), 1);
}

// The results match "a > b ? a : b" and its mirror: a comparison with NaN is false, so b is
// returned. The argument order therefore matters: (1, NaN) gives NaN but (NaN, 1) gives 1, unlike
// fmax, which returns the number both ways.
TEST(MathsTest, MinMaxDoubleSecondOperandWinsOnNaN) {
    EXPECT_EQ(max_double(1, 2), 2.0);
    EXPECT_EQ(max_double(2, 1), 2.0);
    EXPECT_EQ(min_double(1, 2), 1.0);
    EXPECT_EQ(min_double(2, 1), 1.0);
    EXPECT_TRUE(std::isnan(max_double(1, kNaN)));
    EXPECT_EQ(max_double(kNaN, 1), 1.0);
    EXPECT_TRUE(std::isnan(min_double(1, kNaN)));
    EXPECT_EQ(min_double(kNaN, 1), 1.0);
    // Equal values: b is the result (visible with signed zeros).
    EXPECT_TRUE(std::signbit(max_double(0.0, -0.0)));
    EXPECT_TRUE(std::signbit(min_double(0.0, -0.0)));

    // The float operands are exact in binary, so widening them to double changes nothing and plain
    // equality holds.
    EXPECT_EQ(min_double_float(1.0, 2.0f), 1.0);
    EXPECT_EQ(min_double_float(3.0, 0.5f), 0.5);
    EXPECT_EQ(min_double_float(kNaN, 0.25f), 0.25);
    EXPECT_TRUE(std::isnan(min_double_float(1.0, std::numeric_limits<float>::quiet_NaN())));
}

TEST(MathsTest, MaxIntDoubleTruncatesAndSurvivesOutOfRange) {
    EXPECT_EQ(max_int_double(3, 7.9), 7);
    EXPECT_EQ(max_int_double(3, -7.9), 3);
    // Truncation is towards zero, so -7.9 becomes -7, which is above -10.
    EXPECT_EQ(max_int_double(-10, -7.9), -7);
    // Out of range and NaN truncate to INT_MIN, so a wins.
    EXPECT_EQ(max_int_double(3, 1e300), 3);
    EXPECT_EQ(max_int_double(3, -1e300), 3);
    EXPECT_EQ(max_int_double(3, kNaN), 3);
    EXPECT_EQ(max_int_double(INT_MIN, kNaN), INT_MIN);
    // The fraction is cut before the range matters: 2147483647.9 becomes INT_MAX and is not out of
    // range.
    EXPECT_EQ(max_int_double(0, 2147483647.9), INT_MAX);
}

}  // namespace
