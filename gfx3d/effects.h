// The bump-light (dot3) and cel-shading effects of mesh drawing: the effect light in the mesh's
// own coordinates, the per-vertex values written into the draw buffer, the texture-unit set-up
// and the cel outline. Steps of mesh_draw while the effect light is active.
#pragma once

#include <cstdint>

#include "gfx3d/engine3d.h"

// The inverse of the object matrix of the mesh being drawn (the matrix itself when singular), and
// the effect light transformed by it.
extern float object_matrix_inverse[16];
extern float effect_light_object[3];

// Gauss-Jordan inverse; false (out unchanged) when a pivot is exactly 0.
bool effect_invert_matrix(const float m[16], float out[16]);
// Fills object_matrix_inverse and effect_light_object for object matrix m.
void effect_prepare(const Veviveve3D* engine, const float m[16]);

// The effect values of one drawn vertex (already blended): kind 1 its light_vec from the given
// tangent frame, kind 2 the ramp s and t in the first two floats of its binormal.
void effect_vertex_values(const Veviveve3D* engine, const MeshObjectX* mesh, MeshVertex* vertex,
                          const float tangent[3], const float binormal[3]);
// Whether the driver lists the dot3 texture combine.
bool effect_have_dot3();

// Texture units of kinds 1 and 2 for the vertex array at base (a buffer offset or memory).
void effect_setup_units(Veviveve3D* engine, MeshObjectX* mesh, const uint8_t* base,
                        const GrowArray<uint32_t>* textures);
// The outline width for the cel outline, 0 when it is skipped.
float effect_outline_width(const Veviveve3D* engine, const AnimFrame& frame, const float m[16]);
// The black outline of a cel-shaded mesh: back faces of the mesh pushed out along the normals.
// The textures bound before it are bound again afterwards (from the list when one is given).
void effect_outline_pass(Veviveve3D* engine, MeshObjectX* mesh, const AnimFrame& frame,
                         const float m[16], const GrowArray<uint32_t>* textures);
