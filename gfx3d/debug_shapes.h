// Wire shapes the collision commands draw in debug mode to show a tested sphere or box. They are
// drawn under the current GL model-view matrix; no object transform is applied.
#pragma once

#include <cstdint>

#include "gfx3d/engine3d.h"

// The 12 vertices and 20 faces of the unit icosahedron the wire sphere is subdivided from.
extern const float icosahedron_vertices[12][3];
extern const int32_t icosahedron_faces[20][3];

// Untextured, blending off afterwards, colour 0xBBGGRR, lines of the given width.
void engine3d_draw_debug_sphere(Veviveve3D* engine, const float* centre, float radius,
                                int32_t colour, int16_t line_width);
// One triangle of the sphere's surface, split into four depth times; depth 0 is one line loop.
void draw_wire_sphere_patch(const float* centre, float radius, const float* p1, const float* p2,
                            const float* p3, int32_t depth);
// The 12 edges of the box centre +- a1 +- a2 +- a3.
void engine3d_draw_debug_box(Veviveve3D* engine, const float* centre, const float* a1,
                             const float* a2, const float* a3, int32_t colour,
                             int16_t line_width);
