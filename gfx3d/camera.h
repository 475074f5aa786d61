// The camera and projection of the 3D engine: perspective and orthographic matrices, the
// look-at view matrix, and entering 3D drawing (viewport, projection, GL state, default camera).
#pragma once

#include <cstdint>

#include "gfx3d/engine3d.h"

// The matrices alone, with no GL call.
void frustum_matrix_build(float left, float right, float bottom, float top, float near_plane,
                          float far_plane, float out[16]);
void ortho_matrix_build(float left, float right, float bottom, float top, float near_plane,
                        float far_plane, float out[16]);
// Rows x, y, z of the camera's frame and the translation that puts eye at the origin. A zero
// vector along the way is left unnormalised.
void look_at_build(float eye_x, float eye_y, float eye_z, float target_x, float target_y,
                   float target_z, float up_x, float up_y, float up_z, float out[16]);

// The builders, then glMultMatrixf (projections) or glLoadMatrixf (view) on the current matrix.
void frustum_matrix(float left, float right, float bottom, float top, float near_plane,
                    float far_plane, float out[16]);
void ortho_matrix(float left, float right, float bottom, float top, float near_plane,
                  float far_plane, float out[16]);
void look_at_matrix(float eye_x, float eye_y, float eye_z, float target_x, float target_y,
                    float target_z, float up_x, float up_y, float up_z, float out[16]);

// tan(u) by the engine's polynomial: exact to float precision up to u = pi / 4 and short of
// the true tangent beyond.
float projection_tangent(float u);

// Stored only; the view is rebuilt by the next engine3d_set_camera.
void engine3d_set_up_vector(Veviveve3D* engine, float x, float y, float z);
// Eye and target stored, view matrix rebuilt and loaded, transform stack reset, frustum updated.
void engine3d_set_camera(Veviveve3D* engine, float eye_x, float eye_y, float eye_z,
                         float target_x, float target_y, float target_z);

// Begins 3D drawing in the renderer's viewport: perspective for a field of view > 0 degrees,
// orthographic (half height 100 x near x tan(-fov / 2)) below 0; a field of view of exactly 0
// keeps the identity projection. Resets the GL state, the transform stack and the camera.
void engine3d_enter_3d(Veviveve3D* engine, float near_plane, float far_plane,
                       float field_of_view);
