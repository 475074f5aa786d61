// Small float 3-vector arithmetic shared by the geometric code of the 3D engine. Vectors are
// normalised only when their squared length exceeds 1e-7, so near-zero vectors stay as they are.
#pragma once

#include <cmath>

struct Vec3 {
    float x, y, z;
};

inline Vec3 vec3_load(const float* p) { return Vec3{p[0], p[1], p[2]}; }
inline void vec3_store(float* out, Vec3 v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
inline Vec3 operator+(Vec3 a, Vec3 b) { return Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return Vec3{a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(float s, Vec3 a) { return Vec3{a.x * s, a.y * s, a.z * s}; }
inline float vec3_dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 vec3_cross(Vec3 a, Vec3 b) {
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float vec3_length_sq(Vec3 a) { return vec3_dot(a, a); }

constexpr float VEC3_NORMALISE_MIN_SQ = 1e-7f;

// The length, or 0 for a vector too short to be normalised.
inline float vec3_length_tol(Vec3 a) {
    float sq = vec3_length_sq(a);
    return sq > VEC3_NORMALISE_MIN_SQ ? std::sqrt(sq) : 0.0f;
}

inline Vec3 vec3_normalised(Vec3 a) {
    float len = vec3_length_tol(a);
    return len != 0.0f ? Vec3{a.x / len, a.y / len, a.z / len} : a;
}
