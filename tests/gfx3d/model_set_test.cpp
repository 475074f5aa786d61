// ";VXW" model sets on a real GL context: the slot's textures from the set's images, its meshes
// from model files with their texture indices, names relative to the set's folder, and sets
// that come out of the packed archive.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gfx2d/gfx2d_images.h"
#include "gfx2d/gfx2d.h"
#include "gfx3d/engine3d.h"
#include "gfx3d/mesh_finish.h"
#include "gfx3d/model_binary.h"
#include "gfx3d/model_set.h"
#include "system/archive_finder.h"
#include "tests/support/gl_window_fixture.h"
#include "tests/gfx3d/engine_fixture.h"
#include "tests/gfx3d/mesh_test_support.h"
#include "tests/gfx3d/model_test_support.h"
#include "tests/support/packed_archive_fixture.h"
#include "tests/support/scratch_folder.h"

namespace {

const char* const TRIANGLE_TEXT = "VXKA 1.0 0 1 255 255 0 3 0 0 1 0 2 0 1 3 0 0 0 1 0 0 0 1 0";

// A 2 x 2 picture of one colour, RGBA bytes.
std::string solid(uint8_t r, uint8_t g, uint8_t b) {
    std::string pixels;
    for (int i = 0; i < 4; ++i) pixels += std::string{char(r), char(g), char(b), char(255)};
    return pixels;
}

void write_png(const std::string& name, uint8_t r, uint8_t g, uint8_t b) {
    std::string pixels = solid(r, g, b);
    ASSERT_EQ(png_write_file(name.c_str(), reinterpret_cast<const uint8_t*>(pixels.data()), 2, 2),
              1);
}

void write_binary_model(const std::string& name) {
    MeshObjectX mesh;
    add_frame(&mesh, {mesh_marker_vertex(MESH_MARKER_STRIP), test_vertex(0, 0, 0, 0xFF),
                      test_vertex(2, 0, 0, 0xFF), test_vertex(0, 2, 0, 0xFF),
                      test_vertex(2, 2, 0, 0xFF)});
    mesh_build_palette(&mesh);
    ASSERT_EQ(vxk_write(&mesh, name.c_str()), 1);
}

class ModelSets : public GlWindowTest {
protected:
    void SetUp() override {
        GlWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        engine_ = new Engine3dHolder(renderer_);
    }
    void TearDown() override {
        delete engine_;  // deletes the slots' textures while the context is current
        engine_ = nullptr;
        GlWindowTest::TearDown();
    }
    Veviveve3D* e() { return engine_->get(); }
    ObjectSlot* slot(int32_t n) { return engine3d_slot(e(), n); }

    // The colour of a texture's first pixel, 0xAABBGGRR.
    static uint32_t first_pixel(uint32_t texture) {
        RgbaImage level;
        if (!texture_read_level(texture, 0, &level)) return 0;
        const uint8_t* p = level.pixels;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }

