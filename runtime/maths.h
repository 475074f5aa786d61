// The language's maths commands beyond the operators (angles in degrees, modulo with a defined
// zero divisor, number text lengths, rectangle overlap) and the engine-wide min/max helpers.
#pragma once

#include <cstdint>

// Trigonometry in degrees.
double sin_deg(double x);
double cos_deg(double x);
double tan_deg(double x);
double atan2_deg(double y, double x);
double asin_deg(double x);  // 90 for x >= 1, -90 for x <= -1: no domain error
double acos_deg(double x);  // 0 for x >= 1, 180 for x <= -1

// Remainders with the sign of the dividend; a zero divisor gives 0.
int32_t int_mod(int32_t a, int32_t b);
double float_mod(double x, double y);

double math_sqrt(double x);
double math_pow(double x, double y);
double math_floor(double x);
double math_ceil(double x);
double math_log(double x);

// Characters of a number's text: decimal for ints, the number-to-text rule for doubles.
int32_t int_text_length(int32_t n);
int32_t float_text_length(double x);

// 1 when the rectangles share a pixel. A size of 0 covers one pixel; a negative size extends
// backwards from the position (p = 10, s = -3 covers 8..10).
int32_t rects_overlap(int32_t x1, int32_t y1, int32_t w1, int32_t h1,
                      int32_t x2, int32_t y2, int32_t w2, int32_t h2);

// Minimum and maximum. With a NaN operand the comparison is false and the second operand wins.
int32_t max_int(int32_t a, int32_t b);
int32_t min_int(int32_t a, int32_t b);
double max_double(double a, double b);
double min_double(double a, double b);
int32_t max_int_double(int32_t a, double x);  // x truncated toward zero, or a when larger
double min_double_float(double a, float b);
