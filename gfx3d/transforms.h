// The object-transform stack of the 3D engine (sixteen TransformLevels on the engine object),
// the matrix helpers and the 3D colour cache. Matrices are 16 floats in GL order (row r, column
// c at index 4c + r); A x B is the product glMultMatrixf forms, and a point p is transformed as
// M x (p, 1).
#pragma once

#include <cstdint>

#include "gfx3d/engine3d.h"

// Degrees to radians as the engine has always scaled them.
constexpr float DEGREES_TO_RADIANS = 0.017453292f;

// Matrix helpers.
void matrix_identity(float m[16]);
// out := a x b; out may be a or b.
void matrix_multiply(float out[16], const float a[16], const float b[16]);
// out := m x p for a 4-vector.
void matrix_transform4(float out[4], const float m[16], const float p[4]);
// The rotation of a queued (angle, x, y, z): a principal-axis turn when exactly one component
// is nonzero (its size ignored, its sign the direction), else about the normalised axis. False
// (no rotation, out untouched) for an axis of length 0.0001 or less.
bool rotation_matrix(float out[16], float angle_degrees, float x, float y, float z);

// Transform-stack operations on the current level. Queues hold at most 16 entries and the stack
// 16 levels; requests beyond are ignored.
void transform_rotate(Veviveve3D* engine, float angle, float x, float y, float z);
void transform_queue_matrix(Veviveve3D* engine, const float values[16]);
// Both restart the level (matrix := base, queues emptied) before storing their value.
void transform_set_position(Veviveve3D* engine, float x, float y, float z);
void transform_set_scale(Veviveve3D* engine, float x, float y, float z);
// Composes the current level and enters a fresh level above it; nothing on level 15.
void transform_push(Veviveve3D* engine);
// Back to the level below unchanged; on level 0 it makes level 0 fresh with the identity.
void transform_pop(Veviveve3D* engine);
// Level 0, fresh with the identity.
void transform_reset_stack(Veviveve3D* engine);
TransformLevel* transform_current(Veviveve3D* engine);

// Composes the current level's matrix (base x queued matrices x position x rotations, last
// queued first, x scale) when it is not valid.
void engine3d_update_object_matrix(Veviveve3D* engine);
// engine3d_update_object_matrix, then glMultMatrixf with the level's matrix.
void engine3d_apply_object_matrix(Veviveve3D* engine);

// The colour the 3D engine last sent with glColor4f. It is the GL state cache's colour record,
// shared with the 2D renderer, so neither can leave the other with a stale idea of GL's colour.
extern float (&engine3d_colour_cache)[4];
// Sends the colour unless it is the one last sent.
void engine3d_colour_set(float red, float green, float blue, float alpha);
// Forgets the last colour: after drawing with a colour array GL's current colour is undefined.
void engine3d_colour_cache_invalidate();
