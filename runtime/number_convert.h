// Conversions from double to the integer kinds with the x86 result for values that do not fit:
// NaN and out-of-range values give the type's minimum (the "integer indefinite" value), never
// undefined behaviour. Everything in range truncates toward zero.
#pragma once

#include <cstdint>

inline int32_t double_to_int32(double value) {
    if (value > -2147483649.0 && value < 2147483648.0) return static_cast<int32_t>(value);
    return INT32_MIN;
}

inline int64_t double_to_int64(double value) {
    if (value >= -9223372036854775808.0 && value < 9223372036854775808.0) {
        return static_cast<int64_t>(value);
    }
    return INT64_MIN;
}
