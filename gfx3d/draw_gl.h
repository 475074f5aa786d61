// GL helpers shared by mesh drawing, the effects and the shadow volumes: interleaved vertex-array
// pointers, texture-unit selection, sprite texture lookup and the vertex buffers of a mesh.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>
#include <cstdint>

#include "gfx3d/engine3d.h"

constexpr GLsizei MESH_VERTEX_STRIDE = GLsizei(sizeof(MeshVertex));

// base is a buffer offset (0) while a buffer object is bound, else the vertices in memory.
inline const void* draw_array_pointer(const uint8_t* base, size_t field_offset) {
    return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(base) + field_offset);
}

// Whether the upper 3 x 3 of an object matrix is the identity (no turn or scale), and the length
// of its column c (the scale along that axis).
inline bool matrix_upper_identity(const float m[16]) {
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            if (m[4 * c + r] != (r == c ? 1.0f : 0.0f)) return false;
        }
    }
    return true;
}
float matrix_column_length(const float m[16], int c);

// Whether the driver has the buffer-object calls mesh drawing needs.
bool draw_have_buffers();
// Makes texture unit i active for the client arrays and, where it can, for the server state.
void draw_select_unit(int32_t unit);
// The GL texture for a sprite number: entry `sprite` of the list when one is given (0 outside
// it), else the sprite's own texture, its mip-mapped copy with the flag; 0 for a bad number.
uint32_t draw_sprite_texture(const OpenGLVeviveve* renderer, int32_t sprite, int32_t mipmapped,
                             const GrowArray<uint32_t>* textures);
// Binds a texture on the active unit with texturing enabled.
void draw_bind_texture(uint32_t name);
// A texture-coordinate array of two floats at field_offset of each vertex.
void draw_texcoord_array(const uint8_t* base, size_t field_offset);
// Creates the buffer when its name is 0, binds it and fills it with count vertices when fill is
// set (or it was just created).
void draw_upload_buffer(uint32_t* name, const MeshVertex* vertices, int32_t count, GLenum usage,
                        bool fill);
