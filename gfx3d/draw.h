// Drawing of 3D objects: a slot's meshes with two animation frames blended by a factor (or a
// frame picked from a range), culled by bounding sphere, handed to GL as interleaved vertex
// arrays from buffer objects where the driver has them, with up to two texture units, sphere
// mapping, the lights and the effect of the effect light; and single 3D points and lines.
#pragma once

#include <cstdint>

#include "gfx3d/engine3d.h"

// Draws slot n (in use or not). A model-set slot binds each mesh's own textures from the slot's
// list; any other slot draws its first mesh with the textures the caller bound.
void engine3d_draw_object(Veviveve3D* engine, int32_t n, int32_t a, int32_t b, float t,
                          uint8_t range);
// Draws one mesh. Without range the drawn vertex is frame a + (frame b - frame a) * t, with t = 0
// showing frame b; with range, a .. b is a run of frames and t in 0..1 picks the place along it.
// textures: GL texture names by sprite number (a model set's list), or null for the sprites'
// own textures.
void mesh_draw(Veviveve3D* engine, MeshObjectX* mesh, int32_t a, int32_t b, float t, uint8_t range,
               const GrowArray<uint32_t>* textures);

// The frames and weight mesh_draw blends: the drawn vertex is A + (B - A) * t.
struct FramePick {
    int32_t first;  // A
    int32_t base;   // B
    float t;
};
FramePick mesh_pick_frames(int32_t frame_count, int32_t a, int32_t b, float t, uint8_t range);
// Whether the mesh, placed by the object matrix m, may be in view.
bool mesh_in_view(const Veviveve3D* engine, const AnimFrame& frame, const float m[16]);

// Untextured, unlit, smoothed point or line in colour 0xBBGGRR under the current object space.
void engine3d_draw_point(Veviveve3D* engine, const float p[3], uint32_t colour, float size);
void engine3d_draw_line(Veviveve3D* engine, const float p[3], const float q[3], uint32_t colour,
                        float width);
