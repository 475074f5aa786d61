// "VXKA" text models: tokens and comments, the grammar by version, the frames built from the
// polygons, and refused or damaged texts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gfx3d/engine3d.h"
#include "gfx3d/mesh_finish.h"
#include "gfx3d/model_binary.h"
#include "gfx3d/model_text.h"
#include "tests/gfx3d/engine_fixture.h"
#include "tests/gfx3d/model_test_support.h"
#include "tests/support/scratch_folder.h"

namespace {

// Feeds short "VXKA" texts to the reader at two levels. vxka_read fills a VxkAsciiModel with the
// parsed numbers, while vxk_read goes on to build a MeshObjectX whose frames hold vertex streams,
// and it writes refusals to the error log. Texts mostly arrive through a MemoryFile, which has to
// stay alive during the read. In a built stream a fan marker comes before the corners of a
// polygon, so the first corner is at index 1. Triangle lists appear once mesh_finish has run on
// the mesh, or after engine3d_load_object.
const char* const RED_TRIANGLE_11 =
    "VXKA 1.1\n"
    "0\n"
    "1  255 0 0  3  0 0  1 0  2 0\n"
    "1  3\n"
    "0 0 0  0 0 1\n"
    "1 0 0  0 0 1\n"
    "0 1 0  0 0 1\n";

// Reads a text through vxk_read from a memory block.
bool read_text(MeshObjectX* mesh, const std::string& text) {
    // The block is a named local so that it stays published until vxk_read returns. It is
    // withdrawn on the way out, so the mesh that callers inspect has to stand on its own.
    MemoryFile memory(text);
    return vxk_read(mesh, memory.name());
}

TEST(VxkaFiles, RedTriangle) {
    MeshObjectX mesh;
    ASSERT_TRUE(read_text(&mesh, RED_TRIANGLE_11));
    EXPECT_EQ(mesh.normals_done, 1);
    ASSERT_EQ(mesh.frames.count, 1);
    const GrowArray<MeshVertex>& s = mesh.frames.data[0].stream;
    ASSERT_EQ(s.count, 4);
    EXPECT_EQ(s.data[0].colour, MESH_MARKER_FAN);
    // The marker carries white in rgba, not the polygon's red. Its three corners follow, which
    // gives the stream 4 entries.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.data[0].rgba[i], 1.0f);
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(s.data[i].colour, 255u);
        // The text has no texture coordinates, yet its corners name number 0. With an empty list
        // that index is accepted and gives 0, 0.
        EXPECT_EQ(s.data[i].tex_u, 0.0f);
        EXPECT_EQ(s.data[i].tex_v, 0.0f);
        EXPECT_EQ(s.data[i].rgba[0], 1.0f);
        EXPECT_EQ(s.data[i].rgba[1], 0.0f);
        EXPECT_EQ(s.data[i].normal[2], 1.0f);
        EXPECT_EQ(s.data[i].palette_index, 1);
    }
    EXPECT_EQ(s.data[2].pos[0], 1.0f);
    EXPECT_EQ(s.data[3].pos[1], 1.0f);
    // One polygon colour still makes two palette entries, because the marker's colour takes entry
    // 0. That is why the corners have palette_index 1.
    ASSERT_EQ(mesh.colour_palette.count, 2);
    mesh_finish(&mesh);
    EXPECT_EQ(mesh.frames.data[0].triangles.count, 3);
}

TEST(VxkaFiles, NormalsFromVersion11Only) {
    struct Case {
        const char* text;
        bool read;
        float nz;
    } cases[] = {
        {"VXKA 1.0 0 1 255 0 0 3 0 0 1 0 2 0 1 3  0 0 0  1 0 0  0 1 0", true, 1.0f},
        {"VXKA 0.5 0 1 255 0 0 3 0 0 1 0 2 0 1 3  0 0 0  1 0 0  0 1 0", true, 1.0f},
        {"VXKA 1.1 0 1 255 0 0 3 0 0 1 0 2 0 1 3  0 0 0 0 0 -1  1 0 0 0 0 -1  0 1 0 0 0 -1", true,
         -1.0f},
        {"VXKA 1.2 0 1 255 0 0 3 0 0 1 0 2 0 1 3  0 0 0  1 0 0  0 1 0", false, 0},
        {"VXKA 1.10001 0 0 0", false, 0},
    };
    for (const Case& c : cases) {
        MeshObjectX mesh;
        ErrorLogTail log;
        ASSERT_EQ(read_text(&mesh, c.text), c.read) << c.text;
        if (!c.read) {
            // Only the start of the name is matched, since the MemoryFile and its full name are
            // gone once read_text has returned.
            EXPECT_NE(log.text().find("# read error\nmem://"), std::string::npos);
            continue;
        }
        // Entry 2 is the polygon's second corner: the marker is at 0 and vertex 0 at 1.
        const MeshVertex& v = mesh.frames.data[0].stream.data[2];
        EXPECT_EQ(v.pos[0], 1.0f) << c.text;
        EXPECT_EQ(v.normal[2], c.nz) << c.text;
    }
}

