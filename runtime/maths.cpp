// Maths commands and min/max helpers; all stateless.
#include "runtime/maths.h"

#include <cmath>

#include "runtime/number_convert.h"
#include "runtime/string_value.h"

namespace {

// Wraps the C maths library in the language's own rules. Sine, cosine and tangent scale the angle
// before the library call, the inverses scale its result, and zero divisors and arcsine or
// arccosine arguments beyond 1 are answered without calling it. Rectangles are turned by
// axis_range into one range per axis, which are then compared.
const double kDegToRad = 0.017453292519943295;
const double kRadToDeg = 57.29577951308232;

// Inclusive pixel range [lo, hi] of one axis; 64-bit so that sizes near the int limits
// cannot overflow.
void axis_range(int32_t p, int32_t s, int64_t* lo, int64_t* hi) {
    int64_t far_end;
    if (s > 0) {
        far_end = int64_t(p) + s - 1;
    } else if (s == 0) {
        far_end = p;
    } else {
        // The 1 keeps p itself among the pixels covered.
        far_end = int64_t(p) + s + 1;
    }
    *lo = far_end < p ? far_end : p;
    *hi = far_end < p ? p : far_end;
}

}  // namespace

double sin_deg(double x) {
    double r = x * kDegToRad;
    return std::sin(r);
}

double cos_deg(double x) {
    double r = x * kDegToRad;
    return std::cos(r);
}

double tan_deg(double x) {
    double r = x * kDegToRad;
    return std::tan(r);
}

double atan2_deg(double y, double x) { return std::atan2(y, x) * kRadToDeg; }

double asin_deg(double x) {
    // Catches arguments that rounding pushed just past 1, where std::asin would give NaN; a NaN
    // fails both tests and comes back as NaN.
    if (x >= 1.0) return 90.0;
    if (x <= -1.0) return -90.0;
    return std::asin(x) * kRadToDeg;
}

double acos_deg(double x) {
    if (x >= 1.0) return 0.0;
    if (x <= -1.0) return 180.0;
    return std::acos(x) * kRadToDeg;
}

int32_t int_mod(int32_t a, int32_t b) {
    if (b == 0) return 0;
    if (b == -1) return 0;  // also covers INT_MIN % -1, whose quotient does not fit
    return a % b;
}

double float_mod(double x, double y) {
    if (y == 0.0) return 0.0;
    return std::fmod(x, y);
}

double math_sqrt(double x) { return std::sqrt(x); }
double math_pow(double x, double y) { return std::pow(x, y); }
double math_floor(double x) { return std::floor(x); }
double math_ceil(double x) { return std::ceil(x); }
double math_log(double x) { return std::log(x); }

int32_t int_text_length(int32_t n) {
    int64_t v = n;
    int32_t count = 1;
    if (v < 0) {
        // Negated in 64 bits, so INT32_MIN has a positive counterpart.
        v = -v;
        ++count;
    }
    // For -120 the sign makes count 2, then 120 and 12 are divided and bring it to 4; 0 skips the
    // loop and counts 1.
    while (v >= 10) {
        v /= 10;
        ++count;
    }
    return count;
}

int32_t float_text_length(double x) {
    char buffer[64];
    return double_to_text(x, buffer, int(sizeof buffer));
}

int32_t rects_overlap(int32_t x1, int32_t y1, int32_t w1, int32_t h1,
                      int32_t x2, int32_t y2, int32_t w2, int32_t h2) {
    int64_t ax0, ax1, ay0, ay1, bx0, bx1, by0, by1;
    axis_range(x1, w1, &ax0, &ax1);
    axis_range(y1, h1, &ay0, &ay1);
    axis_range(x2, w2, &bx0, &bx1);
    axis_range(y2, h2, &by0, &by1);
    // Ranges meet when the later start is not past the earlier end: 0..9 and 9..12 share pixel 9,
    // 0..9 and 10..12 share none.
    bool x_overlap = (ax0 > bx0 ? ax0 : bx0) <= (ax1 < bx1 ? ax1 : bx1);
    bool y_overlap = (ay0 > by0 ? ay0 : by0) <= (ay1 < by1 ? ay1 : by1);
    return (x_overlap && y_overlap) ? 1 : 0;
}

int32_t max_int(int32_t a, int32_t b) { return b >= a ? b : a; }
int32_t min_int(int32_t a, int32_t b) { return a < b ? a : b; }
double max_double(double a, double b) { return a > b ? a : b; }
double min_double(double a, double b) { return b > a ? a : b; }

int32_t max_int_double(int32_t a, double x) {
    // NaN or a value outside the int range converts to INT32_MIN, so a is returned, even for x =
    // 3e9.
    int32_t t = double_to_int32(x);
    return t >= a ? t : a;
}

double min_double_float(double a, float b) {
    double wide = b;
    return wide > a ? a : wide;
}
