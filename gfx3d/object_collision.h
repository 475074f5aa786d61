// Object-level queries of the 3D engine: a sphere, box, ray or cone against the triangles of one
// animation frame of an object slot, placed by the current object transform (whose rotation and
// translation are undone; scale is not), the triangle the last test hit, and the conversion of
// points between world space and window coordinates.
#pragma once

#include <cstdint>

#include "gfx2d/gfx2d.h"
#include "gfx3d/engine3d.h"

// First vertex (in the frame's triangle list) of the triangle the last sphere, box or ray test
// hit; -1 for none. Lives for the whole process.
extern int32_t last_hit_vertex;

// A mesh whose frame f does not exist (f negative or at or beyond its frame count) or whose
// triangle list holds fewer than three vertices gives no hit; so does a slot number outside the
// table or an empty slot.
uint8_t mesh_collide_sphere(Veviveve3D* engine, const MeshObjectX* mesh, int32_t f, float radius,
                            float x, float y, float z);
uint8_t engine3d_collide_sphere(Veviveve3D* engine, int32_t n, int32_t f, float radius, float x,
                                float y, float z);
// Box centre o with half axes a1, a2, a3 (points of three floats).
uint8_t mesh_collide_box(Veviveve3D* engine, const MeshObjectX* mesh, int32_t f, const float* o,
                         const float* a1, const float* a2, const float* a3);
uint8_t engine3d_collide_box(Veviveve3D* engine, int32_t n, int32_t f, const float* o,
                             const float* a1, const float* a2, const float* a3);
// Signed distance along the normalised direction to the nearest triangle in front, else to the
// nearest one behind (negative), else 0.
float mesh_collide_ray(Veviveve3D* engine, const MeshObjectX* mesh, int32_t f, float ox, float oy,
                       float oz, float dx, float dy, float dz);
float engine3d_collide_ray(Veviveve3D* engine, int32_t n, int32_t f, float ox, float oy, float oz,
                           float dx, float dy, float dz);
// 1.0 when the cone (apex, direction, half angle in degrees) touches a triangle, else 0.0; the
// cone test leaves last_hit_vertex alone.
float mesh_collide_cone(Veviveve3D* engine, const MeshObjectX* mesh, int32_t f, float kx, float ky,
                        float kz, float dx, float dy, float dz, float half_angle);
float engine3d_collide_cone(Veviveve3D* engine, int32_t n, int32_t f, float kx, float ky, float kz,
                            float dx, float dy, float dz, float half_angle);
// 1 when the sphere overlaps the box of half sizes hx, hy, hz about the current object's origin
// along its axes.
uint8_t engine3d_sphere_in_box(Veviveve3D* engine, float x, float y, float z, float radius,
                               float hx, float hy, float hz);
// last_hit_vertex / 3, truncated toward zero (so "none" reads 0).
int32_t engine3d_last_hit_triangle();

// World point to window coordinates in the viewport (x, y, w, h with y measured downwards from
// the top): window y downwards, window z 0 (near) to 1 (far). 0 with the outputs untouched when
// the point's clip w is exactly 0.
uint8_t project_point(float x, float y, float z, float* out_x, float* out_y, float* out_z,
                      const ViewportRecord& viewport, const float projection[16],
                      const float view[16]);
// Window point (y measured upwards from the viewport's y) to world space through the inverse
// of projection x view (the identity when that is singular). 0 with the outputs untouched when
// the homogeneous w is exactly 0.
uint8_t unproject_point(float x, float y, float z, float* out_x, float* out_y, float* out_z,
                        const ViewportRecord& viewport, const float projection[16],
                        const float view[16]);
