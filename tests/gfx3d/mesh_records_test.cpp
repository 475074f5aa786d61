// Mesh and frame records: the growth and copy rules, frame copies, mesh copies, clear and
// release, and the reduction of an object to one frame.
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
    ASSERT_TRUE(grow_array_reserve_vertices(&list, 512));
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

// The frame capacities of a build, worked out as the rules say: lists that grow by their step and
// minimum, and frame lists whose growth copies every counted frame into fresh storage with
// anim_frame_copy (growth 1/1, room for the count).
struct ListRule {
    int32_t count = 0, capacity = 0, step = 128, minimum = 512;
    void reserve(int32_t n) {
        if (n < capacity) return;
        capacity = int32_t(grow_array_grown_capacity(step, minimum, n));
    }
    void append() {
        if (count >= capacity) reserve(count + 1);
        ++count;
    }
    void copy_from(const ListRule& source) {
        count = 0;
        step = minimum = 1;
        reserve(source.count);
        count = source.count;
    }
};

struct FramesRule {
    std::vector<ListRule> streams;  // one per frame of the storage, a fresh frame's at first
    int32_t count = 0, capacity = 0;
    void reserve(int32_t n) {
        if (n < capacity) return;
        capacity = int32_t(grow_array_grown_capacity(128, 512, n));
        std::vector<ListRule> fresh(static_cast<size_t>(capacity));
        for (int32_t f = 0; f < count; ++f) fresh[size_t(f)].copy_from(streams[size_t(f)]);
        streams.swap(fresh);
    }
};

TEST(MeshLists, BuiltFramesHaveTheCapacitiesTheRulesGive) {
    // Each build is a list of (frame, vertices) steps on a fresh slot: select the frame, add the
    // vertices. Frame lists that never grow, that grow from 512 to 640 and from 640 to 768, builds
    // of 513 to 1,300 frames, and builds that go back to earlier frames.
    std::vector<std::vector<std::pair<int32_t, int32_t>>> builds = {
        {{0, 3}, {1, 3}, {2, 3}, {3, 3}},
        {{0, 2}, {700, 3}, {0, 4}, {650, 1}},
        {{0, 5}, {512, 3}},
        {{0, 3}, {639, 3}, {640, 2}, {1, 7}},
    };
    for (int32_t frames : {513, 600, 1300}) {
        std::vector<std::pair<int32_t, int32_t>> steps;
        for (int32_t f = 0; f < frames; ++f) steps.push_back({f, 3});
        builds.push_back(steps);
    }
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
        FramesRule rule;
        engine3d_begin_object(engine, 9, 5);
        rule.reserve(1);
        rule.streams[0].copy_from(ListRule());  // frame 0: a copy of an empty frame
        rule.count = 1;
        rule.streams[0].append();  // the opening marker
        for (const auto& step : builds[b]) {
            const int32_t n = step.first;
            engine3d_select_frame(engine, n);
            if (rule.count <= n) {
                rule.reserve(n + 1);
                for (int32_t f = rule.count; f <= n; ++f) rule.streams[size_t(f)].count = 0;
                rule.count = n + 1;
            }
            if (rule.streams[size_t(n)].count == 0) rule.streams[size_t(n)].append();
            for (int32_t v = 0; v < step.second; ++v) {
                engine3d_add_vertex(engine, float(v), float(n), 0, 0, 0, 0x808080u);
                rule.streams[size_t(n)].append();
            }
        }
        const MeshObjectX& mesh = engine3d_slot(engine, 9)->meshes.data[0];
        ASSERT_EQ(mesh.frames.count, rule.count) << b;
        EXPECT_EQ(mesh.frames.capacity, rule.capacity) << b;
        for (int32_t f = 0; f < rule.count; ++f) {
            const GrowArray<MeshVertex>& got = mesh.frames.data[f].stream;
            const ListRule& want = rule.streams[size_t(f)];
            ASSERT_EQ(got.count, want.count) << b << " frame " << f;
            ASSERT_EQ(got.capacity, want.capacity) << b << " frame " << f;
            ASSERT_EQ(got.step, want.step) << b << " frame " << f;
            ASSERT_EQ(got.minimum, want.minimum) << b << " frame " << f;
        }
        engine3d_end_object(engine);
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
