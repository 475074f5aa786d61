// ".vxk" binary model files: the 2.0 writer byte for byte, reading 2.0 and 1.x files, the
// refused versions, and truncated and malformed files.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>

#include "gfx3d/engine3d.h"
#include "gfx3d/mesh_finish.h"
#include "gfx3d/model_binary.h"
#include "gfx3d/model_normals.h"
#include "gfx3d/object_build.h"
#include "tests/gfx3d/engine_fixture.h"
#include "tests/gfx3d/mesh_test_support.h"
#include "tests/gfx3d/model_test_support.h"
#include "tests/support/scratch_folder.h"

namespace {

// One frame: a strip marker and three vertices, with a built palette.
void make_triangle_mesh(MeshObject* mesh) {
    // a and c share a colour, so the palette has three entries for four stream entries: the
    // marker, 0x0000FF and 0x00FF00, in order of first appearance.
    MeshVertex a = test_vertex(1.5f, -2, 0, 0x0000FF);
    MeshVertex b = test_vertex(0, 1, 0.25f, 0x00FF00);
    MeshVertex c = test_vertex(-1, 0, 0, 0x0000FF);
    a.normal[2] = 2;  // normalised first: (0, 0, 1)
    b.normal[0] = 1;
    c.normal[1] = -0.001f;  // tiny normals are taken as they are
    a.tex_u = 0.5f;
    a.tex_v = -0.75f;
    c.tex_u = 1;
    add_frame(mesh, {mesh_marker_vertex(MESH_MARKER_STRIP), a, b, c});
    mesh_build_palette(mesh);
}

// The file starts with a 24-byte header, here for version 2.0 with 1 frame, 3 colours and 4
// texture coordinate pairs. The palette, the pairs and the frames follow in that order.
std::string expected_triangle_file() {
    LeBytes b = vxk_header(2.0, 1, 3, 4);
    b.u32(MESH_MARKER_STRIP).u32(0x0000FF).u32(0x00FF00);
    // One pair for each stream entry, the marker included. Version 2.0 stores tex_v with the sign
    // it has in memory.
    b.f32(0).f32(0).f32(0.5f).f32(-0.75f).f32(0).f32(0).f32(1).f32(0);
    b.i32(4);
    // Each vertex takes 14 bytes: three floats, a normal table index and a palette index. The
    // marker has no normal and gets index 0.
    b.f32(0).f32(0).f32(0).u8(0).u8(0);
    // Normal 5 is (0, 0, 1), the direction of a's normal once its length of 2 is taken out.
    b.f32(1.5f).f32(-2).f32(0).u8(5).u8(1);
    b.f32(0).f32(1).f32(0.25f).u8(52).u8(2);
    b.f32(-1).f32(0).f32(0).u8(vxk_nearest_normal(std::array<float, 3>{0, -0.001f, 0}.data()))
        .u8(1);
    return b.bytes;
}

TEST(VxkFiles, WritesVersion2ByteForByteAndReadsItBack) {
    ScratchFolder folder;
    MeshObjectX mesh;
    make_triangle_mesh(&mesh);
    ASSERT_EQ(vxk_write(&mesh, "tri.vxk"), 1);
    const std::string bytes = ScratchFolder::read("tri.vxk");
    // These are the little-endian bytes of 13021975. The length is given because the last byte is
    // zero and would otherwise end the string early.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x17\xB3\xC6\x00", 4));
    EXPECT_EQ(bytes, expected_triangle_file());

    MeshObjectX back;
    ASSERT_TRUE(vxk_read(&back, "tri.vxk"));
    // Normals come from the file, so reading marks them as done.
    EXPECT_EQ(back.normals_done, 1);
    ASSERT_EQ(back.frames.count, 1);
    ASSERT_EQ(back.colour_palette.count, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(back.colour_palette.data[i], mesh.colour_palette.data[i]);
    const GrowArray<MeshVertex>& s = back.frames.data[0].stream;
    const GrowArray<MeshVertex>& o = mesh.frames.data[0].stream;
    ASSERT_EQ(s.count, 4);
    for (int i = 0; i < 4; ++i) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(s.data[i].pos[c], o.data[i].pos[c]) << i;
        EXPECT_EQ(s.data[i].colour, o.data[i].colour);
        EXPECT_EQ(s.data[i].palette_index, o.data[i].palette_index);
        EXPECT_EQ(s.data[i].tex_u, o.data[i].tex_u);
        EXPECT_EQ(s.data[i].tex_v, o.data[i].tex_v);
        // A 2.0 vertex record has no room for these vectors, so they must come back as zero and
        // not as leftover memory.
        EXPECT_EQ(s.data[i].light_vec[0], 0.0f);
        EXPECT_EQ(s.data[i].tangent[0], 0.0f);
    }
    // Entry 0 is the marker, so entry 1 is a. Its normal went in with length 2 and comes back as
    // the unit vector from the table.
    EXPECT_EQ(s.data[1].normal[2], 1.0f);
    EXPECT_EQ(s.data[2].normal[0], 1.0f);
    // The lowest byte of a colour is red: 0x0000FF gives red 1 and green 0.
    EXPECT_FLOAT_EQ(s.data[1].rgba[0], 1.0f);
    EXPECT_FLOAT_EQ(s.data[1].rgba[1], 0.0f);
    EXPECT_FLOAT_EQ(s.data[2].rgba[1], 1.0f);
    // The marker's colour field is a code and not a colour, so its rgba is plain white.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.data[0].rgba[i], 1.0f);
    // Written again, the file is the same.
    ASSERT_EQ(vxk_write(&back, "again.vxk"), 1);
    // The bytes can match because every table normal finds its own index again, so rounding
    // happens only on the first write.
    EXPECT_EQ(ScratchFolder::read("again.vxk"), bytes);
}

TEST(VxkFiles, OtherFramesTakeFrameZerosTextureCoordinates) {
    ScratchFolder folder;
    MeshObjectX mesh;
    make_triangle_mesh(&mesh);
    AnimFrame* second = add_frame(&mesh, {});
    // Starting at 0 takes the marker along, so both frames have four entries as the format
    // demands. The source entry is copied out, changed and then appended.
    for (int i = 0; i < 4; ++i) {
        MeshVertex v = mesh.frames.data[0].stream.data[i];
        v.pos[0] += 10;
        // A value that must not reach the file, since there is one set of texture coordinates for
        // all frames.
        v.tex_u = 99;
        grow_array_append(&second->stream, v);
    }
    ASSERT_EQ(vxk_write(&mesh, "two.vxk"), 1);
    // Header 24, three colours 12, four coordinate pairs 32, then for each of the two frames a
    // count of 4 bytes and four 14-byte vertices: 188 bytes.
    EXPECT_EQ(ScratchFolder::read("two.vxk").size(), size_t(24 + 12 + 32 + 2 * (4 + 14 * 4)));
    MeshObjectX back;
    ASSERT_TRUE(vxk_read(&back, "two.vxk"));
    ASSERT_EQ(back.frames.count, 2);
    // Positions do belong to each frame: 1.5 + 10 = 11.5.
    EXPECT_EQ(back.frames.data[1].stream.data[1].pos[0], 11.5f);
    EXPECT_EQ(back.frames.data[1].stream.data[1].tex_u, 0.5f);
}

TEST(VxkFiles, ReadsVersion1Layouts) {
    ScratchFolder folder;
    // The lowest version accepted, one in between and one just below 2.0 all use the same layout.
    for (double version : {1.02, 1.5, 1.99}) {
        LeBytes b = vxk_header(version, 1, 2, 2);
        b.u32(0x00FF00).u32(MESH_MARKER_FAN);
        b.f32(0.25f).f32(0.5f).f32(1).f32(-1);
        // A 1.x frame has a count, three offsets and three scales, and its positions are bytes. A
        // coordinate is (byte - offset) * scale, so 0 gives (0 - 128) * 0.5 = -64 and 255 gives
        // 63.5.
        b.i32(2).f32(128).f32(128).f32(128).f32(0.5f).f32(0.5f).f32(0.5f);
        // Five bytes a vertex: x, y, z, the normal index and the palette index.
        b.u8(0).u8(255).u8(128).u8(5).u8(0);
        b.u8(130).u8(126).u8(128).u8(0).u8(1);
        ScratchFolder::write("old.vxk", b.bytes);
        MeshObjectX mesh;
        ASSERT_TRUE(vxk_read(&mesh, "old.vxk")) << version;
        ASSERT_EQ(mesh.frames.count, 1);
        const GrowArray<MeshVertex>& s = mesh.frames.data[0].stream;
        ASSERT_EQ(s.count, 2);
        EXPECT_EQ(s.data[0].pos[0], -64.0f);
        EXPECT_EQ(s.data[0].pos[1], 63.5f);
        EXPECT_EQ(s.data[0].pos[2], 0.0f);
        EXPECT_EQ(s.data[1].pos[0], 1.0f);
        EXPECT_EQ(s.data[1].pos[1], -1.0f);
        EXPECT_EQ(s.data[0].tex_u, 0.25f);
        EXPECT_EQ(s.data[0].tex_v, -0.5f);  // stored unnegated in 1.x files
        EXPECT_EQ(s.data[1].tex_v, 1.0f);
        EXPECT_EQ(s.data[0].normal[2], 1.0f);
        for (int c = 0; c < 3; ++c) {
            // Unlike a 2.0 file, which leaves the tangents zero, a 1.x file gives each vertex
            // table entry 0 for both vectors, though its records hold no such index.
            EXPECT_EQ(s.data[0].tangent[c], vxk_normal_table[0][c]);
            EXPECT_EQ(s.data[1].binormal[c], vxk_normal_table[0][c]);
        }
        EXPECT_FLOAT_EQ(s.data[0].rgba[1], 1.0f);
        EXPECT_FLOAT_EQ(s.data[0].rgba[0], 0.0f);
        EXPECT_EQ(s.data[1].colour, MESH_MARKER_FAN);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(s.data[1].rgba[i], 1.0f);
    }
}

TEST(VxkFiles, PaletteGroupStartsSurviveLoading) {
    ScratchFolder folder;
    LeBytes b = vxk_header(2.0, 1, 2, 5);
    // Palette entry 0 is the fan marker. If loading turned it into an ordinary colour, the stream
    // would lose its primitive type and could not be split into triangles correctly.
    b.u32(MESH_MARKER_FAN).u32(0x804020);
    for (int i = 0; i < 5; ++i) b.f32(0).f32(0);
    b.i32(5);
    b.f32(0).f32(0).f32(0).u8(0).u8(0);
    // All four vertices use palette entry 1 and normal 5, with x from 0 to 3.
    for (int i = 0; i < 4; ++i) b.f32(float(i)).f32(float(i % 2)).f32(0).u8(5).u8(1);
    ScratchFolder::write("fan.vxk", b.bytes);
    Engine3dHolder holder;
    ASSERT_EQ(engine3d_load_object(holder.get(), "fan.vxk", 12), 1);
    const ObjectSlot* slot = engine3d_slot(holder.get(), 12);
    EXPECT_EQ(slot->in_use, 1);
    EXPECT_EQ(slot->model_set, 0);
    const MeshObjectX& mesh = slot->meshes.data[0];
    // Four vertices make two triangles, (4 - 2) * 3 = 6 entries.
    EXPECT_EQ(mesh.frames.data[0].triangles.count, 6);  // a fan of four vertices
    // Entry 3 opens the second triangle. In a fan that is the first vertex again, at x 0, where a
    // strip would go on from later vertices.
    EXPECT_EQ(mesh.frames.data[0].triangles.data[3].pos[0], 0.0f);
    EXPECT_EQ(mesh.vertex_colours, 1);
    // Loading into a slot also computes the bounds, which vxk_read alone is not asked for in these
    // tests.
    EXPECT_GT(mesh.frames.data[0].radius, 0.0f);
    // Red is the low byte of 0x804020, which is 0x20.
    EXPECT_FLOAT_EQ(mesh.frames.data[0].stream.data[1].rgba[0], float(0x20) / 255);
}

TEST(VxkFiles, RefusedVersions) {
    ScratchFolder folder;
    // The first two cases lie just outside the range at either end. NaN compares false with
    // everything, so a range check has to be written so that it fails too.
    struct Case {
        double version;
        const char* shown;
    } cases[] = {{2.01, "2.01"}, {1.01, "1.01"}, {0.0, "0.00"}, {-3.0, "-3.00"}, {NAN, "nan"}};
    for (const Case& c : cases) {
        // All counts are zero, so the version is the one thing to object to.
        ScratchFolder::write("v.vxk", vxk_header(c.version, 0, 0, 0).bytes);
        ErrorLogTail log;
        MeshObjectX mesh;
        EXPECT_FALSE(vxk_read(&mesh, "v.vxk"));
        // The reason is logged first, with the version to two decimals, followed by the general
        // read error and the file name.
        EXPECT_EQ(log.text(), std::string("Wrong .vxk version: ") + c.shown +
                                  ". Can use 1.02-2.00\n# read error\nv.vxk\n");
    }
}

// A valid file of each layout with two frames.
std::string two_frame_file(bool version2) {
    // Both layouts hold two colours, three coordinate pairs and two frames of three vertices, so
    // they differ only in the frames themselves.
    LeBytes b = vxk_header(version2 ? 2.0 : 1.02, 2, 2, 3);
    b.u32(MESH_MARKER_LIST).u32(0xFF);
    for (int i = 0; i < 3; ++i) b.f32(float(i)).f32(0.5f);
    for (int f = 0; f < 2; ++f) {
        b.i32(3);
        if (version2) {
            for (int i = 0; i < 3; ++i) b.f32(float(i)).f32(float(f)).f32(1).u8(uint8_t(i)).u8(1);
        } else {
            // Offset 0 and scale 1 make each position byte its own value.
            b.f32(0).f32(0).f32(0).f32(1).f32(1).f32(1);
            for (int i = 0; i < 3; ++i) b.u8(uint8_t(i)).u8(uint8_t(f)).u8(1).u8(uint8_t(i)).u8(1);
        }
    }
    return b.bytes;
}

TEST(VxkFiles, EveryCutLengthIsARefusedFile) {
    ScratchFolder folder;
    for (bool version2 : {true, false}) {
        const std::string whole = two_frame_file(version2);
        MeshObjectX mesh;
        ScratchFolder::write("whole.vxk", whole);
        // The uncut file must load, or the refusals below could have some other cause.
        ASSERT_TRUE(vxk_read(&mesh, "whole.vxk"));
        ASSERT_EQ(mesh.frames.count, 2);
        // From an empty file to one a single byte short. The 2.0 file has 24 + 8 + 24 + 2 * 46 =
        // 148 bytes, so its cuts run from 0 to 147.
        for (size_t cut = 0; cut < whole.size(); ++cut) {
            const std::string part = whole.substr(0, cut);
            ScratchFolder::write("cut.vxk", part);
            MemoryFile memory(part);
            // Disk files and memory files both have to notice the early end.
            for (const char* name : {"cut.vxk", memory.name()}) {
                ErrorLogTail log;
                EXPECT_FALSE(vxk_read(&mesh, name)) << cut << " " << name;
                // The same mesh is used throughout, so the first refusal must also clear the two
                // frames left by the good file.
                EXPECT_EQ(mesh.frames.count, 0);
                EXPECT_EQ(mesh.colour_palette.count, 0);
                // A cut inside the version field is reported as a plain read error, without a line
                // about a wrong version.
                EXPECT_EQ(log.text(), std::string("# read error\n") + name + "\n") << cut;
            }
        }
    }
}

TEST(VxkFiles, MalformedCountsAndIndicesAreRefused) {
    ScratchFolder folder;
    // The body stays the same, two colours, two pairs and two vertices, while the arguments set
    // the counts and indices that claim otherwise.
    auto file = [](int32_t frames, int32_t colours, int32_t texcoords, int32_t n,
                   uint8_t normal, uint8_t colour) {
        LeBytes b = vxk_header(2.0, frames, colours, texcoords);
        for (int i = 0; i < 2; ++i) b.u32(0xFF);
        for (int i = 0; i < 2; ++i) b.f32(0).f32(0);
        b.i32(n);
        for (int i = 0; i < 2; ++i) b.f32(0).f32(0).f32(0).u8(normal).u8(colour);
        return b.bytes;
    };
    // The largest indices still allowed: 161 in a table of 162 normals and 1 in a palette of two.
    ScratchFolder::write("good.vxk", file(1, 2, 2, 2, 161, 1));
    MeshObjectX mesh;
    ASSERT_TRUE(vxk_read(&mesh, "good.vxk"));
    // In the entry with erase, the coordinates fill bytes 32 to 47, all zero. Removing eight of
    // them leaves one whole pair, so the file is complete for its header and only the vertex count
    // is too high.
    const std::string bad[] = {
        file(0x7FFFFFFF, 2, 2, 2, 0, 0),  // frame headers beyond the file
        file(1, 0x7FFFFFFF, 2, 2, 0, 0),  // a palette of 8 GB
        file(1, 2, 0x40000000, 2, 0, 0),
        file(-1, 2, 2, 2, 0, 0),
        file(1, -5, 2, 2, 0, 0),
        file(1, 2, 2, -2, 0, 0),
        file(1, 2, 2, 0x7FFFFFFF, 0, 0),  // vertices beyond the file
        file(1, 2, 1, 2, 0, 0).erase(36, 8),  // more vertices than texture coordinates
        file(1, 2, 2, 2, 162, 0),         // past the normal table
        file(1, 2, 2, 2, 0, 2),           // past the palette
        file(2, 2, 2, 2, 0, 0),           // a second frame that is not there
    };
    // Frames are meant to match: a second frame of another length is refused with a line of
    // its own.
    LeBytes unequal = vxk_header(2.0, 2, 1, 2);
    unequal.u32(0xFF).f32(0).f32(0).f32(0).f32(0);
    // Frame 0 has two vertices and frame 1 has one. Both are complete, so the unequal length is
    // the only reason to refuse the file.
    unequal.i32(2).f32(0).f32(0).f32(0).u8(0).u8(0).f32(1).f32(0).f32(0).u8(0).u8(0);
    unequal.i32(1).f32(0).f32(0).f32(0).u8(0).u8(0);
    ScratchFolder::write("unequal.vxk", unequal.bytes);
    {
        ErrorLogTail log;
        EXPECT_FALSE(vxk_read(&mesh, "unequal.vxk"));
        EXPECT_EQ(mesh.frames.count, 0);
        EXPECT_EQ(log.text(), "Frame 1 has 1 nodes, but must have (like frame 0) 2 nodes\n"
                              "# read error\nunequal.vxk\n");
        Engine3dHolder holder;
        EXPECT_EQ(engine3d_load_object(holder.get(), "unequal.vxk", 2), 0);
        // A refused file leaves the slot unused and without a half-filled mesh.
        EXPECT_EQ(engine3d_slot(holder.get(), 2)->in_use, 0);
        EXPECT_EQ(engine3d_slot(holder.get(), 2)->meshes.count, 0);
    }
    for (size_t i = 0; i < sizeof bad / sizeof bad[0]; ++i) {
        ScratchFolder::write("bad.vxk", bad[i]);
        ErrorLogTail log;
        EXPECT_FALSE(vxk_read(&mesh, "bad.vxk")) << i;
        EXPECT_EQ(mesh.frames.count, 0) << i;
        EXPECT_EQ(log.text(), "# read error\nbad.vxk\n") << i;
    }
    // Random bytes after the magic never get further than a refusal or a valid mesh.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        LeBytes b;
        b.i32(13021975);
        int length = int(random() % 200);
        for (int i = 0; i < length; ++i) b.u8(uint8_t(random()));
        // Random bytes would hardly ever form an accepted version, so every other round writes 2.0
        // there to reach the counts behind it. The min keeps the length of files that end inside
        // the version field.
        if (round % 2) {
            b.bytes.replace(4, 8, LeBytes().f64(2.0).bytes.substr(0, std::min<size_t>(8, b.bytes.size() - 4)));
        }
        MemoryFile memory(b.bytes);
        if (vxk_read(&mesh, memory.name())) {
            for (int32_t f = 0; f < mesh.frames.count; ++f) {
                // A vertex takes more than one byte, so no frame can hold more vertices than there
                // were random bytes.
                ASSERT_LE(mesh.frames.data[f].stream.count, length);
            }
        } else {
            EXPECT_EQ(mesh.frames.count, 0);
        }
    }
}

