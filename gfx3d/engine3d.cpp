// The 3D engine object's life, its object slots and the growth of the slot and mesh lists.
#include "gfx3d/engine3d.h"

#include <new>
#include <utility>

#include "gfx2d/gfx2d.h"
#include "gfx3d/gl_release.h"

int32_t engine3d_use_mipmaps = 0;

ObjectSlot& ObjectSlot::operator=(ObjectSlot&& other) noexcept {
    if (this == &other) return *this;
    object_slot_clear(this, true);
    in_use = other.in_use;
    model_set = other.model_set;
    meshes = std::move(other.meshes);
    textures = std::move(other.textures);
    return *this;
}

ObjectSlot::~ObjectSlot() { object_slot_clear(this, true); }

Veviveve3D::Veviveve3D(OpenGLVeviveve* renderer_) {
    light_mask = 0;
    build_frame = 0;
    smoothing_mode = 2;
    renderer = renderer_;
    current_level = 0;
    shadow_pass = 0;
    current_shader = -1;
    object_slots_reserve(&objects, OBJECT_SLOT_COUNT);
    // The rest of the engine indexes 4096 slots; without storage for them there are none.
    objects.count = objects.capacity >= OBJECT_SLOT_COUNT ? OBJECT_SLOT_COUNT : 0;
    for (ShaderSlot& s : shader_slots) s = ShaderSlot{0, 0, 0};
    if (renderer) {
        renderer->engine3d = this;
        // The 2D labels and billboards read the camera through these.
        renderer_link_3d_matrices(renderer, projection_matrix, view_matrix);
    }
}

// Shutdown frees the renderer before the 3D engine, so the destructor must not reach it.
Veviveve3D::~Veviveve3D() {
    // Every slot of the storage, from the last to the first.
    grow_array_clear(&objects, true);
    if (gl_release_have_shader_objects()) {
        for (ShaderSlot& s : shader_slots) {
            if (s.program) gl_release_calls.delete_object(s.program);
            if (s.vertex_shader) gl_release_calls.delete_object(s.vertex_shader);
            if (s.fragment_shader) gl_release_calls.delete_object(s.fragment_shader);
            s = ShaderSlot{0, 0, 0};
        }
    }
}

Veviveve3D* engine3d_construct(void* object, OpenGLVeviveve* renderer) {
    return new (object) Veviveve3D(renderer);
}

ObjectSlot* engine3d_slot(Veviveve3D* engine, int32_t n) {
    if (!engine || n < 0 || n >= engine->objects.count) return nullptr;
    return &engine->objects.data[n];
}

void object_slot_clear(ObjectSlot* slot, bool free_storage) {
    for (int32_t i = 0; i < slot->meshes.count; ++i) {
        mesh_release(&slot->meshes.data[i], free_storage);
    }
    // Destroying the storage runs each mesh's destructor, last to first.
    if (free_storage) grow_array_clear(&slot->meshes, true);
    slot->in_use = 0;
    slot->meshes.count = 0;
    slot->model_set = 0;
    if (slot->textures.count > 0) {
        gl_release_calls.delete_textures(slot->textures.count, slot->textures.data);
    }
    if (free_storage) grow_array_clear(&slot->textures, true);
    slot->textures.count = 0;
}

void object_slot_clear_for_load(ObjectSlot* slot) {
    object_slot_clear(slot, false);
    for (int32_t i = 0; i < slot->meshes.capacity; ++i) {
        MeshObjectX& mesh = slot->meshes.data[i];
        mesh.vertex_colours = 0;
        mesh.ramp_row_step = 0.0f;
        mesh.texture_a = 0;
        mesh.texture_b = 0;
    }
}

void object_slot_trim(ObjectSlot* slot) {
    GrowArray<MeshObjectX>& meshes = slot->meshes;
    grow_array_shrink(&meshes);
    for (int32_t i = meshes.count; i < meshes.capacity; ++i) mesh_release(&meshes.data[i], true);
    for (int32_t i = 0; i < meshes.count; ++i) mesh_trim(&meshes.data[i]);
    grow_array_shrink(&slot->textures);
}

bool object_slots_reserve(GrowArray<ObjectSlot>* slots, int32_t n) {
    return grow_array_reserve(slots, n);
}

bool mesh_array_reserve(GrowArray<MeshObjectX>* meshes, int32_t n) {
    return grow_array_reserve(meshes, n);
}

void mesh_array_resize(GrowArray<MeshObjectX>* meshes, int32_t n) {
    if (!mesh_array_reserve(meshes, n)) return;
    meshes->count = n < 0 ? 0 : n;
}

void cmd_3d_set_mipmap(int32_t flag) { engine3d_use_mipmaps = flag; }
