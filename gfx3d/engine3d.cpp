// The 3D engine object's life, its object slots and the growth of the slot and mesh lists.
#include "gfx3d/engine3d.h"

#include <new>

#include "gfx2d/gfx2d.h"
#include "gfx3d/gl_release.h"

int32_t engine3d_use_mipmaps = 0;

namespace {

// A moved-from slot hands its GL objects to its copy: forget them before it is destroyed.
void slot_forget_gl_objects(ObjectSlot* slot) {
    for (int32_t i = 0; i < slot->meshes.held; ++i) {
        mesh_forget_gl_objects(&slot->meshes.data[i]);
    }
    slot->textures.count = 0;
}

// Discards elements that were copied elsewhere: their memory goes, their GL objects stay.
void discard_moved_slots(ObjectSlot* slots, int32_t held) {
    for (int32_t i = held - 1; i >= 0; --i) slot_forget_gl_objects(&slots[i]);
    delete[] slots;
}

void discard_moved_meshes(MeshObjectX* meshes, int32_t held) {
    for (int32_t i = held - 1; i >= 0; --i) mesh_forget_gl_objects(&meshes[i]);
    delete[] meshes;
}

int32_t grown_capacity(int32_t n, int32_t step, int32_t minimum, bool* ok) {
    int64_t wanted;
    if (n <= minimum) {
        wanted = minimum;
    } else {
        int64_t s = step > 0 ? step : 1;
        wanted = s * (int64_t(n) / s + 1);
    }
    *ok = wanted > 0 && wanted <= INT32_MAX;
    return *ok ? int32_t(wanted) : 0;
}

// A mesh copied into new storage: everything mesh_assign copies plus the texture indices.
void move_mesh(MeshObjectX* destination, const MeshObjectX& source) {
    mesh_assign(destination, source);
    destination->texture_a = source.texture_a;
    destination->texture_b = source.texture_b;
}

void copy_slot(ObjectSlot* destination, const ObjectSlot& source) {
    destination->in_use = source.in_use;
    destination->model_set = source.model_set;
    GrowArray<MeshObjectX>& meshes = destination->meshes;
    int32_t capacity =
        source.meshes.capacity <= 512 ? 512 : (source.meshes.capacity / 128 + 1) * 128;
    meshes.data = new (std::nothrow) MeshObjectX[size_t(capacity)];
    if (meshes.data) {
        meshes.capacity = capacity;
        meshes.held = capacity;
        for (int32_t i = 0; i < source.meshes.count; ++i) {
            move_mesh(&meshes.data[i], source.meshes.data[i]);
        }
        meshes.count = source.meshes.count;
    }
    meshes.step = source.meshes.step;
    meshes.minimum = source.meshes.minimum;
    grow_array_copy_rule(&destination->textures, source.textures);
}

}  // namespace

ObjectSlot::~ObjectSlot() { object_slot_clear(this, true); }

Veviveve3D::Veviveve3D(OpenGLVeviveve* renderer_) {
    objects.step = 128;
    objects.minimum = 512;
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
    slot->meshes.step = slot->meshes.minimum = 1;
    slot->textures.step = slot->textures.minimum = 1;
}

bool object_slots_reserve(GrowArray<ObjectSlot>* slots, int32_t n) {
    if (slots->capacity > n) return true;
    bool ok = false;
    int32_t capacity = grown_capacity(n, slots->step, slots->minimum, &ok);
    ObjectSlot* fresh = ok ? new (std::nothrow) ObjectSlot[size_t(capacity)] : nullptr;
    if (!fresh) {
        grow_array_clear(slots, true);
        return false;
    }
    if (slots->data) {
        for (int32_t i = 0; i < slots->count; ++i) copy_slot(&fresh[i], slots->data[i]);
        discard_moved_slots(slots->data, slots->held);
    }
    slots->data = fresh;
    slots->capacity = capacity;
    slots->held = capacity;
    return true;
}

bool mesh_array_reserve(GrowArray<MeshObjectX>* meshes, int32_t n) {
    if (meshes->capacity > n) return true;
    bool ok = false;
    int32_t capacity = grown_capacity(n, meshes->step, meshes->minimum, &ok);
    MeshObjectX* fresh = ok ? new (std::nothrow) MeshObjectX[size_t(capacity)] : nullptr;
    if (!fresh) {
        grow_array_clear(meshes, true);
        return false;
    }
    if (meshes->data) {
        for (int32_t i = 0; i < meshes->count; ++i) move_mesh(&fresh[i], meshes->data[i]);
        discard_moved_meshes(meshes->data, meshes->held);
    }
    meshes->data = fresh;
    meshes->capacity = capacity;
    meshes->held = capacity;
    return true;
}

void mesh_array_resize(GrowArray<MeshObjectX>* meshes, int32_t n) {
    if (!mesh_array_reserve(meshes, n)) return;
    meshes->count = n < 0 ? 0 : n;
}

void cmd_3d_set_mipmap(int32_t flag) { engine3d_use_mipmaps = flag; }
