// Stencil shadow volumes cast from the effect light: the shadow pass switch with its final
// darkening, triangle adjacency, light-facing triangles and silhouette edges, and the volume
// drawn into the stencil buffer.
#pragma once

#include <cstdint>

#include "gfx3d/engine3d.h"

// engine3d_set_shadow_pass (engine3d.h) switches the pass; this ends it and clears the depth.
void engine3d_end_shadow_pass(Veviveve3D* engine);

// One entry per edge of frame 0's triangle list, (0 -> 1), (1 -> 2), (2 -> 0) per triangle,
// paired with the triangle across it, whose edge joins the same two corner numbers
// (corner_weld.h). Built once per mesh.
void mesh_build_adjacency(MeshObjectX* mesh);
// Flags the triangles of vertices (a triangle list) that face the light, and the edges of those
// triangles that lie on the silhouette. The light is in the mesh's coordinates.
void mesh_mark_light_facing(MeshObjectX* mesh, const GrowArray<MeshVertex>& vertices,
                            const float light[3]);
// Silhouette edges extruded to infinity away from the light, counted into the stencil buffer in
// two passes; caps close the volume with the facing triangles and their extruded copies.
void mesh_draw_shadow_volume(MeshObjectX* mesh, const GrowArray<MeshVertex>& vertices,
                             const float light[3], uint8_t caps);
// The triangles mark_light_facing and the volume may read: frame 0's count, limited by the
// lists actually there.
int32_t shadow_triangle_count(const MeshObjectX* mesh, const GrowArray<MeshVertex>& vertices);