TEST(VxkFiles, NearestNormal) {
    // No two entries may share a direction, or a normal would change its index between reading and
    // writing.
    for (int i = 0; i < VXK_NORMAL_COUNT; ++i) EXPECT_EQ(vxk_nearest_normal(vxk_normal_table[i]), i);
    float twice[3] = {0, 0, 2}, zero[3] = {0, 0, 0}, nan[3] = {NAN, 0, 0};
    float near_up[3] = {0.01f, 0.99f, 0.02f};
    EXPECT_EQ(vxk_nearest_normal(twice), 5);
    // Zero and NaN vectors point nowhere. They still have to give an index inside the table, since
    // the reader refuses any other.
    EXPECT_EQ(vxk_nearest_normal(zero), 0);
    EXPECT_EQ(vxk_nearest_normal(nan), 0);
    EXPECT_EQ(vxk_nearest_normal(near_up), 32);  // (0, 1, 0)
    EXPECT_FLOAT_EQ(vxk_normal_table[0][0], -0.525731f);
    EXPECT_FLOAT_EQ(vxk_normal_table[161][1], -0.587785f);
}

TEST(VxkFiles, WriterRefusals) {
    ScratchFolder folder;
    MeshObjectX empty;
    // A mesh without frames is refused before a file is created.
    EXPECT_EQ(vxk_write(&empty, "empty.vxk"), 0);
    EXPECT_FALSE(ScratchFolder::exists("empty.vxk"));
    MeshObjectX mesh;
    make_triangle_mesh(&mesh);
    // Memory names can be read but not written.
    EXPECT_EQ(vxk_write(&mesh, "mem://       4.12345678"), 0);
    EXPECT_EQ(vxk_write(&mesh, "no/such/folder/x.vxk"), 0);
    // The refused writes leave nothing behind, not even a partial file.
    EXPECT_EQ(folder.listing(), "");
    // More than 256 colours: a palette index byte cannot name them all. Nothing is written and
    // a file already there stays as it was.
    MeshObjectX colourful;
    AnimFrame* frame = add_frame(&colourful, {mesh_marker_vertex(MESH_MARKER_LIST)});
    // Each vertex has a colour of its own, which with the marker makes 301 palette entries.
    for (uint32_t i = 0; i < 300; ++i) {
        append_vertices(&frame->stream, {test_vertex(float(i), 0, 0, i)});
    }
    mesh_build_palette(&colourful);
    ASSERT_EQ(colourful.colour_palette.count, 301);
    ScratchFolder::write("kept.vxk", "old bytes");
    {
        ErrorLogTail log;
        EXPECT_EQ(vxk_write(&colourful, "kept.vxk"), 0);
        EXPECT_EQ(ScratchFolder::read("kept.vxk"), "old bytes");
        EXPECT_EQ(log.text(), "Cannot write kept.vxk: 301 colours, a .vxk file holds 256\n");
    }
    // 256 colours, markers included, still fit.
    colourful.frames.data[0].stream.count = 256;
    // The palette is built anew from the shortened stream: the marker and the colours 0 to 254
    // make exactly 256.
    mesh_build_palette(&colourful);
    ASSERT_EQ(colourful.colour_palette.count, 256);
    EXPECT_EQ(vxk_write(&colourful, "full.vxk"), 1);
    MeshObjectX back;
    ASSERT_TRUE(vxk_read(&back, "full.vxk"));
    // This vertex uses palette index 255, the highest a byte can hold.
    EXPECT_EQ(back.frames.data[0].stream.data[255].colour, 254u);
    std::filesystem::remove("kept.vxk");
    std::filesystem::remove("full.vxk");

    // An empty folder of the name gives way to the file.
    std::filesystem::create_directory("taken.vxk");
    EXPECT_EQ(vxk_write(&mesh, "taken.vxk"), 1);
    EXPECT_EQ(ScratchFolder::read("taken.vxk"), expected_triangle_file());

    Engine3dHolder holder;
    EXPECT_EQ(engine3d_save_object(holder.get(), "slot.vxk", 3), 1);  // no mesh: nothing written
    EXPECT_FALSE(ScratchFolder::exists("slot.vxk"));
    // A slot number outside the table also returns 1 without writing.
    EXPECT_EQ(engine3d_save_object(holder.get(), "x.vxk", 4096), 1);
    mesh_array_resize(&engine3d_slot(holder.get(), 3)->meshes, 1);
    make_triangle_mesh(&engine3d_slot(holder.get(), 3)->meshes.data[0]);
    // vxk_write returns 0 for this name, but saving a slot returns 1 all the same, so its result
    // does not tell whether a file was written.
    EXPECT_EQ(engine3d_save_object(holder.get(), "mem://       4.12345678", 3), 1);
    EXPECT_EQ(engine3d_save_object(holder.get(), "slot.vxk", 3), 1);
    EXPECT_EQ(ScratchFolder::read("slot.vxk"), expected_triangle_file());
}

