// Lights of the 3D engine: the eight fixed-function GL lights, the effect light that drives bump
// lighting, cel shading and stencil shadows, and the cel-shading ramp with the per-mesh ramp
// textures made from it.
#pragma once

#include <cstdint>

#include "gfx3d/engine3d.h"
#include "system/grow_array.h"

// Shading intensities 0..255 from dark to bright; empty until set or first needed.
extern GrowArray<uint8_t> cel_shading_ramp;
constexpr int32_t DEFAULT_CEL_RAMP_LENGTH = 16;
extern const uint8_t default_cel_ramp[DEFAULT_CEL_RAMP_LENGTH];

// Light debug drawing colours and sizes.
constexpr uint32_t LIGHT_DEBUG_POINT_COLOUR = 0x80C8FF;
constexpr uint32_t LIGHT_DEBUG_LINE_COLOUR = 0x6CAAE1;

// n >= 0: GL light n & 7. Cut-off 0 switches it off (and lighting with the last one); all six
// position and direction values 0 give a light along +z; cut-off 180 a directional light whose
// rays run along the direction; above 90 a point light; up to 90 a spot light. Positions are in
// the model-view coordinates current at the call.
// n < 0: the effect light (-1 bump lighting, -3 stencil shadows, any other cel shading); a
// cut-off below 0.00001 in size switches the effect off and keeps the stored light and colour.
void engine3d_set_light(Veviveve3D* engine, int32_t n, uint32_t colour, float x, float y, float z,
                        float dx, float dy, float dz, float cutoff, uint8_t debug_drawing);
// A light from the camera's direction toward the origin.
void engine3d_set_camera_light(Veviveve3D* engine, int32_t n, uint32_t colour);
// Replaces the ramp (count <= 0: the single byte 255) and discards every mesh's ramp texture so
// that the next cel-shaded draw rebuilds it.
void engine3d_set_ramp(Veviveve3D* engine, const uint8_t* bytes, int32_t count);

// Width and rows of a mesh's ramp texture for a ramp and palette length.
int32_t ramp_texture_width(int32_t ramp_length);
int32_t ramp_texture_rows(int32_t palette_length);
// Texel (row, column) of the ramp texture as red, green, blue, alpha bytes.
void ramp_texel(const GrowArray<uint32_t>& palette, const GrowArray<uint8_t>& ramp, int32_t width,
                int32_t row, int32_t column, uint8_t out[4]);
// Builds the mesh's ramp texture (one row per palette colour, shaded along the row by the ramp)
// unless it has one; bgra uploads in the driver's BGRA order. Leaves it bound on the active unit.
void mesh_build_ramp_texture(MeshObjectX* mesh, uint8_t bgra);
