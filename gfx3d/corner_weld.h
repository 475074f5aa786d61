// Corner numbers of a triangle list: the corners that count as one where the shadow adjacency
// pairs the edges of triangles.
#pragma once

#include <cstdint>

#include "gfx3d/mesh_vertex.h"

// Corners closer than this in each coordinate count as one.
constexpr float ADJACENCY_WELD = 0.00001f;

// corner[i] for each of the n corners of v: the lowest index j whose position differs from that
// of corner i by less than ADJACENCY_WELD in each of x, y and z, as floats subtract; never above i.
// A position that is not finite welds with nothing, itself included (corner[i] = i). False
// without memory, corner[] then undefined.
bool corner_numbers(const MeshVertex* v, int32_t n, int32_t* corner);

// The steps every corner search so far has taken: comparisons of its sorts, cells looked up,
// positions scanned, binary search, Fenwick and merge steps. The search's comment bounds them.
uint64_t corner_search_steps();