TEST(VxkFiles, LoadingASlot) {
    ScratchFolder folder;
    Engine3dHolder holder;
    Veviveve3D* e = holder.get();
    MeshObjectX mesh;
    make_triangle_mesh(&mesh);
    ASSERT_EQ(vxk_write(&mesh, "tri.vxk"), 1);
    ASSERT_EQ(engine3d_load_object(e, "tri.vxk", 0), 1);
    ObjectSlot* slot = engine3d_slot(e, 0);
    ASSERT_EQ(slot->meshes.count, 1);
    // A strip of three vertices is one triangle, and the draw buffer has the same three entries.
    EXPECT_EQ(slot->meshes.data[0].frames.data[0].triangles.count, 3);
    EXPECT_EQ(slot->meshes.data[0].draw_buffer.count, 3);

    // An empty name only empties the slot.
    EXPECT_EQ(engine3d_load_object(e, "", 0), 0);
    EXPECT_EQ(slot->in_use, 0);
    EXPECT_EQ(slot->meshes.count, 0);
    // Emptying a slot frees its mesh array as well as clearing the count.
    EXPECT_EQ(slot->meshes.data, nullptr);
    EXPECT_EQ(engine3d_load_object(e, "missing.vxk", 0), 0);
    EXPECT_EQ(engine3d_load_object(e, "tri.vxk", 4096), 0);
    EXPECT_EQ(engine3d_load_object(e, "tri.vxk", -1), 0);

    // A file whose frame 0 holds no vertices leaves the slot empty.
    LeBytes none = vxk_header(2.0, 1, 0, 0);
    // The file is well formed and is read without complaint, which is why the log stays empty
    // although the load returns 0.
    none.i32(0);
    ScratchFolder::write("none.vxk", none.bytes);
    ErrorLogTail log;
    EXPECT_EQ(engine3d_load_object(e, "none.vxk", 0), 0);
    EXPECT_EQ(slot->in_use, 0);
    EXPECT_EQ(slot->meshes.count, 0);
    EXPECT_EQ(log.text(), "");

    // A model set is known by its first bytes, whatever the name.
    ScratchFolder::write("set.vxk", ";VXW\r\n[objects]\r\ncount=0\r\n");
    EXPECT_EQ(engine3d_load_object(e, "set.vxk", 0), 1);
    EXPECT_EQ(slot->in_use, 1);
    EXPECT_EQ(slot->model_set, 1);
    // A set without objects still counts as loaded: the slot is in use but has no meshes.
    EXPECT_EQ(slot->meshes.count, 0);
    // Three bytes are neither a set nor a model.
    ScratchFolder::write("short.vxk", ";VX");
    EXPECT_EQ(engine3d_load_object(e, "short.vxk", 0), 0);
    EXPECT_EQ(slot->in_use, 0);
    // The failed load also takes back the mark of the set that was in the slot before.
    EXPECT_EQ(slot->model_set, 0);
}