TEST(VxkaFiles, TokensAndComments) {
    // One model is reused for all reads in this test, so a read has to replace the old lists. If
    // it appended, the count would be 2 after the second text.
    VxkAsciiModel model;
    // The first text puts '#' directly against 12, so the sign ends a token without a space. The
    // second has two comments in a row, and the third mixes tabs, carriage returns and an empty
    // comment.
    const std::string texts[] = {
        "VXKA 1.0 1 12#note\n34 0 0",
        "VXKA 1.0 1 12 # a comment line\n# another\n34 0 0",
        "VXKA\t1.0\r\n1\r\n#\n12\r\n34",
    };
    for (const std::string& text : texts) {
        MemoryFile memory(text);
        ASSERT_TRUE(vxka_read(&model, memory.name())) << text;
        ASSERT_EQ(model.texcoords.count, 1);
        EXPECT_EQ(model.texcoords.data[0].u, 12.0f) << text;
        EXPECT_EQ(model.texcoords.data[0].v, 34.0f) << text;
    }
    // The same from a file on disk.
    ScratchFolder folder;
    ScratchFolder::write("m.txt", texts[1]);
    ASSERT_TRUE(vxka_read(&model, "m.txt"));
    EXPECT_EQ(model.texcoords.data[0].v, 34.0f);
    // Numbers: leading part only, exponents, signs; no hexadecimal or words.
    struct Number {
        // A number too large for a float becomes infinity and one too small becomes 0; neither
        // refuses the model. "0x10" stops at the x and leaves 0.
        const char* token;
        float value;
    } numbers[] = {{"1.5", 1.5f},    {"-2e2", -200.0f}, {"+.25", 0.25f},  {"7.x", 7.0f},
                   {"3e", 3.0f},     {"0x10", 0.0f},    {"inf", 0.0f},    {"abc", 0.0f},
                   {"1e60", INFINITY}, {"1e-60", 0.0f}, {"2.5e+1", 25.0f}, {"-", 0.0f}};
    for (const Number& n : numbers) {
        // The text ends after the one texture coordinate. The missing polygon and frame counts do
        // not make the read fail.
        MemoryFile memory(std::string("VXKA 1 1 ") + n.token + " 0");
        ASSERT_TRUE(vxka_read(&model, memory.name())) << n.token;
        EXPECT_EQ(model.texcoords.data[0].u, n.value) << n.token;
    }
}

TEST(VxkaFiles, LongComments) {
    // A comment ends at its line feed or after 512 bytes; what follows those bytes is read.
    VxkAsciiModel model;
    // The 512 bytes are counted after the '#': here 511 x and the line feed fill them exactly.
    std::string text = "VXKA 1.0 1 #" + std::string(511, 'x') + "\n5 6";
    MemoryFile a(text);
    ASSERT_TRUE(vxka_read(&model, a.name()));
    EXPECT_EQ(model.texcoords.data[0].u, 5.0f);
    // Now the x alone use up the 512 bytes, and reading resumes at 7 without a line feed. With a
    // limit one byte shorter the next token would be "x7", which reads as 0.
    std::string longer = "VXKA 1.0 1 #" + std::string(512, 'x') + "7 8";
    MemoryFile b(longer);
    ASSERT_TRUE(vxka_read(&model, b.name()));
    EXPECT_EQ(model.texcoords.data[0].u, 7.0f);
    EXPECT_EQ(model.texcoords.data[0].v, 8.0f);
}

// The first token has to be exactly "VXKA": a longer word, lower case or a missing letter is
// refused, as is a text with no token at all.
TEST(VxkaFiles, RefusedTexts) {
    const std::string texts[] = {
        "",
        "   \n\t# only a comment\n  # and another\n",
        "VXKAX 1.0 0 0 0",
        "vxka 1.0 0 0 0",
        "XKA 1.0",
        "VXKA 1.0 1 " + std::string(1024, '1') + " 0",  // a token beyond the buffer
    };
    for (const std::string& text : texts) {
        VxkAsciiModel model;
        MemoryFile memory(text);
        EXPECT_FALSE(vxka_read(&model, memory.name())) << text.substr(0, 20);
        MeshObjectX mesh;
        // Created after the vxka_read call above, so the exact comparison below covers what
        // vxk_read logs and nothing earlier.
        ErrorLogTail log;
        EXPECT_FALSE(vxk_read(&mesh, memory.name()));
        EXPECT_EQ(log.text(), std::string("# read error\n") + memory.name() + "\n");
        EXPECT_EQ(mesh.frames.count, 0);
    }
    VxkAsciiModel model;
    EXPECT_FALSE(vxka_read(&model, "no such model"));
    // A token of exactly 1023 bytes still fits.
    MemoryFile fits("VXKA 1.0 1 " + std::string(1022, '0') + "4 0");
    // The 4 is the last of the 1023 characters, so a token cut short by even one byte would read
    // as 0.
    ASSERT_TRUE(vxka_read(&model, fits.name()));
    EXPECT_EQ(model.texcoords.data[0].u, 4.0f);
}

