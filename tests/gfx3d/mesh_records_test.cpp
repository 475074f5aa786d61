// Mesh and frame records: the growth and copy rules, frame copies, mesh copies, clear and
// release, and the reduction of an object to one frame.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "gfx3d/engine3d.h"
#include "gfx3d/mesh_finish.h"
#include "tests/gfx3d/engine_fixture.h"
#include "tests/gfx3d/gl_release_recorder.h"
#include "tests/gfx3d/mesh_test_support.h"

namespace {

TEST(MeshLists, GrowthRule) {
    struct Case {
        int32_t step, minimum, n, capacity;
    } cases[] = {{128, 512, 512, 512}, {128, 512, 513, 640}, {128, 512, 4096, 4224},
                 {1, 1, 0, 1},         {1, 1, 1, 1},         {1, 1, 3, 4}};
    for (const Case& c : cases) {
        GrowArray<MeshVertex> list(c.step, c.minimum);
        ASSERT_TRUE(grow_array_reserve_vertices(&list, c.n));
        EXPECT_EQ(list.capacity, c.capacity) << c.step << " " << c.n;
    }
    // Exactly the capacity reallocates, to the same capacity, keeping the counted vertices.
    GrowArray<MeshVertex> list;
    grow_array_reserve_vertices(&list, 1);
    append_vertices(&list, {test_vertex(1, 2, 3)});
    MeshVertex* before = list.data;
    ASSERT_TRUE(grow_array_reserve_vertices(&list, 512));
    EXPECT_NE(list.data, before);
    EXPECT_EQ(list.capacity, 512);
    EXPECT_EQ(list.data[0].pos[1], 2.0f);
}

TEST(MeshLists, FrameCopy) {
    AnimFrame source;
    for (int i = 0; i < 5; ++i) append_vertices(&source.stream, {test_vertex(float(i), 0, 0)});
    append_vertices(&source.triangles, {test_vertex(7, 0, 0)});
    source.radius = 2.5f;
    source.centre[2] = -1.0f;

    AnimFrame copy;
    anim_frame_copy(&copy, source);
    EXPECT_EQ(copy.stream.count, 5);
    EXPECT_EQ(copy.stream.capacity, 6);
    EXPECT_EQ(copy.stream.step, 1);
    EXPECT_EQ(copy.stream.minimum, 1);
    EXPECT_EQ(copy.triangles.count, 1);
    EXPECT_EQ(copy.triangles.capacity, 1);
    EXPECT_EQ(copy.stream.data[4].pos[0], 4.0f);
    EXPECT_EQ(copy.radius, 2.5f);
    EXPECT_EQ(copy.centre[2], -1.0f);
    EXPECT_NE(copy.stream.data, source.stream.data);

    // Onto itself: nothing changes, not even the growth settings.
    MeshVertex* data = source.stream.data;
    anim_frame_copy(&source, source);
    EXPECT_EQ(source.stream.data, data);
    EXPECT_EQ(source.stream.step, 128);
    EXPECT_EQ(source.stream.count, 5);
}

TEST(MeshLists, MovedFramesEndAsCopiedOnes) {
    // Sources of every shape: empty, one vertex, full lists (no room for the copy's capacity),
    // lists with room, and a destination that already has room of its own.
    struct Case {
        int32_t stream_vertices, stream_capacity, triangle_vertices, destination_capacity;
    } cases[] = {{0, 0, 0, 0},  {1, 512, 0, 0}, {5, 5, 3, 0},   {5, 6, 2, 0},
                 {5, 512, 0, 0}, {700, 700, 9, 0}, {3, 512, 3, 64}, {40, 512, 3, 10}};
    for (const Case& c : cases) {
        auto make = [&c](AnimFrame* frame) {
            frame->stream.step = frame->stream.minimum = c.stream_capacity > 0 ? c.stream_capacity : 1;
            for (int i = 0; i < c.stream_vertices; ++i) {
                append_vertices(&frame->stream, {test_vertex(float(i), 1, 2)});
            }
            for (int i = 0; i < c.triangle_vertices; ++i) {
                append_vertices(&frame->triangles, {test_vertex(0, float(i), 0)});
            }
            frame->radius = 3.0f;
            frame->centre[1] = 4.0f;
        };
        AnimFrame source, moved_source, copied, moved;
        make(&source);
        make(&moved_source);
        for (AnimFrame* d : {&copied, &moved}) {
            d->stream.step = d->stream.minimum = 1;
            if (c.destination_capacity) grow_array_reserve(&d->stream, c.destination_capacity - 1);
        }
        anim_frame_copy(&copied, source);
        moved = std::move(moved_source);
        for (auto list : {&AnimFrame::stream, &AnimFrame::triangles}) {
            const GrowArray<MeshVertex>& a = copied.*list;
            const GrowArray<MeshVertex>& b = moved.*list;
            ASSERT_EQ(a.count, b.count) << c.stream_vertices;
            EXPECT_EQ(a.capacity, b.capacity) << c.stream_vertices;
            EXPECT_EQ(a.step, b.step);
            EXPECT_EQ(a.minimum, b.minimum);
            for (int32_t i = 0; i < a.count; ++i) {
                EXPECT_EQ(std::memcmp(a.data[i].pos, b.data[i].pos, sizeof a.data[i].pos), 0);
                EXPECT_EQ(a.data[i].colour, b.data[i].colour);
            }
        }
        EXPECT_EQ(moved.radius, 3.0f);
        EXPECT_EQ(moved.centre[1], 4.0f);
        EXPECT_EQ(moved_source.stream.count, 0);
    }
    // A frame list of step 1 growing frame by frame keeps copy-shaped frames.
    GrowArray<AnimFrame> frames(1, 1);
    for (int f = 0; f < 20; ++f) {
        AnimFrame frame;
        for (int i = 0; i <= f; ++i) append_vertices(&frame.stream, {test_vertex(float(f), 0, 0)});
        grow_array_append(&frames, frame);
    }
    for (int f = 0; f < 20; ++f) {
        const GrowArray<MeshVertex>& s = frames.data[f].stream;
        EXPECT_EQ(s.count, f + 1);
        EXPECT_EQ(s.capacity, f == 0 ? 1 : f + 2);
        EXPECT_EQ(s.step, 1);
        EXPECT_EQ(s.data[f].pos[0], float(f));
    }
}

TEST(MeshLists, MeshCopyFollowsTheCopyRuleAndKeepsTextureIndices) {
    MeshObjectX source;
    add_frame(&source, {test_vertex(0, 0, 0), test_vertex(1, 0, 0)});
    source.static_vbo = 5;
    source.ramp_texture = 6;
    source.ramp_row_step = 0.25f;
    source.vertex_colours = 1;
    source.normals_done = 1;
    source.texture_a = 8;
    for (int i = 0; i < 600; ++i) grow_array_append(&source.light_facing, uint8_t(i));

    MeshObjectX copy;
    copy.texture_a = 1;
    copy.texture_b = 2;
    mesh_assign(&copy, source);
    EXPECT_EQ(copy.colour_palette.count, 0);
    EXPECT_EQ(copy.colour_palette.capacity, 512);  // even an empty list gets storage
    EXPECT_EQ(copy.frames.count, 1);
    EXPECT_EQ(copy.frames.capacity, 512);
    EXPECT_EQ(copy.frames.data[0].stream.count, 2);
    EXPECT_EQ(copy.light_facing.count, 600);
    EXPECT_EQ(copy.light_facing.capacity, 768);  // source 640: (640 / 128 + 1) * 128
    EXPECT_EQ(copy.light_facing.data[599], uint8_t(599));
    EXPECT_EQ(copy.static_vbo, 5u);
    EXPECT_EQ(copy.ramp_texture, 6u);
    EXPECT_EQ(copy.ramp_row_step, 0.25f);
    EXPECT_EQ(copy.vertex_colours, 1);
    EXPECT_EQ(copy.normals_done, 1);
    EXPECT_EQ(copy.texture_a, 1);
    EXPECT_EQ(copy.texture_b, 2);
    // The copy is a move: only one of the two may delete the GL objects.
    mesh_forget_gl_objects(&copy);
    GlReleaseRecorder gl;
    mesh_release(&copy, true);
    EXPECT_TRUE(gl.log.buffers.empty());
    EXPECT_TRUE(gl.log.texture_calls.empty());
    mesh_forget_gl_objects(&source);
}

TEST(MeshLists, ReleaseKeepingStorage) {
    GlReleaseRecorder gl;
    MeshObjectX mesh;
    add_frame(&mesh, {mesh_marker_vertex(MESH_MARKER_LIST), test_vertex(0, 0, 0),
                      test_vertex(1, 0, 0), test_vertex(0, 1, 0)});
    mesh_build_palette(&mesh);
    mesh_smooth_normals(&mesh, 1, 1, 1);
    mesh_compute_bounds(&mesh);
    grow_array_append(&mesh.adjacency, AdjacencyEntry{-1, 0});
    mesh.static_vbo = 31;
    mesh.stream_vbo = 32;
    mesh.ramp_texture = 33;
    mesh.vertex_colours = 1;
    mesh.texture_b = 4;
    const AnimFrame* frames = mesh.frames.data;
    const MeshVertex* stream = mesh.frames.data[0].stream.data;

    mesh_release(&mesh, false);
    EXPECT_EQ(mesh.frames.count, 0);
    EXPECT_EQ(mesh.frames.data, frames);
    EXPECT_EQ(mesh.frames.data[0].stream.data, stream);
    EXPECT_EQ(mesh.frames.data[0].stream.count, 0);
    EXPECT_EQ(mesh.frames.data[0].triangles.count, 0);
    EXPECT_EQ(mesh.draw_buffer.count, 0);
    EXPECT_NE(mesh.draw_buffer.data, nullptr);
    EXPECT_EQ(mesh.colour_palette.count, 0);
    EXPECT_EQ(mesh.normals_done, 0);
    EXPECT_EQ(mesh.tangents_done, 0);
    EXPECT_EQ(mesh.static_vbo | mesh.stream_vbo | mesh.ramp_texture, 0u);
    EXPECT_EQ(mesh.adjacency.count, 0);
    EXPECT_EQ(mesh.adjacency.step, 64);
    EXPECT_EQ(mesh.adjacency.minimum, 64);
    EXPECT_EQ(mesh.light_facing.step, 64);
    EXPECT_EQ(mesh.vertex_colours, 1);
    EXPECT_EQ(mesh.texture_b, 4);
    EXPECT_EQ(gl.log.buffers, (std::vector<uint32_t>{31, 32}));
    ASSERT_EQ(gl.log.texture_calls.size(), 1u);
    EXPECT_EQ(gl.log.texture_calls[0], (std::vector<uint32_t>{33}));

    mesh_release(&mesh, true);
    EXPECT_EQ(mesh.frames.data, nullptr);
    EXPECT_EQ(mesh.draw_buffer.data, nullptr);
    EXPECT_EQ(mesh.adjacency.data, nullptr);
}

TEST(MeshLists, ResetObjectFramesKeepsOneShortFrame) {
    Engine3dHolder holder;
    ObjectSlot* slot = engine3d_slot(holder.get(), 9);
    mesh_array_resize(&slot->meshes, 2);
    MeshObjectX* mesh = &slot->meshes.data[0];
    for (int f = 0; f < 4; ++f) {
        add_frame(mesh, {mesh_marker_vertex(MESH_MARKER_STRIP), test_vertex(float(f), 0, 0),
                         test_vertex(0, 1, 0), test_vertex(0, 0, 1), test_vertex(1, 1, 1)});
    }
    mesh_build_palette(mesh);
    mesh_finish(mesh);
    mesh_compute_bounds(mesh);
    const float radius = mesh->frames.data[0].radius;
    const MeshVertex first_triangle_vertex = mesh->frames.data[0].triangles.data[0];
    grow_array_append(&mesh->adjacency, AdjacencyEntry{2, 1});
    // The second mesh holds a frame of one vertex only.
    add_frame(&slot->meshes.data[1], {test_vertex(5, 6, 7)});

    engine3d_reset_object_frames(holder.get(), 9);
    EXPECT_EQ(mesh->frames.count, 1);
    EXPECT_EQ(mesh->frames.capacity, 1);
    EXPECT_EQ(mesh->frames.step, 1);
    EXPECT_EQ(mesh->frames.minimum, 1);
    const AnimFrame& kept = mesh->frames.data[0];
    ASSERT_EQ(kept.stream.count, 3);
    EXPECT_EQ(kept.stream.data[0].colour, MESH_MARKER_STRIP);
    EXPECT_EQ(kept.stream.data[1].pos[0], 0.0f);
    EXPECT_EQ(kept.stream.data[2].pos[1], 1.0f);
    ASSERT_EQ(kept.triangles.count, 1);
    EXPECT_EQ(kept.triangles.data[0].pos[2], first_triangle_vertex.pos[2]);
    EXPECT_EQ(kept.radius, radius);
    EXPECT_EQ(mesh->colour_palette.count, 0);
    EXPECT_EQ(mesh->colour_palette.data, nullptr);
    EXPECT_EQ(mesh->adjacency.count, 0);
    EXPECT_EQ(mesh->light_facing.count, 0);
    EXPECT_EQ(mesh->draw_buffer.count, 3);

    // Vertices the old frame did not have come out zero.
    const AnimFrame& short_frame = slot->meshes.data[1].frames.data[0];
    ASSERT_EQ(short_frame.stream.count, 3);
    EXPECT_EQ(short_frame.stream.data[0].pos[0], 5.0f);
    EXPECT_EQ(short_frame.stream.data[2].pos[0], 0.0f);
    EXPECT_EQ(short_frame.stream.data[2].colour, 0u);
    EXPECT_EQ(short_frame.triangles.data[0].pos[0], 0.0f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(slot->meshes.data[1].draw_buffer.data[i].pos[0], 0.0f);

    // Numbers outside the table and slots without meshes are left alone.
    engine3d_reset_object_frames(holder.get(), 4096);
    engine3d_reset_object_frames(holder.get(), -1);
    engine3d_reset_object_frames(holder.get(), 10);
    EXPECT_EQ(engine3d_slot(holder.get(), 10)->meshes.count, 0);
}

}  // namespace
