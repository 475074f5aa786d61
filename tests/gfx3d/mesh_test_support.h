// Small builders of vertices and streams for the mesh tests.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "gfx3d/mesh.h"

inline MeshVertex test_vertex(float x, float y, float z, uint32_t colour = 0xFFFFFFu) {
    MeshVertex v{};
    v.pos[0] = x;
    v.pos[1] = y;
    v.pos[2] = z;
    v.colour = colour;
    mesh_colour_to_rgba(colour, v.rgba);
    return v;
}

inline void append_vertices(GrowArray<MeshVertex>* list, std::initializer_list<MeshVertex> vs) {
    for (const MeshVertex& v : vs) grow_array_append(list, v);
}

// Gives the mesh one more frame holding the stream.
inline AnimFrame* add_frame(MeshObject* mesh, std::initializer_list<MeshVertex> stream) {
    AnimFrame empty;
    grow_array_append(&mesh->frames, empty);
    AnimFrame* frame = &mesh->frames.data[mesh->frames.count - 1];
    append_vertices(&frame->stream, stream);
    return frame;
}