TEST(VxkFiles, BuiltObjectSurvivesSaveAndLoad) {
    ScratchFolder folder;
    Engine3dHolder holder;
    Veviveve3D* e = holder.get();
    // Anything printed during the build is caught and dropped, to keep it out of the test output.
    testing::internal::CaptureStdout();
    engine3d_begin_object(e, 1, 1);
    for (int i = 0; i < 6; ++i) {
        // The colour changes halfway and the texture coordinates vary, so a mix-up of vertices or
        // palette entries would show.
        engine3d_add_vertex(e, float(i), float(i % 2), 0, float(i) / 5, 0.5f, i < 3 ? 0xFF : 0xFF00);
    }
    engine3d_end_object(e);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(engine3d_save_object(e, "built.vxk", 1), 1);
    ASSERT_EQ(engine3d_load_object(e, "built.vxk", 2), 1);
    const AnimFrame& a = engine3d_slot(e, 1)->meshes.data[0].frames.data[0];
    const AnimFrame& b = engine3d_slot(e, 2)->meshes.data[0].frames.data[0];
    ASSERT_EQ(a.triangles.count, b.triangles.count);
    // Six vertices give (6 - 2) * 3 = 12 entries. Had the opening marker been lost, both sides
    // could not agree on this number.
    ASSERT_EQ(a.triangles.count, 12);
    // Exact comparison is right because the file stores positions and texture coordinates as
    // unrounded floats. Normals are left out, since the file rounds them to table entries.
    for (int32_t i = 0; i < a.triangles.count; ++i) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(a.triangles.data[i].pos[c], b.triangles.data[i].pos[c]);
        EXPECT_EQ(a.triangles.data[i].tex_v, b.triangles.data[i].tex_v);
        EXPECT_EQ(a.triangles.data[i].colour, b.triangles.data[i].colour);
    }
    // Both radii are computed from the same positions, so they match to the last bit.
    EXPECT_EQ(a.radius, b.radius);
}

}  // namespace
