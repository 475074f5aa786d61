// The object builder: vertex streams of the slot's first mesh, one frame at a time.
#include "gfx3d/object_build.h"

#include <cstdio>

#include "gfx3d/engine3d.h"
#include "gfx3d/mesh_finish.h"
#include "runtime/runtime_error.h"

// Builds the first mesh of one object slot through a series of calls that append group markers and
// vertices to a frame's stream; the end call then checks the streams and completes the mesh.
// building_slot selects the slot and engine->build_frame the frame that receives entries, and both
// are looked up afresh in each call. engine3d_begin_object has to come first, since without a mesh
// under construction the other calls return without adding anything. engine3d_end_object resets
// building_slot to -1 on each of its paths, so a finished or refused object takes no more
// vertices.
int32_t building_slot = -1;

namespace {

// The mesh being built, or null while nothing is.
MeshObjectX* built_mesh(Veviveve3D* engine) {
    ObjectSlot* slot = engine3d_slot(engine, building_slot);
    if (!slot || slot->meshes.count < 1) return nullptr;
    return &slot->meshes.data[0];
}

// The stream of the frame that receives vertices.
GrowArray<MeshVertex>* build_stream(Veviveve3D* engine) {
    MeshObjectX* mesh = built_mesh(engine);
    if (!mesh || engine->build_frame < 0 || engine->build_frame >= mesh->frames.count) {
        return nullptr;
    }
    return &mesh->frames.data[engine->build_frame].stream;
}

}  // namespace

void engine3d_begin_object(Veviveve3D* engine, int32_t n, int32_t group_type) {
    ObjectSlot* slot = engine3d_slot(engine, n);
    if (!slot) {
        building_slot = -1;
        return;
    }
    engine->build_frame = 0;
    object_slot_clear(slot, false);
    // Stays -1 until the mesh exists, so a failed reservation leaves no build open.
    building_slot = -1;
    if (!mesh_array_reserve(&slot->meshes, 1)) return;
    slot->meshes.count = 1;
    building_slot = n;
    AnimFrame empty;
    grow_array_append(&slot->meshes.data[0].frames, empty);
    // The staging vertex outlives an object; without this reset the last normal of the previous
    // one would carry over into this one.
    engine->staging_vertex.normal[0] = 0.0f;
    engine->staging_vertex.normal[1] = 0.0f;
    engine->staging_vertex.normal[2] = 1.0f;
    engine3d_begin_group(engine, group_type);
}

void engine3d_select_frame(Veviveve3D* engine, int32_t n) {
    MeshObjectX* mesh = built_mesh(engine);
    // INT32_MAX is refused because the frame count n + 1 would overflow.
    if (!mesh || n < 0 || n == INT32_MAX || mesh->frames.count < 1) return;
    GrowArray<AnimFrame>* frames = &mesh->frames;
    if (frames->count <= n) {
        int32_t old_count = frames->count;
        if (!grow_array_reserve(frames, n + 1)) return;
        // Storage beyond the count may hold released frames: make the new ones empty.
        for (int32_t i = old_count; i <= n; ++i) {
            AnimFrame& frame = frames->data[i];
            frame.stream.count = 0;
            frame.triangles.count = 0;
            frame.radius = 0.0f;
            frame.centre[0] = frame.centre[1] = frame.centre[2] = 0.0f;
        }
        frames->count = n + 1;
    }
    // Taken only after the reservation, which may move the frame storage.
    AnimFrame& frame = frames->data[n];
    const GrowArray<MeshVertex>& first = frames->data[0].stream;
    // Only the selected frame gets the marker. Going from frame 0 straight to frame 2 also creates
    // frame 1, which stays at 0 entries and makes engine3d_end_object refuse the object unless it
    // is filled later.
    if (frame.stream.count == 0 && first.count > 0) {
        MeshVertex opening = first.data[0];
        grow_array_append(&frame.stream, opening);
    }
    engine->build_frame = n;
}

void engine3d_set_normal(Veviveve3D* engine, float nx, float ny, float nz) {
    if (!built_mesh(engine)) return;
    engine->staging_vertex.normal[0] = nx;
    engine->staging_vertex.normal[1] = ny;
    engine->staging_vertex.normal[2] = nz;
}

void engine3d_begin_group(Veviveve3D* engine, int32_t group_type) {
    GrowArray<MeshVertex>* stream = build_stream(engine);
    if (!stream) return;
    grow_array_append(stream, mesh_marker_vertex(mesh_marker_for_group(group_type)));
}

void engine3d_add_vertex(Veviveve3D* engine, float x, float y, float z, float u, float v,
                         uint32_t colour) {
    GrowArray<MeshVertex>* stream = build_stream(engine);
    if (!stream) return;
    // Position, texture coordinates and colour are overwritten here, but the normal is left as it
    // was, so one engine3d_set_normal call holds for all following vertices until the next.
    MeshVertex& s = engine->staging_vertex;
    s.pos[0] = x;
    s.pos[1] = y;
    s.pos[2] = z;
    s.tex_u = u;
    s.tex_v = -v;
    s.colour = colour;
    mesh_colour_to_rgba(colour, s.rgba);
    grow_array_append(stream, s);
    // The count includes group markers: the first vertex after engine3d_begin_object prints "0 2".
    std::printf("%d %d\n", int(engine->build_frame), int(stream->count));
}

void engine3d_end_object(Veviveve3D* engine) {
    ObjectSlot* slot = engine3d_slot(engine, building_slot);
    MeshObjectX* mesh = built_mesh(engine);
    if (!slot || !mesh) {
        building_slot = -1;
        return;
    }
    slot->model_set = 0;
    // The opening marker counts as an entry, so a marker with a single vertex (2 entries) is
    // refused and a marker with two vertices (3) passes.
    if (mesh->frames.count < 1 || mesh->frames.data[0].stream.count <= 2) {
        mesh_release(mesh, true);
        slot->in_use = 0;
        building_slot = -1;
        return;
    }
    slot->in_use = 1;
    int32_t m = mesh->frames.data[0].stream.count;
    for (int32_t i = 0; i < mesh->frames.count; ++i) {
        int32_t count = mesh->frames.data[i].stream.count;
        if (count == m) continue;
        // Three numbers of at most 11 characters keep the message below 100 characters, well
        // within the buffer.
        char line[160];
        std::snprintf(line, sizeof line,
                      "Frame %d has %d nodes, but must have (like frame 0) %d nodes\n", int(i),
                      int(count), int(m));
        debug_print_text(line);
        slot->in_use = 0;
        building_slot = -1;
        return;
    }
    mesh_build_palette(mesh);
    // Any other mode keeps the normals given with the vertices.
    if (engine->smoothing_mode == 1) {
        mesh_smooth_normals(mesh, 1, 0, 0);
    } else if (engine->smoothing_mode == 2) {
        mesh_smooth_normals(mesh, 1, 1, 0);
    }
    if (mesh->draw_buffer.count == 0) mesh_finish(mesh);
    mesh_compute_bounds(mesh);
    building_slot = -1;
}
