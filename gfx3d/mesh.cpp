// Mesh and frame records: construction, copying, clearing and release, and the reduction of an
// object's meshes to one frame.
#include "gfx3d/mesh.h"

#include <cstring>
#include <utility>

#include "gfx3d/engine3d.h"
#include "gfx3d/gl_release.h"
#include "gfx3d/mesh_finish.h"

namespace {

// Sets a vertex list's count to n, zero-filling the vertices that were never set.
bool vertex_list_set_count(GrowArray<MeshVertex>* list, int32_t n) {
    // The old count marks where the unset vertices begin. Going from 1 to 3 zeroes places 1 and 2;
    // going from 5 to 3 keeps the first three and clears nothing.
    int32_t kept = list->count;
    // On failure the count is left to the caller, which sets it to 0.
    if (!grow_array_reserve(list, n)) return false;
    if (n > kept) std::memset(&list->data[kept], 0, size_t(n - kept) * sizeof(MeshVertex));
    list->count = n;
    return true;
}

}  // namespace

// The member initialisers run before this body, so the copy is assigned onto an empty, valid
// frame.
AnimFrame::AnimFrame(const AnimFrame& other) { anim_frame_copy(this, other); }

AnimFrame& AnimFrame::operator=(const AnimFrame& other) {
    anim_frame_copy(this, other);
    return *this;
}

MeshObject& MeshObject::operator=(MeshObject&& other) noexcept {
    if (this == &other) return *this;
    frames = std::move(other.frames);
    draw_buffer = std::move(other.draw_buffer);
    colour_palette = std::move(other.colour_palette);
    normals_done = other.normals_done;
    tangents_done = other.tangents_done;
    // An emptied mesh must not claim finished normals, or mesh_smooth_normals would skip whatever
    // it is filled with next.
    other.normals_done = other.tangents_done = 0;
    return *this;
}

MeshObjectX& MeshObjectX::operator=(MeshObjectX&& other) noexcept {
    if (this == &other) return *this;
    // This mesh's own GL objects go first, because their names are overwritten below and could not
    // be deleted afterwards.
    mesh_release(this, true);
    // The base move touches just the base lists and flags, so the derived fields of other can
    // still be read after it.
    MeshObject::operator=(std::move(other));
    vertex_colours = other.vertex_colours;
    static_vbo = other.static_vbo;
    stream_vbo = other.stream_vbo;
    ramp_texture = other.ramp_texture;
    ramp_row_step = other.ramp_row_step;
    adjacency = std::move(other.adjacency);
    light_facing = std::move(other.light_facing);
    texture_a = other.texture_a;
    texture_b = other.texture_b;
    // Until here both meshes name the same GL objects. Without this call the source's destructor
    // would delete those that now belong to this mesh.
    mesh_forget_gl_objects(&other);
    return *this;
}

void anim_frame_init(AnimFrame* frame) {
    // The frame must already be constructed, because its lists are cleared here and not set up
    // from raw memory.
    anim_frame_destroy(frame);
    frame->radius = 0.0f;
    frame->centre[0] = frame->centre[1] = frame->centre[2] = 0.0f;
}

AnimFrame* anim_frame_copy(AnimFrame* destination, const AnimFrame& source) {
    if (destination == &source) return destination;
    destination->stream = source.stream;
    destination->triangles = source.triangles;
    destination->radius = source.radius;
    for (int i = 0; i < 3; ++i) destination->centre[i] = source.centre[i];
    return destination;
}

// Radius and centre stay as they were; anim_frame_init is what zeroes them.
void anim_frame_destroy(AnimFrame* frame) {
    grow_array_clear(&frame->triangles, true);
    grow_array_clear(&frame->stream, true);
}

bool grow_array_reserve_vertices(GrowArray<MeshVertex>* array, int32_t n) {
    return grow_array_reserve(array, n);
}

// Being virtual lets mesh_smooth_normals, which is handed a MeshObject, reach mesh_finish when the
// mesh is a MeshObjectX.
void MeshObject::finish_hook() { mesh_base_finish(this); }

void MeshObjectX::finish_hook() { mesh_finish(this); }

// The GL names are plain integers, so no member destructor would delete what they stand for.
MeshObjectX::~MeshObjectX() { mesh_release(this, true); }

void mesh_construct(MeshObject* mesh) {
    mesh_clear(mesh, true);
}

void mesh_destruct(MeshObject* mesh) {
    mesh_clear(mesh, true);
    grow_array_clear(&mesh->colour_palette, true);
    grow_array_clear(&mesh->draw_buffer, true);
    grow_array_clear(&mesh->frames, true);
}

void mesh_base_finish(MeshObject*) {}

