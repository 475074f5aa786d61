// The one 3D engine object, Veviveve3D: 4096 numbered object slots, 255 shader slots, the
// transform stack, camera, projection, frustum, light and effect state and the vertex being
// built. Start-up constructs it linked with the renderer; shutdown deletes it through its
// virtual destructor.
#pragma once

#include <cstdint>

#include "gfx3d/mesh.h"
#include "gfx3d/mesh_vertex.h"
#include "system/grow_array.h"

class OpenGLVeviveve;

constexpr int32_t OBJECT_SLOT_COUNT = 4096;
constexpr int32_t SHADER_SLOT_COUNT = 255;
constexpr int32_t TRANSFORM_LEVEL_COUNT = 16;
constexpr int32_t TRANSFORM_QUEUE_MAX = 16;

// One numbered 3D object. Owns its meshes (and through them their GL buffers and ramp textures)
// and the GL textures named in `textures`.
struct ObjectSlot {
    uint8_t in_use = 0;     // holds a finished object
    uint8_t model_set = 0;  // filled from a model set: meshes take textures from `textures`
    GrowArray<MeshObjectX> meshes;
    GrowArray<uint32_t> textures;

    ObjectSlot() noexcept = default;
    ~ObjectSlot();  // object_slot_clear(true)
    ObjectSlot(const ObjectSlot&) = delete;
    ObjectSlot& operator=(const ObjectSlot&) = delete;
    // Takes the meshes and textures (GL objects with them); the source is left empty, owning
    // nothing to delete.
    ObjectSlot& operator=(ObjectSlot&& other) noexcept;
};

struct TransformRotation {
    float angle;  // degrees
    float x, y, z;
};

// One object-transform level. Matrices are 16 floats, element (row r, column c) at 4c + r.
struct TransformLevel {
    int32_t matrix_count;
    int32_t rotation_count;
    TransformRotation rotations[TRANSFORM_QUEUE_MAX];
    float scale[3];
    float position[3];
    float matrices[TRANSFORM_QUEUE_MAX][16];
    float matrix[16];  // the composed object matrix while valid is 1
    int32_t valid;
};

// GL object handles of one shader program; 0 = none.
struct ShaderSlot {
    uint32_t program;
    uint32_t vertex_shader;
    uint32_t fragment_shader;
};

// Everything starts zero except what the constructor sets.
struct Veviveve3D {
    explicit Veviveve3D(OpenGLVeviveve* renderer);
    virtual ~Veviveve3D();
    Veviveve3D(const Veviveve3D&) = delete;
    Veviveve3D& operator=(const Veviveve3D&) = delete;

    GrowArray<ObjectSlot> objects;            // count 4096
    int32_t build_frame = 0;                  // frame the builder appends to
    float frustum_planes[6][4] = {};          // right, left, bottom, top, far, near
    ShaderSlot shader_slots[SHADER_SLOT_COUNT] = {};
    int32_t current_shader = -1;
    MeshVertex staging_vertex = {};           // each added vertex is a copy of it
    uint8_t shadow_pass = 0;
    int8_t cull_mode = 0;
    TransformLevel transform_levels[TRANSFORM_LEVEL_COUNT] = {};
    int32_t current_level = 0;
    float projection_matrix[16] = {};
    float view_matrix[16] = {};
    float texture_offset[2] = {};
    uint8_t light_mask = 0;                   // bit per GL light switched on
    uint8_t sphere_map = 0;
    OpenGLVeviveve* renderer = nullptr;       // not owned
    uint8_t effect_active = 0;
    uint8_t effect_kind = 0;                  // 1 dot3 light, 2 cel shading, 3 stencil shadows
    float effect_light[3] = {};
    uint32_t effect_colour = 0;               // 0xBBGGRR, also the shadow colour
    float up_vector[3] = {};
    float eye[3] = {};
    float target[3] = {};
    float cone_tangent = 0.0f;
    float near_plane = 0.0f;
    float far_plane = 0.0f;
    int32_t smoothing_mode = 2;               // 0 none, 1 plain, 2 welded by position
};

// Constructs the engine in object's storage (sizeof(Veviveve3D) bytes) and links it with the
// renderer both ways.
Veviveve3D* engine3d_construct(void* object, OpenGLVeviveve* renderer);

// Slot n of the table, or null for a number outside it.
ObjectSlot* engine3d_slot(Veviveve3D* engine, int32_t n);

// Empties a slot: meshes released, GL textures deleted, flags cleared. With free_storage the
// meshes are destroyed and both lists freed; without it the released meshes and the
// texture-name storage stay for reuse.
void object_slot_clear(ObjectSlot* slot, bool free_storage);
// Empties a slot for a load into it: as object_slot_clear keeping the storage, every kept mesh
// (counted or not) also losing its vertex-colour flag, ramp row step and texture indices, so
// that it reads as a new mesh.
void object_slot_clear_for_load(ObjectSlot* slot);
// After a load into a slot emptied for it: meshes past the count are destroyed and every kept
// list holds at most twice its count (mesh_trim).
void object_slot_trim(ObjectSlot* slot);
// Room for at least n slots; the count is unchanged. False (array emptied) without memory.
bool object_slots_reserve(GrowArray<ObjectSlot>* slots, int32_t n);
// Room for at least n meshes, existing ones moved with their GL objects; the count unchanged.
bool mesh_array_reserve(GrowArray<MeshObjectX>* meshes, int32_t n);
// mesh_array_reserve, then count n (0 for a negative n or when memory cannot be had).
void mesh_array_resize(GrowArray<MeshObjectX>* meshes, int32_t n);

// Switches the stencil shadow pass on (1) or off (0, darkening the stencilled pixels); the
// current value returns 0 at once. In gfx3d/shadow_volume.cpp.
int32_t engine3d_set_shadow_pass(Veviveve3D* engine, int32_t flag);

// Makes shader slot n (0..254) current; any other number, -1 included, selects no program.
// Nothing without shader objects in the driver. In gfx3d/shaders.cpp.
void engine3d_use_shader(Veviveve3D* engine, int32_t n);

// Whether 3D texture binding uses each sprite's mip-mapped texture.
extern int32_t engine3d_use_mipmaps;
void cmd_3d_set_mipmap(int32_t flag);