    Engine3dHolder* engine_ = nullptr;
};

TEST_F(ModelSets, TexturesAndMeshesFromTheSetsFolder) {
    ScratchFolder folder;
    std::filesystem::create_directory("models");
    write_png("models/red.png", 255, 0, 0);
    write_png("models/green.bmp", 0, 255, 0);  // a PNG under another extension
    write_binary_model("models/hull.vxk");
    ScratchFolder::write("models/tri.txt", TRIANGLE_TEXT);
    ScratchFolder::write("models/ship.vxw",
                         ";VXW model set\r\n"
                         "[Textures]\r\n"
                         "Count=3\r\n"
                         "1=red.png\r\n"
                         "2=green.bmp\r\n"
                         "[OBJECTS]\r\n"
                         "count=4\r\n"
                         "1=hull.vxk\r\n"
                         "1ta=2\r\n"
                         "1TB=3\r\n"
                         "2=missing.vxk\r\n"
                         "2ta=0\r\n"
                         "2tb=-1\r\n"
                         "3=tri.txt\r\n"
                         "3ta=1\r\n"
                         "4=red.png\r\n");

    ASSERT_EQ(engine3d_load_object(e(), "models/ship.vxw", 5), 1);
    ObjectSlot* s = slot(5);
    EXPECT_EQ(s->in_use, 1);
    EXPECT_EQ(s->model_set, 1);
    ASSERT_EQ(s->textures.count, 3);
    EXPECT_NE(s->textures.data[0], 0u);
    EXPECT_NE(s->textures.data[1], 0u);
    EXPECT_EQ(s->textures.data[2], 0u);  // no key 3: an image named 0, which is not there
    EXPECT_EQ(first_pixel(s->textures.data[0]), 0xFF0000FFu);
    EXPECT_EQ(first_pixel(s->textures.data[1]), 0xFF00FF00u);

    ASSERT_EQ(s->meshes.count, 4);
    const MeshObjectX* m = s->meshes.data;
    EXPECT_EQ(m[0].texture_a, 1);
    EXPECT_EQ(m[0].texture_b, 2);
    EXPECT_EQ(m[0].frames.data[0].triangles.count, 6);
    EXPECT_EQ(m[0].draw_buffer.count, 6);
    EXPECT_GT(m[0].frames.data[0].radius, 0.0f);
    EXPECT_EQ(m[1].frames.count, 0);  // missing: empty, the set goes on
    EXPECT_EQ(m[1].texture_a, 0);
    EXPECT_EQ(m[1].texture_b, -1);
    EXPECT_EQ(m[2].texture_a, 0);
    EXPECT_EQ(m[2].texture_b, 0);
    EXPECT_EQ(m[2].frames.data[0].triangles.count, 3);
    EXPECT_EQ(m[3].frames.count, 0);  // an image is no model

    // Emptying the slot deletes its textures.
    uint32_t red = s->textures.data[0];
    EXPECT_EQ(engine3d_load_object(e(), "", 5), 0);
    EXPECT_EQ(s->textures.count, 0);
    EXPECT_EQ(s->model_set, 0);
    RgbaImage gone;
    EXPECT_FALSE(texture_read_level(red, 0, &gone));
}

TEST_F(ModelSets, SetWithoutAFolderAndWithoutObjects) {
    ScratchFolder folder;
    ScratchFolder::write("tri.txt", TRIANGLE_TEXT);
    ScratchFolder::write("plain", ";VXW\n[objects]\ncount=1\n1=tri.txt\n");
    ASSERT_EQ(engine3d_load_object(e(), "plain", 0), 1);
    ASSERT_EQ(slot(0)->meshes.count, 1);
    EXPECT_EQ(slot(0)->meshes.data[0].frames.data[0].triangles.count, 3);
    EXPECT_EQ(slot(0)->textures.count, 0);

    ScratchFolder::write("bare", ";VXW\n[textures]\ncount=-2\n");
    ASSERT_EQ(engine3d_load_object(e(), "bare", 0), 1);
    EXPECT_EQ(slot(0)->in_use, 1);
    EXPECT_EQ(slot(0)->model_set, 1);
    EXPECT_EQ(slot(0)->meshes.count, 0);
    EXPECT_EQ(slot(0)->textures.count, 0);

    // Counts beyond what a slot takes are held to the limit.
    ScratchFolder::write("many", ";VXW\n[objects]\ncount=2000000000\n");
    ASSERT_EQ(engine3d_load_object(e(), "many", 0), 1);
    EXPECT_EQ(slot(0)->meshes.count, VXW_MAX_ENTRIES);
}

TEST_F(ModelSets, MeshesAndImagesShareOneAllowancePerSet) {
    ScratchFolder folder;
    // A fan of 6 corners is 19 vertices with its triangle list, the triangle 7, and each frame
    // counts 2 more. A text model that is refused has used 1 for each entry it parsed: 11 for
    // the fan.
    ScratchFolder::write("fan.txt", "VXKA 1.0 0 1 0 255 0 6 0 0 1 0 2 0 0 0 1 0 2 0 1 3 0 0 0 1 0 0 0 1 0");
    ScratchFolder::write("tri.txt", TRIANGLE_TEXT);
    write_png("dot.png", 1, 2, 3);  // 4 pixels
    std::string set = ";VXW\n[textures]\ncount=5\n";
    for (int i = 1; i <= 5; ++i) set += std::to_string(i) + "=dot.png\n";
    set += "[objects]\ncount=6\n1=fan.txt\n2=fan.txt\n3=tri.txt\n4=tri.txt\n5=tri.txt\n";
    set += "6=fan.txt\n";
    ScratchFolder::write("set", set);

    struct Case {
        int64_t pixels, vertices;
        int textures;  // made before the allowance ran out
        int meshes[6];  // triangles of each mesh (-1: no frames)
        const char* log;
    } cases[] = {
        {1 << 20, 1 << 20, 5, {12, 12, 3, 3, 3, 12}, ""},
        // Three images fill 12 pixels; the fourth is left out, and the fifth too. Two fans and
        // a triangle leave 9 - 9 = 0: the rest are left empty with one line.
        {12, 51, 3, {12, 12, 3, -1, -1, -1},
         "Model set set: its images hold too many pixels; the rest are left out\n"
         "Model set set: its meshes hold too many vertices; the rest are left empty\n"},
        // A second fan does not fit in the 20 left, and its refusal uses 11: the triangle after
        // it takes the last 9.
        {4, 41, 1, {12, -1, 3, -1, -1, -1},
         "Model set set: its images hold too many pixels; the rest are left out\n"
         "Model too large: over 20 vertices with its triangle lists, counting 2 for each "
         "frame\n# read error\nfan.txt\n"
         "Model set set: its meshes hold too many vertices; the rest are left empty\n"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(engine3d_load_object(e(), "", 0), 0);
        ErrorLogTail log;
        ASSERT_EQ(vxw_load_within("set", slot(0), 0x8000ff, c.pixels, c.vertices), 1);
        const ObjectSlot* s = slot(0);
        ASSERT_EQ(s->textures.count, 5);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(s->textures.data[i] != 0, i < c.textures) << i;
        ASSERT_EQ(s->meshes.count, 6);
        for (int m = 0; m < 6; ++m) {
            const MeshObjectX& mesh = s->meshes.data[m];
            int triangles = mesh.frames.count ? mesh.frames.data[0].triangles.count : -1;
            EXPECT_EQ(triangles, c.meshes[m]) << c.vertices << " mesh " << m;
        }
        EXPECT_EQ(log.text(), c.log) << c.vertices;
    }
}

TEST_F(ModelSets, SetFromThePackedArchive) {
    ScratchFolder folder;
    write_png("red.png", 255, 0, 0);
    write_binary_model("hull.vxk");
    const std::string png = ScratchFolder::read("red.png");
    const std::string hull = ScratchFolder::read("hull.vxk");
    std::filesystem::remove("red.png");
    std::filesystem::remove("hull.vxk");
    PackedArchiveFixture archive(
        "host.bin", {{"ship.vxw", ";VXW\n[textures]\ncount=1\n1=red.png\n[objects]\ncount=1\n"
                                  "1=hull.vxk\n1tb=1\n"},
                     {"RED.PNG", png},
                     {"hull.vxk", hull}});
    char resolved[ARCHIVE_NAME_MAX];
    ASSERT_EQ(archive_finder_lookup(media_finder, "data/ship.vxw", resolved, true), 1);
    ASSERT_EQ(std::string(resolved).substr(0, 6), "mem://");
    ASSERT_EQ(engine3d_load_object(e(), resolved, 77), 1);
    ObjectSlot* s = slot(77);
    ASSERT_EQ(s->textures.count, 1);
    EXPECT_EQ(first_pixel(s->textures.data[0]), 0xFF0000FFu);
    ASSERT_EQ(s->meshes.count, 1);
    EXPECT_EQ(s->meshes.data[0].frames.data[0].triangles.count, 6);
    EXPECT_EQ(s->meshes.data[0].texture_b, 0);
}

}  // namespace
