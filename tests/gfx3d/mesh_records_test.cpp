// Mesh and frame records: built frames, frame copies, mesh copies, clear and release, and the
// reduction of an object to one frame.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "gfx3d/engine3d.h"
#include "gfx3d/mesh_finish.h"
#include "gfx3d/object_build.h"
#include "tests/gfx3d/engine_fixture.h"
#include "tests/gfx3d/gl_release_recorder.h"
#include "tests/gfx3d/mesh_test_support.h"

namespace {

TEST(MeshLists, FrameCopy) {
    AnimFrame source;
    // The vertices go in one at a time with x running 0 to 4, so the list has to grow on the way
    // and entry 4 must read 4.0 in the copy.
    for (int i = 0; i < 5; ++i) append_vertices(&source.stream, {test_vertex(float(i), 0, 0)});
    append_vertices(&source.triangles, {test_vertex(7, 0, 0)});
    source.radius = 2.5f;
    source.centre[2] = -1.0f;

    AnimFrame copy;
    anim_frame_copy(&copy, source);
    EXPECT_EQ(copy.stream.count, 5);
    EXPECT_EQ(copy.triangles.count, 1);
    EXPECT_EQ(copy.stream.data[4].pos[0], 4.0f);
    EXPECT_EQ(copy.radius, 2.5f);
    EXPECT_EQ(copy.centre[2], -1.0f);
    // The copy owns storage of its own, so changing or freeing one frame leaves the other intact.
    EXPECT_NE(copy.stream.data, source.stream.data);

    // Onto itself: nothing changes.
    MeshVertex* data = source.stream.data;
    // A copy that emptied its target before reading the source would lose the vertices, so the
    // pointer and the count must both stay as they were.
    anim_frame_copy(&source, source);
    EXPECT_EQ(source.stream.data, data);
    EXPECT_EQ(source.stream.count, 5);
}

TEST(MeshLists, BuiltFramesHoldWhatWasAddedToThem) {
    // Each build is a list of (frame, vertices) steps on a fresh slot: select the frame, add the
    // vertices. Frames beside each other, far apart, hundreds of them, and builds that go back
    // to earlier frames; a plain list of vertices per frame beside it says what each must hold.
    std::vector<std::vector<std::pair<int32_t, int32_t>>> builds = {
        {{0, 3}, {1, 3}, {2, 3}, {3, 3}},
        {{0, 2}, {700, 3}, {0, 4}, {650, 1}},
        {{0, 5}, {512, 3}},
        {{0, 3}, {639, 3}, {640, 2}, {1, 7}},
    };
    // Runs of neighbouring frames, three vertices each, filled in order without gaps.
    for (int32_t frames : {513, 1300}) {
        std::vector<std::pair<int32_t, int32_t>> steps;
        for (int32_t f = 0; f < frames; ++f) steps.push_back({f, 3});
        builds.push_back(steps);
    }
    // The fixed seed gives the same twelve builds on every run. Each starts at frame 0 and then
    // jumps among frames 0 to 1399, adding 0 to 8 vertices a step.
    std::mt19937 random(7);
    for (int b = 0; b < 12; ++b) {
        std::vector<std::pair<int32_t, int32_t>> steps = {{0, int32_t(random() % 9)}};
        for (int k = 0; k < 40; ++k) {
            steps.push_back({int32_t(random() % 1400), int32_t(random() % 9)});
        }
        builds.push_back(steps);
    }
    for (size_t b = 0; b < builds.size(); ++b) {
        Engine3dHolder holder;
        Veviveve3D* engine = holder.get();
        // Per frame the x of each vertex, the opening marker as -1.
        std::vector<std::vector<float>> want(1, std::vector<float>{-1.0f});
        // Beginning the object already makes frame 0 with its opening marker, which is why the
        // expected list starts with one frame holding -1.
        engine3d_begin_object(engine, 9, 5);
        int32_t added = 0;
        for (const auto& step : builds[b]) {
            const int32_t n = step.first;
            engine3d_select_frame(engine, n);
            // Selecting frame n makes all frames up to n exist, and those skipped stay empty. In
            // the second build, frame 700 brings the count to 701, and going back to 0 and 650
            // leaves it there.
            if (int32_t(want.size()) <= n) want.resize(size_t(n) + 1);
            // A frame gets its marker the first time it is selected, even if no vertex follows.
            // Coming back to it later adds no second marker.
            if (want[size_t(n)].empty()) want[size_t(n)].push_back(-1.0f);
            for (int32_t v = 0; v < step.second; ++v) {
                // x is a running number over the whole build, so a vertex that lands in the wrong
                // frame or in the wrong order shows up.
                const float x = float(++added);
                engine3d_add_vertex(engine, x, float(n), 0, 0, 0, 0x808080u);
                want[size_t(n)].push_back(x);
            }
        }
        const MeshObjectX& mesh = engine3d_slot(engine, 9)->meshes.data[0];
        ASSERT_EQ(mesh.frames.count, int32_t(want.size())) << b;
        for (int32_t f = 0; f < mesh.frames.count; ++f) {
            const GrowArray<MeshVertex>& got = mesh.frames.data[f].stream;
            const std::vector<float>& frame = want[size_t(f)];
            ASSERT_EQ(got.count, int32_t(frame.size())) << b << " frame " << f;
            // Storage has to follow the contents, or hundreds of frames would each hold a large
            // block. A marker and three vertices make 4 entries, so at most 8 may be reserved, and
            // an empty frame may reserve at most 4.
            ASSERT_LE(got.capacity, got.count < 4 ? 4 : 2 * got.count) << b << " frame " << f;
            // Entry 0 is the marker. It is checked through the count alone, so the comparison of x
            // starts at 1.
            for (int32_t i = 1; i < got.count; ++i) {
                ASSERT_EQ(got.data[i].pos[0], frame[size_t(i)]) << b << " frame " << f;
            }
        }
        engine3d_end_object(engine);
    }
}

TEST(MeshLists, MeshCopyTakesTheListsAndKeepsTextureIndices) {
    MeshObjectX source;
    add_frame(&source, {test_vertex(0, 0, 0), test_vertex(1, 0, 0)});
    source.static_vbo = 5;
    source.ramp_texture = 6;
    source.ramp_row_step = 0.25f;
    source.vertex_colours = 1;
    source.normals_done = 1;
    source.texture_a = 8;
    // The values wrap at 256, so entry 599 holds 87. The length forces the list to grow several
    // times before it is copied.
    for (int i = 0; i < 600; ++i) grow_array_append(&source.light_facing, uint8_t(i));

    MeshObjectX copy;
    copy.texture_a = 1;
    copy.texture_b = 2;
    mesh_assign(&copy, source);
    // No palette was built for the source, so the copy has none either.
    EXPECT_EQ(copy.colour_palette.count, 0);
    EXPECT_EQ(copy.frames.count, 1);
    EXPECT_EQ(copy.frames.data[0].stream.count, 2);
    EXPECT_EQ(copy.frames.data[0].stream.data[1].pos[0], 1.0f);
    EXPECT_EQ(copy.light_facing.count, 600);
    EXPECT_EQ(copy.light_facing.data[599], uint8_t(599));
    EXPECT_EQ(copy.static_vbo, 5u);
    EXPECT_EQ(copy.ramp_texture, 6u);
    EXPECT_EQ(copy.ramp_row_step, 0.25f);
    EXPECT_EQ(copy.vertex_colours, 1);
    EXPECT_EQ(copy.normals_done, 1);
    // The source has texture_a 8, yet the target keeps the 1 and 2 it had: texture indices belong
    // to the target and are not assigned.
    EXPECT_EQ(copy.texture_a, 1);
    EXPECT_EQ(copy.texture_b, 2);
    // The copy is a move: only one of the two may delete the GL objects.
    mesh_forget_gl_objects(&copy);
    GlReleaseRecorder gl;
    // With the ids forgotten, even a full release makes no GL delete call.
    mesh_release(&copy, true);
    EXPECT_TRUE(gl.log.buffers.empty());
    EXPECT_TRUE(gl.log.texture_calls.empty());
    // The source still carries the invented ids 5 and 6, which name no GL objects of this test, so
    // they are dropped before it goes out of scope.
    mesh_forget_gl_objects(&source);
}

TEST(MeshLists, ReleaseKeepingStorage) {
    GlReleaseRecorder gl;
    MeshObjectX mesh;
    add_frame(&mesh, {mesh_marker_vertex(MESH_MARKER_LIST), test_vertex(0, 0, 0),
                      test_vertex(1, 0, 0), test_vertex(0, 1, 0)});
    // The derived data is built first, since the zero counts after the release would prove nothing
    // on lists that were never filled.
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

    // With false the counts drop to zero but the allocations stay, so the mesh can be filled again
    // without new memory.
    mesh_release(&mesh, false);
    EXPECT_EQ(mesh.frames.count, 0);
    EXPECT_EQ(mesh.frames.data, frames);
    // Frame 0 now lies past the count of 0 but still inside the kept block, and its own stream
    // keeps its storage as well.
    EXPECT_EQ(mesh.frames.data[0].stream.data, stream);
    EXPECT_EQ(mesh.frames.data[0].stream.count, 0);
    EXPECT_EQ(mesh.frames.data[0].triangles.count, 0);
    EXPECT_EQ(mesh.draw_buffer.count, 0);
    EXPECT_NE(mesh.draw_buffer.data, nullptr);
    EXPECT_EQ(mesh.colour_palette.count, 0);
    EXPECT_EQ(mesh.normals_done, 0);
    EXPECT_EQ(mesh.tangents_done, 0);
    // The OR of the three ids is zero only if each of them is zero.
    EXPECT_EQ(mesh.static_vbo | mesh.stream_vbo | mesh.ramp_texture, 0u);
    EXPECT_EQ(mesh.adjacency.count, 0);
    // The release leaves the colour flag and the texture index alone.
    EXPECT_EQ(mesh.vertex_colours, 1);
    EXPECT_EQ(mesh.texture_b, 4);
    EXPECT_EQ(gl.log.buffers, (std::vector<uint32_t>{31, 32}));
    ASSERT_EQ(gl.log.texture_calls.size(), 1u);
    EXPECT_EQ(gl.log.texture_calls[0], (std::vector<uint32_t>{33}));

    // With true the storage goes too, and the pointers become null.
    mesh_release(&mesh, true);
    EXPECT_EQ(mesh.frames.data, nullptr);
    EXPECT_EQ(mesh.draw_buffer.data, nullptr);
    EXPECT_EQ(mesh.adjacency.data, nullptr);
}

TEST(MeshLists, ResetObjectFramesKeepsOneShortFrame) {
    Engine3dHolder holder;
    ObjectSlot* slot = engine3d_slot(holder.get(), 9);
    mesh_array_resize(&slot->meshes, 2);
    // The pointer is taken after the resize, because resizing the array may move its meshes.
    MeshObjectX* mesh = &slot->meshes.data[0];
    for (int f = 0; f < 4; ++f) {
        add_frame(mesh, {mesh_marker_vertex(MESH_MARKER_STRIP), test_vertex(float(f), 0, 0),
                         test_vertex(0, 1, 0), test_vertex(0, 0, 1), test_vertex(1, 1, 1)});
    }
    mesh_build_palette(mesh);
    mesh_finish(mesh);
    mesh_compute_bounds(mesh);
    const float radius = mesh->frames.data[0].radius;
    // Taken by value, because the reset cuts down the list it comes from.
    const MeshVertex first_triangle_vertex = mesh->frames.data[0].triangles.data[0];
    grow_array_append(&mesh->adjacency, AdjacencyEntry{2, 1});
    // The second mesh holds a frame of one vertex only.
    add_frame(&slot->meshes.data[1], {test_vertex(5, 6, 7)});

    engine3d_reset_object_frames(holder.get(), 9);
    EXPECT_EQ(mesh->frames.count, 1);
    const AnimFrame& kept = mesh->frames.data[0];
    // Of the five entries the marker and the first two vertices remain, and of the triangle list a
    // single vertex.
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
    // The frame had one vertex and is filled up to three entries, so code that reads the first
    // three finds valid memory.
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