void mesh_clear(MeshObject* mesh, bool free_storage) {
    grow_array_clear(&mesh->colour_palette, free_storage);
    grow_array_clear(&mesh->draw_buffer, free_storage);
    // The lists inside the frames are cleared while frames.count still tells how many there are;
    // the clear after the loop sets it to 0.
    for (int32_t i = 0; i < mesh->frames.count; ++i) {
        grow_array_clear(&mesh->frames.data[i].stream, free_storage);
        grow_array_clear(&mesh->frames.data[i].triangles, free_storage);
    }
    grow_array_clear(&mesh->frames, free_storage);
    mesh->normals_done = 0;
    mesh->tangents_done = 0;
}

void mesh_release(MeshObjectX* mesh, bool free_storage) {
    mesh_clear(mesh, free_storage);
    grow_array_clear(&mesh->adjacency, free_storage);
    grow_array_clear(&mesh->light_facing, free_storage);
    // The buffer calls are made only when they are available, but both names are zeroed below
    // either way, so a second release deletes nothing twice.
    if (gl_release_have_buffers()) {
        if (mesh->static_vbo) gl_release_calls.delete_buffers(1, &mesh->static_vbo);
        if (mesh->stream_vbo) gl_release_calls.delete_buffers(1, &mesh->stream_vbo);
    }
    if (mesh->ramp_texture) {
        gl_release_calls.delete_textures(1, &mesh->ramp_texture);
        mesh->ramp_texture = 0;
    }
    mesh->static_vbo = 0;
    mesh->stream_vbo = 0;
}

void mesh_trim(MeshObjectX* mesh) {
    GrowArray<AnimFrame>& frames = mesh->frames;
    // Frames past the count can still hold lists from an earlier, longer load. With 2 frames in
    // room for 8, places 2 to 7 are emptied, and this is done before the shrink changes the
    // capacity.
    for (int32_t f = frames.count; f < frames.capacity; ++f) anim_frame_destroy(&frames.data[f]);
    grow_array_shrink(&frames);
    for (int32_t f = 0; f < frames.count; ++f) {
        grow_array_shrink(&frames.data[f].stream);
        grow_array_shrink(&frames.data[f].triangles);
    }
    grow_array_shrink(&mesh->draw_buffer);
    grow_array_shrink(&mesh->colour_palette);
    grow_array_shrink(&mesh->adjacency);
    grow_array_shrink(&mesh->light_facing);
}

MeshObject* mesh_base_assign(MeshObject* destination, const MeshObject& source) {
    if (destination == &source) return destination;
    destination->frames = source.frames;
    destination->draw_buffer = source.draw_buffer;
    destination->colour_palette = source.colour_palette;
    destination->normals_done = source.normals_done;
    destination->tangents_done = source.tangents_done;
    return destination;
}

MeshObjectX* mesh_assign(MeshObjectX* destination, const MeshObjectX& source) {
    if (destination == &source) return destination;
    mesh_base_assign(destination, source);
    destination->vertex_colours = source.vertex_colours;
    // The destination's previous names are overwritten without being deleted, so it must hold no
    // GL objects of its own when this is called.
    destination->static_vbo = source.static_vbo;
    destination->stream_vbo = source.stream_vbo;
    destination->ramp_texture = source.ramp_texture;
    destination->ramp_row_step = source.ramp_row_step;
    destination->adjacency = source.adjacency;
    destination->light_facing = source.light_facing;
    return destination;
}

void mesh_forget_gl_objects(MeshObjectX* mesh) {
    mesh->static_vbo = 0;
    mesh->stream_vbo = 0;
    mesh->ramp_texture = 0;
}

void engine3d_reset_object_frames(Veviveve3D* engine, int32_t n) {
    ObjectSlot* slot = engine3d_slot(engine, n);
    if (!slot) return;
    for (int32_t m = 0; m < slot->meshes.count; ++m) {
        MeshObjectX* mesh = &slot->meshes.data[m];
        grow_array_clear(&mesh->colour_palette, true);
        grow_array_clear(&mesh->adjacency, true);
        if (mesh->frames.count > 0) {
            // The kept frame holds three stream vertices and one triangle vertex; those the old
            // frame 0 did not have are zero.
            AnimFrame kept;
            // Frame 0 is copied out first because clearing the frames below frees its lists.
            anim_frame_copy(&kept, mesh->frames.data[0]);
            if (!vertex_list_set_count(&kept.stream, 3)) kept.stream.count = 0;
            if (!vertex_list_set_count(&kept.triangles, 1)) kept.triangles.count = 0;
            grow_array_clear(&mesh->frames, true);
            grow_array_append(&mesh->frames, kept);
        }
        grow_array_clear(&mesh->light_facing, true);
        grow_array_clear(&mesh->draw_buffer, true);
        // The clear above left the count at 0, so all three vertices come out zeroed. A mesh
        // without frames gets them too.
        if (!vertex_list_set_count(&mesh->draw_buffer, 3)) mesh->draw_buffer.count = 0;
    }
}
