// Finishing a built or loaded mesh: colour palette, smoothed normals and tangent frames, the
// triangle lists made from the marker-separated vertex streams, the draw buffer, bounding
// spheres, and scaling.
#pragma once

#include <cstdint>

#include "gfx3d/mesh.h"
#include "runtime/engine_limits.h"

// How the welded records and the palette are searched: by hash, or by the plain search (from
// the end of the welded records, from the start of the palette) that the hash must agree with.
enum class MeshKeySearch { HASHED, LINEAR };

// Rebuilds colour_palette from every stream vertex (frames in order, markers included) and sets
// each stream vertex's palette_index to its colour's place.
void mesh_build_palette(MeshObject* mesh, MeshKeySearch search = MeshKeySearch::HASHED);

// Turns every frame's stream into its triangle list (each entry's own colour telling markers
// from vertices), copies frame 0's list into draw_buffer and
// sets vertex_colours. A mesh without frames is left alone.
void mesh_finish(MeshObjectX* mesh);

// Smooths normals (unless already done) and/or computes tangents and binormals (unless already
// done) over shared vertices of each frame's stream, welding vertices by position or by stream
// place, then runs the mesh's finish hook. Does nothing when neither is left to do.
void mesh_smooth_normals(MeshObject* mesh, uint8_t normals, uint8_t weld, uint8_t tangents,
                         MeshKeySearch search = MeshKeySearch::HASHED);

// The vertices of the triangle list mesh_finish makes from a stream.
int64_t mesh_stream_triangle_vertices(const GrowArray<MeshVertex>& stream);
// Every frame's stream entries and the triangle vertices made from them.
int64_t mesh_loaded_vertices(const MeshObject* mesh);
// What a loaded mesh counts against the allowance: its loaded vertices and
// MESH_FRAME_LOAD_SIZE for each frame.
int64_t mesh_load_size(const MeshObject* mesh);

// Bounding sphere of every frame from its triangle list.
void mesh_compute_bounds(MeshObject* mesh);

// Scales every frame's positions (stream and triangle list) and turns its normals, tangents and
// binormals to match; then recomputes the bounds. The static vertex buffer, which holds the old
// positions, is given up so that the next draw fills a new one.
void mesh_scale(MeshObjectX* mesh, float sx, float sy, float sz);

// The welding key of a position: low 32 bits of trunc(256x + 65536y + 16777216z).
uint32_t weld_key(const float pos[3]);
