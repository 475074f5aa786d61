// Reading GL state back for code that includes no GL header (tests, diagnostics): the current
// matrices and the few fixed-function values the 3D engine sets.
#pragma once

#include <cstdint>

// GL enum values of the queried state.
constexpr uint32_t GL_QUERY_MODELVIEW_MATRIX = 0x0BA6;
constexpr uint32_t GL_QUERY_PROJECTION_MATRIX = 0x0BA7;
constexpr uint32_t GL_QUERY_FOG_DENSITY = 0x0B62;
constexpr uint32_t GL_QUERY_FOG_START = 0x0B63;
constexpr uint32_t GL_QUERY_FOG_END = 0x0B64;
constexpr uint32_t GL_QUERY_FOG_MODE = 0x0B65;
constexpr uint32_t GL_QUERY_FOG_COLOR = 0x0B66;
constexpr uint32_t GL_QUERY_FRONT_FACE = 0x0B46;
constexpr uint32_t GL_QUERY_DEPTH_FUNC = 0x0B74;
constexpr uint32_t GL_QUERY_LINE_WIDTH = 0x0B21;
constexpr uint32_t GL_QUERY_SHADE_MODEL = 0x0B54;
constexpr uint32_t GL_QUERY_MATRIX_MODE = 0x0BA0;

// Values the queries return.
constexpr int32_t GL_VALUE_EXP = 0x0800;
constexpr int32_t GL_VALUE_LINEAR = 0x2601;
constexpr int32_t GL_VALUE_CW = 0x0900;
constexpr int32_t GL_VALUE_CCW = 0x0901;
constexpr int32_t GL_VALUE_LESS = 0x0201;
constexpr int32_t GL_VALUE_SMOOTH = 0x1D01;
constexpr int32_t GL_VALUE_MODELVIEW = 0x1700;

void gl_query_floats(uint32_t name, float* out);
int32_t gl_query_int(uint32_t name);
// Whether a capability is enabled in GL itself (not in the state cache).
bool gl_query_enabled(uint32_t capability);
