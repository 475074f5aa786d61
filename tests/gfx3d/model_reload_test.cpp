// Loading into a slot that held a model: the slot ends as a first load into an empty slot leaves
// it, whatever it held before, and a failed load leaves it empty.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx3d/engine3d.h"
#include "gfx3d/model_binary.h"
#include "system/archive_finder.h"
#include "tests/gfx3d/engine_fixture.h"
#include "tests/gfx3d/model_test_support.h"
#include "tests/support/scratch_folder.h"

namespace {

// A text model: one fan of `corners` corners in each of `frames` frames over `corners` vertices,
// coloured (r, g, b).
std::string text_fan(int corners, int frames, int r, int g, int b) {
    // Version 1.1 text carries six numbers per vertex, a position and then the constant 0 0 1,
    // where the 1.0 models have three. text_fan(3, 1, 10, 20, 30) starts "VXKA 1.1 0 1 10 20 30 3
    // 0 0 1 0 2 0 1 3".
    std::string text = "VXKA 1.1 0 1 " + std::to_string(r) + " " + std::to_string(g) + " " +
                       std::to_string(b) + " " + std::to_string(corners);
    for (int k = 0; k < corners; ++k) text += " " + std::to_string(k) + " 0";
    text += " " + std::to_string(frames);
    for (int f = 0; f < frames; ++f) {
        text += " " + std::to_string(corners);
        for (int k = 0; k < corners; ++k) {
            // Positions repeat after 35 corners, so corner 35 of a 40-corner fan lies on corner 0;
            // only z tells the frames apart.
            text += " " + std::to_string(k % 7) + " " + std::to_string(k % 5) + " " +
                    std::to_string(f) + " 0 0 1";
        }
    }
    return text;
}

// A version 2.0 file: a strip of `vertices` vertices in each of `frames` frames, two colours.
std::string binary_strip(int vertices, int frames) {
    // The strip marker takes a place in the stream, so the header, the texture coordinates and
    // each frame all count vertices + 1. These must agree or the records after them are read out
    // of step.
    LeBytes b = vxk_header(2.0, frames, 2, vertices + 1);
    b.u32(MESH_MARKER_STRIP).u32(0x00FF40);
    for (int i = 0; i <= vertices; ++i) b.f32(float(i) * 0.125f).f32(0.5f);
    for (int f = 0; f < frames; ++f) {
        b.i32(vertices + 1);
        // The marker's record: its colour index 0 picks MESH_MARKER_STRIP from the palette, while
        // the real vertices below use colour 1.
        b.f32(0).f32(0).f32(0).u8(0).u8(0);
        for (int k = 0; k < vertices; ++k) {
            // x = k / 2 and y = k % 2 zigzag: (0,0), (0,1), (1,0), (1,1), so the strip's triangles
            // have area.
            b.f32(float(k / 2)).f32(float(k % 2)).f32(float(f) * 0.5f).u8(uint8_t(k % 9)).u8(1);
        }
    }
    return b.bytes;
}

void put_vertex(std::string* out, const MeshVertex& v) {
    // Copied in two ranges, up to the first byte of palette_index and then rgba, so that bytes of
    // the vertex outside them cannot make equal loads differ.
    out->append(reinterpret_cast<const char*>(&v), offsetof(MeshVertex, palette_index) + 1);
    out->append(reinterpret_cast<const char*>(v.rgba), sizeof v.rgba);
}

// Copies raw bytes, so T must hold no pointers or padding, whose values may change from load to
// load.
template <typename T>
void put(std::string* out, const T& value) {
    out->append(reinterpret_cast<const char*>(&value), sizeof value);
}

void put_vertices(std::string* out, const GrowArray<MeshVertex>& list) {
    // The count goes first to keep neighbouring lists apart: 3 vertices then none must not read
    // the same as 2 then 1.
    put(out, list.count);
    for (int32_t i = 0; i < list.count; ++i) put_vertex(out, list.data[i]);
}

// Everything a slot's meshes show the engine, field by field.
std::string slot_digest(const ObjectSlot& slot) {
    std::string out;
    put(&out, slot.in_use);
    put(&out, slot.model_set);
    put(&out, slot.textures.count);
    for (int32_t i = 0; i < slot.textures.count; ++i) put(&out, slot.textures.data[i]);
    put(&out, slot.meshes.count);
    for (int32_t m = 0; m < slot.meshes.count; ++m) {
        const MeshObjectX& mesh = slot.meshes.data[m];
        put(&out, mesh.frames.count);
        for (int32_t f = 0; f < mesh.frames.count; ++f) {
            const AnimFrame& frame = mesh.frames.data[f];
            put_vertices(&out, frame.stream);
            put_vertices(&out, frame.triangles);
            put(&out, frame.radius);
            put(&out, frame.centre);
        }
        put_vertices(&out, mesh.draw_buffer);
        put(&out, mesh.colour_palette.count);
        for (int32_t i = 0; i < mesh.colour_palette.count; ++i) {
            put(&out, mesh.colour_palette.data[i]);
        }
        // Only the sizes of these two lists are compared, not their contents.
        put(&out, mesh.adjacency.count);
        put(&out, mesh.light_facing.count);
        put(&out, mesh.normals_done);
        put(&out, mesh.tangents_done);
        put(&out, mesh.vertex_colours);
        put(&out, mesh.static_vbo);
        put(&out, mesh.stream_vbo);
        put(&out, mesh.ramp_texture);
        put(&out, mesh.ramp_row_step);
        put(&out, mesh.texture_a);
        put(&out, mesh.texture_b);
    }
    return out;
}

TEST(ModelReload, AReloadIntoAUsedSlotGivesWhatAFirstLoadGives) {
    ScratchFolder folder;
    if (!media_finder) media_finder = archive_finder_create();
    ScratchFolder::write("big.txt", text_fan(40, 6, 255, 0, 0));
    ScratchFolder::write("small.txt", text_fan(3, 1, 10, 20, 30));
    ScratchFolder::write("white.txt", text_fan(5, 2, 255, 255, 255));
    ScratchFolder::write("strip.vxk", binary_strip(30, 3));
    ScratchFolder::write("long.vxk", binary_strip(4, 40));
    // Each vertex record ends with its normal byte and then its colour byte, so size - 2 is the
    // last normal.
    std::string broken = binary_strip(6, 2);
    broken[broken.size() - 2] = char(200);  // the last vertex names a normal past the table
    ScratchFolder::write("broken.vxk", broken);
    // Keys count from 1 and stored indices from 0: 1ta=2 gives the first mesh texture_a 1, a
    // non-zero value that must not survive into the next model.
    ScratchFolder::write("set.vxw", ";VXW\n[objects]\ncount=3\n1=big.txt\n1ta=2\n2=long.vxk\n"
                                    "2tb=1\n3=small.txt\n");
    const std::vector<std::string> models = {"big.txt",    "small.txt", "white.txt", "strip.vxk",
                                             "long.vxk",   "broken.vxk", "set.vxw",  "missing",
                                             ""};
    // What each gives in an empty slot, and whether it loads.
    std::vector<std::string> first(models.size());
    std::vector<int32_t> loads(models.size());
    for (size_t i = 0; i < models.size(); ++i) {
        Engine3dHolder fresh;
        loads[i] = engine3d_load_object(fresh.get(), models[i].c_str(), 3);
        first[i] = slot_digest(*engine3d_slot(fresh.get(), 3));
    }
    // Pins which models load; otherwise a model that failed everywhere would still match itself in
    // every pair below.
    EXPECT_EQ(loads, (std::vector<int32_t>{1, 1, 1, 1, 1, 0, 1, 0, 0}));
    for (size_t before = 0; before < models.size(); ++before) {
        for (size_t after = 0; after < models.size(); ++after) {
            Engine3dHolder holder;
            // The result is not checked because the earlier load may be one that fails, which is
            // also a state to reload from.
            engine3d_load_object(holder.get(), models[before].c_str(), 3);
            EXPECT_EQ(engine3d_load_object(holder.get(), models[after].c_str(), 3), loads[after]);
            const ObjectSlot& slot = *engine3d_slot(holder.get(), 3);
            EXPECT_EQ(slot_digest(slot), first[after]) << models[before] << " then " << models[after];
            // What the slot keeps holds at most twice what it holds.
            EXPECT_LE(slot.meshes.capacity, 2 * slot.meshes.count);
            for (int32_t m = 0; m < slot.meshes.count; ++m) {
                const MeshObjectX& mesh = slot.meshes.data[m];
                EXPECT_LE(mesh.frames.capacity, 2 * mesh.frames.count);
                EXPECT_LE(mesh.draw_buffer.capacity, 2 * mesh.draw_buffer.count);
                for (int32_t f = 0; f < mesh.frames.count; ++f) {
                    // A frame of small.txt has 3 list vertices and may keep room for 6; the 114 of
                    // a 40-corner fan would fail here. An empty list must have no capacity at all.
                    EXPECT_LE(mesh.frames.data[f].triangles.capacity,
                              2 * mesh.frames.data[f].triangles.count);
                }
            }
        }
    }
}

}  // namespace
