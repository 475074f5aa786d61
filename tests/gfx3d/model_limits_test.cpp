// Small model files that ask for huge meshes: one long fan reused by many frames is refused
// before anything is built, a long fan alone loads in bounded time and memory, the vertex
// allowance counts the triangle lists and the frames as well as the streams, and frames with
// no vertices hold no storage.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "gfx3d/engine3d.h"
#include "gfx3d/mesh_finish.h"
#include "gfx3d/model_binary.h"
#include "gfx3d/model_set.h"
#include "system/archive_finder.h"
#include "tests/gfx3d/engine_fixture.h"
#include "tests/gfx3d/model_test_support.h"
#include "tests/support/scratch_folder.h"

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

// The load size: stream, triangle list and the frame's own share, in every frame.
int64_t fan_vertices(int corners, int frames) {
    return int64_t(frames) * (MESH_FRAME_LOAD_SIZE + 1 + corners + 3 * (corners - 2));
}

std::string too_large_report(int64_t most, const char* name) {
    char line[128];
    std::snprintf(line, sizeof line,
                  "Model too large: over %lld vertices with its triangle lists, counting 2 for "
                  "each frame\n",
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
    EXPECT_EQ(engine3d_load_object(holder.get(), memory.name(), 1), 0);
    EXPECT_EQ(log.text(), too_large_report(MESH_MAX_LOADED_VERTICES, memory.name()));
    const ObjectSlot* slot = engine3d_slot(holder.get(), 1);
    EXPECT_EQ(slot->in_use, 0);
    EXPECT_EQ(slot->meshes.count, 0);
}

TEST(ModelLimits, FortyThousandCornerFansLoadInBoundedMemory) {
    // The text file is 160 KB; the binary one carries a position per corner.
    const std::string text = text_fan(40000, 1);
    EXPECT_GT(text.size(), 160000u);
    EXPECT_LT(text.size(), 161000u);
    const std::string files[] = {text, binary_fan(40000, 1)};
    for (const std::string& bytes : files) {
        MemoryFile memory(bytes);
        Engine3dHolder holder;
        ASSERT_EQ(engine3d_load_object(holder.get(), memory.name(), 0), 1);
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
        EXPECT_EQ(mesh_load_size(&mesh), needed);
        ErrorLogTail log;
        EXPECT_FALSE(vxk_read_within(&mesh, memory.name(), needed - 1)) << c.corners;
        EXPECT_EQ(mesh.frames.count, 0);
        EXPECT_EQ(log.text(), too_large_report(needed - 1, memory.name()));
    }
}

// A version 2.0 or 1.5 file, or a text model, of `frames` frames that hold no vertex.
std::string empty_frames(char kind, int frames) {
    if (kind == 't') {
        std::string text = "VXKA 1.0 0 0 " + std::to_string(frames);
        for (int f = 0; f < frames; ++f) text += " 0";
        return text;
    }
    LeBytes b = vxk_header(kind == '2' ? 2.0 : 1.5, frames, 0, 0);
    for (int f = 0; f < frames; ++f) {
        b.i32(0);
        if (kind == '1') {
            for (int c = 0; c < 6; ++c) b.f32(1.0f);
        }
    }
    return b.bytes;
}

TEST(ModelLimits, FramesWithoutVerticesCountAgainstTheAllowance) {
    struct Case {
        char kind;
        int frames;
    } cases[] = {{'2', 16000}, {'1', 2000}, {'t', 16000}, {'2', 1}};
    for (const Case& c : cases) {
        // 16,000 empty frames are 64 KB as a binary file, 32 KB as text.
        MemoryFile memory(empty_frames(c.kind, c.frames));
        const int64_t size = MESH_FRAME_LOAD_SIZE * c.frames;
        MeshObjectX mesh;
        int64_t spent = -1;
        ASSERT_TRUE(vxk_read_within(&mesh, memory.name(), size, &spent)) << c.kind;
        EXPECT_EQ(spent, size);
        EXPECT_EQ(mesh_load_size(&mesh), size);
        mesh_finish(&mesh);
        ASSERT_EQ(mesh.frames.count, c.frames);
        // Version 1.5 frames are appended one by one into one block for all of them.
        EXPECT_EQ(mesh.frames.capacity, c.frames);
        for (int32_t f = 0; f < mesh.frames.count; ++f) {
            const AnimFrame& frame = mesh.frames.data[f];
            ASSERT_EQ(frame.stream.count + frame.triangles.count, 0);
        }
        ErrorLogTail log;
        EXPECT_FALSE(vxk_read_within(&mesh, memory.name(), size - 1, &spent)) << c.kind;
        EXPECT_EQ(log.text(), too_large_report(size - 1, memory.name()));
        EXPECT_EQ(mesh.frames.count, 0);
    }
    // Over a million empty frames in 4 MB are refused before a frame is made; loading the slot
    // from them leaves it empty.
    MemoryFile many(empty_frames('2', (1 << 20) + 1));
    Engine3dHolder holder;
    ErrorLogTail log;
    EXPECT_EQ(engine3d_load_object(holder.get(), many.name(), 3), 0);
    EXPECT_EQ(log.text(), too_large_report(MESH_MAX_LOADED_VERTICES, many.name()));
    EXPECT_EQ(engine3d_slot(holder.get(), 3)->meshes.count, 0);
}

// A binary file whose last vertex names a normal past the table: refused after its first frame
// of 4 vertices (the first 3 make a triangle) was built and the second was read.
std::string late_failing_model() {
    LeBytes late = vxk_header(2.0, 2, 1, 4);
    late.u32(0x00FF00);
    for (int i = 0; i < 4; ++i) late.f32(0).f32(0);
    for (int f = 0; f < 2; ++f) {
        late.i32(4);
        for (int i = 0; i < 4; ++i) {
            late.f32(float(i)).f32(float(i % 2)).f32(0).u8(f == 1 && i == 3 ? 200 : 5).u8(0);
        }
    }
    return late.bytes;
}

TEST(ModelLimits, FailedReadsReportWhatTheyTookOfTheAllowance) {
    // A version 1.5 file refused in its first frame, before any frame was appended: 3 vertices
    // read, the last naming a normal past the table.
    LeBytes early = vxk_header(1.5, 1, 1, 3);
    early.u32(0x00FF00);
    for (int i = 0; i < 3; ++i) early.f32(0).f32(0);
    early.i32(3);
    for (int c = 0; c < 6; ++c) early.f32(1.0f);
    for (int i = 0; i < 3; ++i) early.u8(1).u8(2).u8(3).u8(i == 2 ? 200 : 5).u8(0);
    struct Case {
        std::string bytes;
        bool loads;
        int64_t spent;
    } cases[] = {
        // Both frames, the 4 vertices read of the second, the colour and 4 texture coordinates.
        {late_failing_model(), false, (MESH_FRAME_LOAD_SIZE + 4 + 3) + (MESH_FRAME_LOAD_SIZE + 4) + 5},
        {early.bytes, false, MESH_FRAME_LOAD_SIZE + 3 + 4},
        {text_fan(5, 2), true, fan_vertices(5, 2)},
        {binary_fan(40, 3), true, fan_vertices(40, 3)},
        // Parsed, then refused: one for each parsed entry (a polygon, 3 corners, a frame of 3
        // vertex records).
        {"VXKA 1.0 0 1 255 0 0 3 0 0 1 0 7 0 1 3 0 0 0 1 0 0 0 1 0", false, 1 + 3 + 1 + 3},
        {"not a model at all", false, 0},
    };
    for (const Case& c : cases) {
        MemoryFile memory(c.bytes);
        MeshObjectX mesh;
        int64_t spent = -1;
        EXPECT_EQ(vxk_read_within(&mesh, memory.name(), MESH_MAX_LOADED_VERTICES, &spent), c.loads);
        EXPECT_EQ(spent, c.spent) << c.bytes.substr(0, 20);
    }
}

TEST(ModelLimits, ModelSetsCountFailedLoadsAndTheBytesOfEveryFile) {
    ScratchFolder folder;
    if (!media_finder) media_finder = archive_finder_create();
    // A set naming a model of 4,000 empty frames 12 times: each takes 8,000 of the set's
    // allowance, so 10 fit in 83,000; the rest are refused before a frame is made.
    const std::string hollow = empty_frames('2', 4000);
    ScratchFolder::write("hollow.vxk", hollow);
    std::string set = ";VXW\n[objects]\ncount=12\n";
    for (int k = 1; k <= 12; ++k) set += std::to_string(k) + "=hollow.vxk\n";
    ScratchFolder::write("set", set);
    Engine3dHolder holder;
    ObjectSlot* slot = engine3d_slot(holder.get(), 1);
    {
        ErrorLogTail log;
        VxwAllowances allowances;
        allowances.vertices = 83000;
        ASSERT_EQ(vxw_load_within("set", slot, 0x8000ff, allowances), 1);
        ASSERT_EQ(slot->meshes.count, 12);
        for (int m = 0; m < 12; ++m) {
            EXPECT_EQ(slot->meshes.data[m].frames.count, m < 10 ? 4000 : 0) << m;
        }
        EXPECT_EQ(log.text(), too_large_report(3000, "hollow.vxk") +
                                  too_large_report(3000, "hollow.vxk"));
    }
    // Every file the set opens costs its bytes, whether it loads or not: the set's own text,
    // the missing pictures (nothing) and each model. With room for the text and two models the
    // third is not read, nor any file after it.
    const std::string text = ";VXW\n[textures]\ncount=3\n1=x.png\n2=x.png\n3=x.png\n"
                             "[objects]\ncount=4\n1=hollow.vxk\n2=hollow.vxk\n3=hollow.vxk\n"
                             "4=hollow.vxk\n";
    ScratchFolder::write("heavy", text);
    struct Case {
        int64_t bytes;
        int meshes_read;
        const char* log;
    } cases[] = {
        {int64_t(text.size() + 4 * hollow.size()), 4, ""},
        {int64_t(text.size() + 3 * hollow.size()) - 1, 2,
         "Model set heavy: its files hold more than %lld bytes; the rest are left out\n"},
        {int64_t(text.size()) - 1, 0,
         "Model set heavy: its files hold more than %lld bytes; the rest are left out\n"},
    };
    for (const Case& c : cases) {
        object_slot_clear(slot, true);
        ErrorLogTail log;
        VxwAllowances allowances;
        allowances.bytes = c.bytes;
        ASSERT_EQ(vxw_load_within("heavy", slot, 0x8000ff, allowances), 1);
        EXPECT_EQ(slot->in_use, 1);
        // A set whose text is not read has no entries.
        const int entries = c.bytes < int64_t(text.size()) ? 0 : 4;
        ASSERT_EQ(slot->meshes.count, entries);
        EXPECT_EQ(slot->textures.count, entries ? 3 : 0);
        for (int m = 0; m < entries; ++m) {
            EXPECT_EQ(slot->meshes.data[m].frames.count, m < c.meshes_read ? 4000 : 0) << m;
        }
        char line[160];
        std::snprintf(line, sizeof line, c.log, static_cast<long long>(c.bytes));
        EXPECT_EQ(log.text(), line) << c.bytes;
    }
}

TEST(ModelLimits, ASetNamingAFailingModelManyTimesStopsAtItsAllowance) {
    ScratchFolder folder;
    if (!media_finder) media_finder = archive_finder_create();
    ScratchFolder::write("late.vxk", late_failing_model());
    std::string set = ";VXW\n[objects]\ncount=50\n";
    for (int k = 1; k <= 50; ++k) set += std::to_string(k) + "=late.vxk\n";
    ScratchFolder::write("failing", set);
    Engine3dHolder holder;
    ObjectSlot* slot = engine3d_slot(holder.get(), 1);
    // Each refusal costs 20 of the 100: the sixth model is never read.
    ErrorLogTail log;
    VxwAllowances allowances;
    allowances.vertices = 100;
    ASSERT_EQ(vxw_load_within("failing", slot, 0x8000ff, allowances), 1);
    ASSERT_EQ(slot->meshes.count, 50);
    for (int m = 0; m < 50; ++m) EXPECT_EQ(slot->meshes.data[m].frames.count, 0) << m;
    const std::string text = log.text();
    size_t reads = 0;
    for (size_t at = text.find("# read error"); at != std::string::npos;
         at = text.find("# read error", at + 1)) {
        ++reads;
    }
    EXPECT_EQ(reads, 5u);
    EXPECT_NE(text.find("its meshes hold too many vertices; the rest are left empty"),
              std::string::npos);
}

}  // namespace
