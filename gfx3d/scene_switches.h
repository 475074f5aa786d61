// Small per-scene switches of the 3D engine (face culling, depth test, fog, texture offset) and
// the coordinate-axes drawing.
#pragma once

#include <cstdint>

#include "gfx3d/engine3d.h"

// 0 culling off; 1 clockwise front faces, culling on; -1 counter-clockwise front faces, culling
// on. Any other mode is stored in cull_mode and changes no GL state.
void engine3d_set_cull_mode(Veviveve3D* engine, int32_t mode);
// On: depth test with GL_LESS; off: no depth test.
void engine3d_set_depth_test(Veviveve3D* engine, uint8_t on);
// Colour -1 switches fog off. Otherwise fog on in colour 0xBBGGRR: exponential with density a,
// or linear from a to b (0 and 0 meaning the near and far distances of the scene).
void engine3d_set_fog(Veviveve3D* engine, int32_t colour, int32_t exponential, float a, float b);
// Added to every texture coordinate when meshes are drawn.
void engine3d_set_texture_offset(Veviveve3D* engine, float u, float v);
// Red, green and blue arrows of length 20 along x, y and z at the point, in view space (the
// object transform is not used).
void engine3d_draw_axes(Veviveve3D* engine, float x, float y, float z);

// Vertex array on from client memory, every other array and the array buffer off: for the
// engine's small debug drawings, between glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT) and
// glPopClientAttrib.
void engine3d_client_arrays_vertex_only();
