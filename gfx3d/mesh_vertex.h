// The vertex record of the 3D engine: built by the object builder and the model readers, handed
// to GL as an interleaved array (stride sizeof(MeshVertex)), read by drawing and collision.
#pragma once

#include <cstdint>

struct MeshVertex {
    float pos[3];
    float normal[3];
    float tex_u;
    float tex_v;           // stored negated: builders store minus the v they are given
    float light_vec[3];    // per-draw dot3 light vector (bump effect)
    float tangent[3];
    float binormal[3];     // cel shading keeps its ramp s, t in the first two while drawing
    uint32_t colour;       // 0xBBGGRR; see the markers below
    uint8_t palette_index; // into the mesh's colour_palette
    float rgba[4];         // 0..1, derived from colour
};

// Colours from here up carry no colour of their own (rgba is white); the top three also open a
// group in a frame's vertex stream.
constexpr uint32_t MESH_COLOUR_UNTINTED = 0xFFFFFFFCu;
constexpr uint32_t MESH_MARKER_LIST = 0xFFFFFFFFu;
constexpr uint32_t MESH_MARKER_STRIP = 0xFFFFFFFEu;
constexpr uint32_t MESH_MARKER_FAN = 0xFFFFFFFDu;

// Group types of the builder: 0 list, 2 fan, anything else strip.
constexpr int32_t MESH_GROUP_LIST = 0;
constexpr int32_t MESH_GROUP_STRIP = 1;
constexpr int32_t MESH_GROUP_FAN = 2;

inline bool mesh_colour_is_marker(uint32_t colour) { return colour >= MESH_MARKER_FAN; }

// rgba of a packed colour: white for the untinted values and the markers.
inline void mesh_colour_to_rgba(uint32_t colour, float rgba[4]) {
    if (colour >= MESH_COLOUR_UNTINTED) {
        rgba[0] = rgba[1] = rgba[2] = rgba[3] = 1.0f;
        return;
    }
    rgba[0] = float(colour & 0xFF) / 255.0f;
    rgba[1] = float((colour >> 8) & 0xFF) / 255.0f;
    rgba[2] = float((colour >> 16) & 0xFF) / 255.0f;
    rgba[3] = 1.0f;
}

// The marker colour that opens a group of the given builder type.
inline uint32_t mesh_marker_for_group(int32_t type) {
    if (type == MESH_GROUP_LIST) return MESH_MARKER_LIST;
    if (type == MESH_GROUP_FAN) return MESH_MARKER_FAN;
    return MESH_MARKER_STRIP;
}

// A group-start vertex: every field 0 but the colour and a white rgba.
inline MeshVertex mesh_marker_vertex(uint32_t marker_colour) {
    MeshVertex v{};
    v.colour = marker_colour;
    mesh_colour_to_rgba(marker_colour, v.rgba);
    return v;
}
