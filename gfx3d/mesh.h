// Meshes of the 3D engine: animation frames with their built vertex stream and triangle list,
// the mesh base record and the slot mesh MeshObjectX with its GL objects, and the growth, copy,
// clear and release rules of their lists.
#pragma once

#include <cstdint>

#include "gfx3d/mesh_vertex.h"
#include "system/grow_array.h"

struct Veviveve3D;

// One animation frame: the vertices as built (group-start markers included) and the same frame
// as a plain triangle list, with its bounding sphere.
struct AnimFrame {
    GrowArray<MeshVertex> stream;
    GrowArray<MeshVertex> triangles;
    float radius = 0.0f;
    float centre[3] = {0.0f, 0.0f, 0.0f};

    AnimFrame() noexcept = default;  // anim_frame_init
    AnimFrame(const AnimFrame& other);
    AnimFrame& operator=(const AnimFrame& other);  // anim_frame_copy
    AnimFrame(AnimFrame&& other) noexcept = default;
    AnimFrame& operator=(AnimFrame&& other) noexcept = default;
    ~AnimFrame() = default;                        // anim_frame_destroy
};

// Two lists and numbers: frames move as bytes.
template <>
struct Relocatable<AnimFrame> : std::true_type {};

// One edge of a triangle for shadow volumes.
struct AdjacencyEntry {
    int32_t neighbour;   // triangle sharing the edge, -1 = none
    uint8_t silhouette;  // 1 when the edge is on the light's silhouette
};

// The mesh base. Its one virtual operation is the finish hook; it has no virtual destructor and
// is never deleted through a base pointer.
struct MeshObject {
    GrowArray<AnimFrame> frames;
    GrowArray<MeshVertex> draw_buffer;
    GrowArray<uint32_t> colour_palette;
    int32_t normals_done = 0;
    int32_t tangents_done = 0;

    MeshObject() noexcept = default;  // mesh_construct
    ~MeshObject() = default;          // mesh_destruct: every list's storage freed
    MeshObject(const MeshObject&) = delete;
    MeshObject& operator=(const MeshObject&) = delete;
    // Takes the source's lists and flags, leaving it empty (growth moves meshes this way).
    MeshObject& operator=(MeshObject&& other) noexcept;

    // mesh_base_finish here; mesh_finish in MeshObjectX.
    virtual void finish_hook();
};

// The mesh kept in object slots.
struct MeshObjectX final : MeshObject {
    int32_t vertex_colours = 0;  // 1: drawing hands rgba to GL as a colour array
    uint32_t static_vbo = 0;     // GL buffer names, 0 = none
    uint32_t stream_vbo = 0;
    uint32_t ramp_texture = 0;   // cel-shading ramp, 0 = none
    float ramp_row_step = 0.0f;
    GrowArray<AdjacencyEntry> adjacency;
    GrowArray<uint8_t> light_facing;
    int32_t texture_a = 0;       // in a model-set slot: indices into the slot's textures
    int32_t texture_b = 0;

    MeshObjectX() noexcept = default;
    ~MeshObjectX();  // mesh_release(true), then the lists
    // Takes everything, GL objects and texture indices included; the source is left empty and
    // names no GL object, so destroying it deletes none.
    MeshObjectX& operator=(MeshObjectX&& other) noexcept;
    void finish_hook() override;
};

void mesh_construct(MeshObject* mesh);
// What the destructor does, on a mesh that stays usable: every list's storage freed.
void mesh_destruct(MeshObject* mesh);
void mesh_base_finish(MeshObject* mesh);

// Count 0 for every list; with free_storage every list's storage is freed, else kept for reuse
// (frames beyond the count included). Clears normals_done and tangents_done.
void mesh_clear(MeshObject* mesh, bool free_storage);
// mesh_clear, then the adjacency and light-facing lists, the GL vertex buffers and the ramp
// texture. vertex_colours, ramp_row_step and the texture indices are kept.
void mesh_release(MeshObjectX* mesh, bool free_storage);
// After a load into a mesh kept for reuse: frames past the count give back their lists, and
// every list holds at most twice its count.
void mesh_trim(MeshObjectX* mesh);
// Copies the base part (frames, draw buffer, palette; both done flags).
MeshObject* mesh_base_assign(MeshObject* destination, const MeshObject& source);
// mesh_base_assign plus the MeshObjectX fields, texture indices excepted. The copy names the
// same GL objects as the source; meshes are copied only to be moved.
MeshObjectX* mesh_assign(MeshObjectX* destination, const MeshObjectX& source);
// Forgets the GL object names without deleting them: what a moved-from mesh becomes.
void mesh_forget_gl_objects(MeshObjectX* mesh);

void anim_frame_init(AnimFrame* frame);
// Both lists take the source's vertices; radius and centre copied. Copying a frame onto itself
// does nothing. A list that cannot be had ends empty.
AnimFrame* anim_frame_copy(AnimFrame* destination, const AnimFrame& source);
void anim_frame_destroy(AnimFrame* frame);

// Room for n vertices in a vertex list (the generic GrowArray reserve).
bool grow_array_reserve_vertices(GrowArray<MeshVertex>* array, int32_t n);

// Reduces every mesh of slot n to one frame holding the first three stream vertices and the
// first triangle vertex of the old frame 0, with a three-vertex draw buffer; palette, adjacency
// and light-facing data are dropped. A slot number outside the table does nothing.
void engine3d_reset_object_frames(Veviveve3D* engine, int32_t n);