TEST(VxkaFiles, ColoursAndTextureCoordinates) {
    MeshObjectX mesh;
    // Two texture coordinates, then one polygon whose corners pair a vertex with a coordinate: 0
    // with 1, 1 with 0, 0 with 1. The single frame has two vertices.
    ASSERT_TRUE(read_text(&mesh,
                          "VXKA 1.0\n"
                          "2  0.25 0.5  1 1\n"
                          "1  256 -1 513  3  0 1  1 0  0 1\n"
                          "1  2  0 0 0  1 0 0\n"));
    const GrowArray<MeshVertex>& s = mesh.frames.data[0].stream;
    ASSERT_EQ(s.count, 4);
    // Red is the low byte of the packed colour and blue the third.
    EXPECT_EQ(s.data[1].colour, 0x01FF00u);  // r 256 -> 0, g -1 -> 255, b 513 -> 1
    EXPECT_EQ(s.data[1].rgba[1], 1.0f);
    EXPECT_FLOAT_EQ(s.data[1].rgba[2], 1.0f / 255);
    EXPECT_EQ(s.data[1].tex_u, 1.0f);
    // The v coordinate changes sign on its way into the stream: 1 becomes -1 and 0.5 becomes -0.5.
    EXPECT_EQ(s.data[1].tex_v, -1.0f);
    EXPECT_EQ(s.data[2].tex_u, 0.25f);
    EXPECT_EQ(s.data[2].tex_v, -0.5f);
    EXPECT_EQ(s.data[2].pos[0], 1.0f);
}

TEST(VxkaFiles, NegativeCountsReadNothing) {
    VxkAsciiModel model;
    // In order: -3 texture coordinates, -3 polygons, 2 frames, then -3 vertices for the first
    // frame. The second frame's count lies past the end of the text and comes out as 0.
    MemoryFile memory("VXKA 1.0 -3 -3 2 -3");
    ASSERT_TRUE(vxka_read(&model, memory.name()));
    EXPECT_EQ(model.texcoords.count, 0);
    EXPECT_EQ(model.polygons.count, 0);
    ASSERT_EQ(model.frames.count, 2);  // the -3 after the first frame's count is read as a frame
    EXPECT_EQ(model.frames.data[0].vertex_count, 0);
    EXPECT_EQ(model.frames.data[1].vertex_count, 0);
}

TEST(VxkaFiles, EveryFrameFollowsThePolygons) {
    MeshObjectX mesh;
    ASSERT_TRUE(read_text(&mesh,
                          "VXKA 1.0 0\n"
                          "2  0 0 255  4  0 0 1 0 2 0 3 0   0 255 0  3  3 0 2 0 1 0\n"
                          "2\n"
                          "4  0 0 0  1 0 0  1 1 0  0 1 0\n"
                          "4  0 0 5  1 0 5  1 1 5  0 1 5\n"));
    ASSERT_EQ(mesh.frames.count, 2);
    for (int f = 0; f < 2; ++f) {
        const GrowArray<MeshVertex>& s = mesh.frames.data[f].stream;
        // A marker and 4 corners, then a marker and 3 corners, make 9. The second marker is
        // therefore at 5, and entry 6 is vertex 3 of the frame, whose z is 0 in frame 0 and 5 in
        // frame 1.
        ASSERT_EQ(s.count, 9);
        EXPECT_EQ(s.data[0].colour, MESH_MARKER_FAN);
        EXPECT_EQ(s.data[5].colour, MESH_MARKER_FAN);
        EXPECT_EQ(s.data[6].colour, 0x00FF00u);
        EXPECT_EQ(s.data[6].pos[1], 1.0f);
        EXPECT_EQ(s.data[6].pos[2], 5.0f * float(f));
    }
    mesh_finish(&mesh);
    EXPECT_EQ(mesh.frames.data[1].triangles.count, 9);  // a quad and a triangle
    ASSERT_EQ(mesh.colour_palette.count, 3);
}

