// Small model files that ask for huge meshes: one long fan reused by many frames is refused
// before anything is built, a long fan alone loads in bounded time and memory, and the vertex
// allowance counts the triangle lists as well as the streams.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "gfx3d/engine3d.h"
#include "gfx3d/mesh_finish.h"
#include "gfx3d/model_binary.h"
#include "tests/gfx3d/engine_fixture.h"
#include "tests/gfx3d/model_test_support.h"

namespace {

// A text model of one red fan of `corners` corners, corner k on vertex k % vertices, in
// `frames` frames whose vertices all lie at (c, c, c) for the coordinate text c.
std::string text_fan(int corners, int frames, int vertices = 3, const char* c = "0") {
    std::string text = "VXKA 1.0 0 1 255 0 0 " + std::to_string(corners);
    for (int k = 0; k < corners; ++k) text += " " + std::to_string(k % vertices) + " 0";
    text += " " + std::to_string(frames);
    const std::string coordinate = std::string(" ") + c;
    for (int f = 0; f < frames; ++f) {
        text += " " + std::to_string(vertices);
        for (int v = 0; v < 3 * vertices; ++v) text += coordinate;
    }
    return text;
}

// A version 2.0 file of one fan of `corners` corners, in `frames` frames.
std::string binary_fan(int corners, int frames) {
    LeBytes b = vxk_header(2.0, frames, 2, corners + 1);
    b.u32(MESH_MARKER_FAN).u32(0x0000FF);
    for (int i = 0; i <= corners; ++i) b.f32(0).f32(0);
    for (int f = 0; f < frames; ++f) {
        b.i32(corners + 1);
        b.f32(0).f32(0).f32(0).u8(0).u8(0);
        for (int k = 0; k < corners; ++k) {
            b.f32(float(k % 7)).f32(float(k % 5)).f32(float(f)).u8(5).u8(1);
        }
    }
    return b.bytes;
}

int64_t fan_vertices(int corners, int frames) {
    return int64_t(frames) * (1 + corners + 3 * (corners - 2));
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string too_large_report(int64_t most, const char* name) {
    char line[128];
    std::snprintf(line, sizeof line, "Model too large: over %lld vertices with its triangle lists\n",
                  static_cast<long long>(most));
    return std::string(line) + "# read error\n" + name + "\n";
}

TEST(ModelLimits, ManyFramesOfOneLongFanAreRefusedBeforeBuilding) {
    // About 73 KB: 1,831 frames of one vertex each, one fan of 9,158 corners. Built, its
    // streams alone would hold 16.8 million vertices and its triangle lists 50 million more.
    const std::string text = text_fan(9158, 1831, 1, "0.125");
    EXPECT_GT(text.size(), 70000u);
    EXPECT_LT(text.size(), 76000u);
    MemoryFile memory(text);
    Engine3dHolder holder;
    ErrorLogTail log;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(engine3d_load_object(holder.get(), memory.name(), 1), 0);
    EXPECT_LT(seconds_since(start), 5.0);  // a hang check: the parse alone is milliseconds
    EXPECT_EQ(log.text(), too_large_report(MESH_MAX_LOADED_VERTICES, memory.name()));
    const ObjectSlot* slot = engine3d_slot(holder.get(), 1);
    EXPECT_EQ(slot->in_use, 0);
    EXPECT_EQ(slot->meshes.count, 0);
}

TEST(ModelLimits, FortyThousandCornerFansLoadInBoundedTimeAndMemory) {
    // The text file is 160 KB; the binary one carries a position per corner.
    const std::string text = text_fan(40000, 1);
    EXPECT_GT(text.size(), 160000u);
    EXPECT_LT(text.size(), 161000u);
    const std::string files[] = {text, binary_fan(40000, 1)};
    for (const std::string& bytes : files) {
        MemoryFile memory(bytes);
        Engine3dHolder holder;
        auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(engine3d_load_object(holder.get(), memory.name(), 0), 1);
        EXPECT_LT(seconds_since(start), 10.0);  // a hang check, generous for sanitizer builds
        const MeshObjectX& mesh = engine3d_slot(holder.get(), 0)->meshes.data[0];
        const AnimFrame& frame = mesh.frames.data[0];
        EXPECT_EQ(frame.stream.count, 40001);
        EXPECT_EQ(frame.triangles.count, 3 * 39998);
        EXPECT_EQ(mesh.draw_buffer.count, 3 * 39998);
        // Every list holds little more than its vertices.
        int64_t held = int64_t(frame.stream.capacity) + frame.triangles.capacity +
                       mesh.draw_buffer.capacity;
        EXPECT_LT(held, 2 * fan_vertices(40000, 1) + 2048);
    }
}

TEST(ModelLimits, TheAllowanceCountsTriangleListsAsWellAsStreams) {
    struct Case {
        bool binary;
        int corners, frames;
    } cases[] = {{false, 5, 1}, {false, 1000, 7}, {true, 5, 1}, {true, 300, 4}, {false, 2, 3}};
    for (const Case& c : cases) {
        const std::string bytes = c.binary ? binary_fan(c.corners, c.frames)
                                           : text_fan(c.corners, c.frames);
        const int64_t needed = fan_vertices(c.corners, c.frames);
        MemoryFile memory(bytes);
        MeshObjectX mesh;
        ASSERT_TRUE(vxk_read_within(&mesh, memory.name(), needed)) << c.corners;
        EXPECT_EQ(mesh_loaded_vertices(&mesh), needed);
        ErrorLogTail log;
        EXPECT_FALSE(vxk_read_within(&mesh, memory.name(), needed - 1)) << c.corners;
        EXPECT_EQ(mesh.frames.count, 0);
        EXPECT_EQ(log.text(), too_large_report(needed - 1, memory.name()));
    }
}

}  // namespace