TEST(VxkaFiles, MalformedModelsAreRefused) {
    // The report is the expected log text up to the model's name, which the loop adds. A null text
    // stands for the large generated model.
    struct Case {
        const char* text;
        const char* report;
    } cases[] = {
        // A corner naming a vertex that a frame lacks.
        {"VXKA 1.0 0 1 1 1 1 3 0 0 1 0 3 0 1 3 0 0 0 1 0 0 0 1 0", "# read error\n"},
        {"VXKA 1.0 0 1 1 1 1 3 0 0 1 0 2 0 2 3 0 0 0 1 0 0 0 1 0 2 0 0 0 1 0 0", "# read error\n"},
        {"VXKA 1.0 0 1 1 1 1 3 -1 0 1 0 2 0 1 3 0 0 0 1 0 0 0 1 0", "# read error\n"},
        // A texture coordinate that does not exist.
        {"VXKA 1.0 1 0 0 1 1 1 1 3 0 0 1 1 2 0 1 3 0 0 0 1 0 0 0 1 0", "# read error\n"},
        // Counts the rest of the text cannot hold.
        {"VXKA 1.0 2000000000", "# read error\n"},
        {"VXKA 1.0 0 0 1 2000000000 0", "# read error\n"},
        // Few bytes, but the polygons reuse vertices in many frames: too large to build.
        {nullptr,
         "Model too large: over 2097152 vertices with its triangle lists, counting 2 for each "
         "frame\n# read error\n"},
    };
    // 5000 frames of one vertex, one polygon of 4000 corners: 20 million vertices.
    std::string big = "VXKA 1.0 0 1 1 1 1 4000";
    // Every corner names vertex 0, which all frames have, so the indices are valid and size alone
    // is the reason for refusal. About 56 KB of text would expand to 5000 x 4001 entries with the
    // markers.
    for (int i = 0; i < 4000; ++i) big += " 0 0";
    big += " 5000";
    for (int i = 0; i < 5000; ++i) big += " 1 0 0 0";
    for (const Case& c : cases) {
        MeshObjectX mesh;
        MemoryFile memory(c.text ? std::string(c.text) : big);
        ErrorLogTail log;
        EXPECT_FALSE(vxk_read(&mesh, memory.name())) << (c.text ? c.text : "big");
        EXPECT_EQ(log.text(), std::string(c.report) + memory.name() + "\n");
        EXPECT_EQ(mesh.frames.count, 0);
        EXPECT_EQ(mesh.normals_done, 0);
    }
}

TEST(VxkaFiles, ShortTextsReadZeros) {
    // The data ends inside the last vertex: its missing numbers are 0.
    MeshObjectX mesh;
    ASSERT_TRUE(read_text(&mesh, "VXKA 1.1 0 1 9 9 9 3 0 0 1 0 2 0 1 3 1 1 1 0 0 1 2 2 2 0 1 0 3 3"));
    const GrowArray<MeshVertex>& s = mesh.frames.data[0].stream;
    ASSERT_EQ(s.count, 4);
    EXPECT_EQ(s.data[3].pos[0], 3.0f);
    EXPECT_EQ(s.data[3].pos[1], 3.0f);
    EXPECT_EQ(s.data[3].pos[2], 0.0f);
    // A normal missing from a version 1.1 text is 0, not the 1 that version 1.0 texts get.
    EXPECT_EQ(s.data[3].normal[2], 0.0f);
    // Every cut of a small model is a refusal or a model that reads, never more.
    const std::string whole = RED_TRIANGLE_11;
    // Runs from the empty text to the whole one, so cuts also fall inside the magic, the counts
    // and single numbers.
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        MeshObjectX part;
        bool read = read_text(&part, whole.substr(0, cut));
        if (read) {
            EXPECT_LE(part.frames.count, 1);
            // A cut before the frame count may still read, with no frame to look into.
            if (part.frames.count) {
                EXPECT_LE(part.frames.data[0].stream.count, 4);
            }
        } else {
            EXPECT_EQ(part.frames.count, 0);
        }
    }
}

TEST(VxkaFiles, LoadingASlotFromText) {
    ScratchFolder folder;
    ScratchFolder::write("tri.vxk", RED_TRIANGLE_11);
    Engine3dHolder holder;
    ASSERT_EQ(engine3d_load_object(holder.get(), "tri.vxk", 40), 1);
    // The slot pointer is fetched once and used again after the second load, which goes to the
    // same slot number.
    const ObjectSlot* slot = engine3d_slot(holder.get(), 40);
    EXPECT_EQ(slot->in_use, 1);
    EXPECT_EQ(slot->meshes.data[0].frames.data[0].triangles.count, 3);
    EXPECT_EQ(slot->meshes.data[0].vertex_colours, 1);
    // A model without polygons leaves frame 0 empty: no object.
    ScratchFolder::write("empty.vxk", "VXKA 1.0 0 0 1 0");
    // The slot held the triangle until now. A failed load does not leave the earlier object in
    // use.
    EXPECT_EQ(engine3d_load_object(holder.get(), "empty.vxk", 40), 0);
    EXPECT_EQ(slot->in_use, 0);
}

}  // namespace
