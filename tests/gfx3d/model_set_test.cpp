// ";VXW" model sets on a real GL context: the slot's textures from the set's images, its meshes
// from model files with their texture indices, names relative to the set's folder, and sets
// that come out of the packed archive.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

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
#include "tests/gfx2d/image_test_support.h"
#include "tests/gfx3d/model_test_support.h"
#include "tests/support/packed_archive_fixture.h"
#include "tests/support/recording_image_readers.h"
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

    // Loads the set "set" into slot 0, emptied first, within the allowances; the slot, or null
    // when either step went wrong.
    const ObjectSlot* load_set_within(const VxwAllowances& allowances) {
        if (engine3d_load_object(e(), "", 0) != 0) return nullptr;
        if (vxw_load_within("set", slot(0), 0x8000ff, allowances) != 1) return nullptr;
        return slot(0);
    }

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
    write_png("dot.png", 1, 2, 3);  // 4 pixels, 16 x 16 = 256 texels as uploaded
    std::string set = ";VXW\n[textures]\ncount=5\n";
    for (int i = 1; i <= 5; ++i) set += std::to_string(i) + "=dot.png\n";
    set += "[objects]\ncount=6\n1=fan.txt\n2=fan.txt\n3=tri.txt\n4=tri.txt\n5=tri.txt\n";
    set += "6=fan.txt\n";
    ScratchFolder::write("set", set);

    struct Case {
        int64_t texels, vertices;
        int textures;  // made before the allowance ran out
        int meshes[6];  // triangles of each mesh (-1: no frames)
        const char* log;
    } cases[] = {
        {1 << 20, 1 << 20, 5, {12, 12, 3, 3, 3, 12}, ""},
        // Three textures fill 768 texels; the fourth is left out, and the fifth too. Two fans
        // and a triangle leave 9 - 9 = 0: the rest are left empty with one line.
        {768, 51, 3, {12, 12, 3, -1, -1, -1},
         "Model set set: its textures hold more than 768 texels as uploaded; the rest are left "
         "out\n"
         "Model set set: its meshes hold too many vertices; the rest are left empty\n"},
        // A second fan does not fit in the 20 left, and its refusal uses 11: the triangle after
        // it takes the last 9.
        {256, 41, 1, {12, -1, 3, -1, -1, -1},
         "Model set set: its textures hold more than 256 texels as uploaded; the rest are left "
         "out\n"
         "Model too large: over 20 vertices with its triangle lists, counting 2 for each "
         "frame\n# read error\nfan.txt\n"
         "Model set set: its meshes hold too many vertices; the rest are left empty\n"},
    };
    for (const Case& c : cases) {
        ErrorLogTail log;
        VxwAllowances allowances;
        allowances.texels = c.texels;
        allowances.vertices = c.vertices;
        const ObjectSlot* s = load_set_within(allowances);
        ASSERT_NE(s, nullptr);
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

// A w x h picture, each pixel a colour of its place, some of them the colour key.
RgbaImage patterned(int w, int h) {
    RgbaImage image;
    EXPECT_TRUE(image_resize(&image, w, h));
    for (int i = 0; i < w * h; ++i) {
        uint8_t* p = image.pixels + 4 * int64_t(i);
        const bool keyed = i % 7 == 3;
        p[0] = keyed ? 255 : uint8_t(i * 13);
        p[1] = keyed ? 0 : uint8_t(i / 3);
        p[2] = keyed ? 128 : uint8_t(i * 5 + 1);
        p[3] = 255;
    }
    return image;
}

// The set's textures go up through the upload that moves whole rows; they hold exactly what the
// upload of one pixel at a time made from the same picture, padding included.
TEST_F(ModelSets, TexturesHoldWhatThePixelByPixelUploadMade) {
    ScratchFolder folder;
    const struct {
        const char* name;
        int w, h;
    } pictures[] = {{"odd.bmp", 37, 5}, {"tall.png", 3, 70}, {"dot.bmp", 1, 1}};
    std::string set = ";VXW\n[textures]\ncount=3\n";
    for (int i = 0; i < 3; ++i) {
        RgbaImage image = patterned(pictures[i].w, pictures[i].h);
        ASSERT_EQ(image_write_file(pictures[i].name, &image), 1);
        set += std::to_string(i + 1) + "=" + pictures[i].name + "\n";
    }
    ScratchFolder::write("set", set);
    ASSERT_EQ(engine3d_load_object(e(), "set", 2), 1);
    ASSERT_EQ(slot(2)->textures.count, 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(pictures[i].name);
        RgbaImage image;
        ASSERT_EQ(image_read_first(&image, pictures[i].name, 0x8000ff, IMAGE_READERS_PICTURE), 1);
        if (!image.has_alpha) image_fill_transparent_rgb(&image);
        uint32_t by_pixel = 0;
        ASSERT_EQ(image_upload_texture(&image, 0, 0, 0, 0, &by_pixel, nullptr, 0, 0), 1);
        RgbaImage want, got;
        ASSERT_TRUE(texture_read_level(by_pixel, 0, &want));
        ASSERT_TRUE(texture_read_level(slot(2)->textures.data[i], 0, &got));
        ASSERT_EQ(got.width, want.width);
        ASSERT_EQ(got.height, want.height);
        EXPECT_EQ(std::memcmp(got.pixels, want.pixels, size_t(want.width) * want.height * 4), 0);
        EXPECT_EQ(texture_texels_for(pictures[i].w, pictures[i].h, false),
                  int64_t(got.width) * got.height);
        GLuint name = by_pixel;
        glDeleteTextures(1, &name);
    }
}

// An 8193 x 1 picture is stored as 16384 x 16 texels (where the driver takes 16384 texels a
// side): 128 of them fill the set's texel allowance, and the rest are refused with one line.
TEST_F(ModelSets, TinyPicturesWithHugeTexelCountsAreRefusedAtTheAllowance) {
    ScratchFolder folder;
    RgbaImage wide = patterned(8193, 1);
    ASSERT_EQ(image_write_file("wide.bmp", &wide), 1);
    const int64_t texels = texture_texels_for(8193, 1, false);
    const int fit = int(VXW_MAX_TEXTURE_TEXELS / texels);
    if (sprite_max_side() >= 16384) {
        EXPECT_EQ(texels, 16384 * 16);
        EXPECT_EQ(fit, 128);
    }
    std::string set = ";VXW\n[textures]\ncount=" + std::to_string(fit + 3) + "\n";
    for (int i = 1; i <= fit + 3; ++i) set += std::to_string(i) + "=wide.bmp\n";
    ScratchFolder::write("wide", set);
    ErrorLogTail log;
    ASSERT_EQ(engine3d_load_object(e(), "wide", 4), 1);
    const ObjectSlot* s = slot(4);
    ASSERT_EQ(s->textures.count, fit + 3);
    int made = 0;
    for (int i = 0; i < s->textures.count; ++i) made += s->textures.data[i] != 0;
    EXPECT_EQ(made, fit);
    for (int i = 0; i < fit; ++i) ASSERT_NE(s->textures.data[i], 0u) << i;
    RgbaImage stored;
    ASSERT_TRUE(texture_read_level(s->textures.data[fit - 1], 0, &stored));
    EXPECT_EQ(int64_t(stored.width) * stored.height, texels);
    EXPECT_EQ(log.text(), "Model set wide: its textures hold more than 33554432 texels as "
                          "uploaded; the rest are left out\n");
}

// Every picture a reader starts to decode costs its pixels, and a JPEG its scans as well, also
// when the file then fails: past the allowance the image is refused before it is decoded.
TEST_F(ModelSets, DecodingWorkIsChargedForEveryPictureAlsoWhenItFails) {
    ScratchFolder folder;
    RgbaImage square = patterned(64, 64);
    ASSERT_EQ(image_write_file("ok.png", &square), 1);
    const std::string whole = ScratchFolder::read("ok.png");
    // The same file with its image data's checksum broken fails after its header was read.
    std::string broken = whole;
    const size_t data = broken.find("IDAT");
    ASSERT_NE(data, std::string::npos);
    const size_t length = size_t(uint8_t(broken[data - 2])) << 8 | uint8_t(broken[data - 1]);
    broken[data + 4 + length] = char(broken[data + 4 + length] ^ 0x55);
    ScratchFolder::write("cut.png", broken);
    std::vector<uint8_t> grey(16 * 16, 90);
    ScratchFolder::write("grey.jpg", image_test::jpeg_bytes(16, 16, 1, JCS_GRAYSCALE, grey));
    ScratchFolder::write("set", ";VXW\n[textures]\ncount=5\n1=cut.png\n2=ok.png\n3=grey.jpg\n"
                                "4=ok.png\n5=ok.png\n");
    // cut.png 4096, ok.png 4096, grey.jpg 256 pixels and 4 blocks of its one scan.
    struct Case {
        int64_t work;
        bool made[5];
        const char* log;
    } cases[] = {
        {3 * 4096 + 260 + 4096, {false, true, true, true, true}, ""},
        {2 * 4096 + 259, {false, true, false, false, false},
         "JPEG grey.jpg: decoding needs 4 units of work, more than the 3 left\n"
         "Model set set: its images need more than 8451 units of decoding; the rest are left "
         "out\n"},
        {3 * 4096 + 260, {false, true, true, true, false},
         "PNG ok.png: decoding needs 4096 units of work, more than the 0 left\n"
         "Model set set: its images need more than 12548 units of decoding; the rest are left "
         "out\n"},
    };
    for (const Case& c : cases) {
        ErrorLogTail log;
        VxwAllowances allowances;
        allowances.decode_work = c.work;
        const ObjectSlot* s = load_set_within(allowances);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->textures.count, 5);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(s->textures.data[i] != 0, c.made[i]) << c.work << " texture " << i;
        }
        // The JPEG reader's message for the PNG files it is tried on goes to standard error.
        EXPECT_EQ(log.text(), c.log) << c.work;
    }
}

// A set at the allowances loads every entry, the same on every load: 4096 textures that fill
// the texels exactly, 4096 meshes whose load size, frames included, is exactly the vertex
// allowance, well within the bytes and the decoding work. Nothing in it reads a clock.
TEST_F(ModelSets, ASetInsideEveryAllowanceLoadsCompletely) {
    ScratchFolder folder;
    RgbaImage strip = patterned(512, 1);  // 512 x 16 = 8192 texels; 4096 of them fill 2^25
    ASSERT_EQ(image_write_file("strip.bmp", &strip), 1);
    ASSERT_EQ(texture_texels_for(512, 1, false) * VXW_MAX_ENTRIES, VXW_MAX_TEXTURE_TEXELS);
    ScratchFolder::write("tri.txt", TRIANGLE_TEXT);
    MeshObjectX probe;
    ASSERT_TRUE(vxk_read(&probe, "tri.txt"));
    const int64_t triangle = mesh_load_size(&probe);
    // Two models of empty frames, two units each, take what the triangles leave.
    const int64_t rest = MESH_MAX_LOADED_VERTICES - (VXW_MAX_ENTRIES - 2) * triangle;
    ASSERT_EQ(rest % 2, 0);
    const int32_t frames[2] = {int32_t(rest / 4), int32_t(rest / 2 - rest / 4)};
    for (int i = 0; i < 2; ++i) {
        LeBytes hollow = vxk_header(2.0, frames[i], 0, 0);
        for (int32_t f = 0; f < frames[i]; ++f) hollow.i32(0);
        ScratchFolder::write("hollow" + std::to_string(i + 1) + ".vxk", hollow.bytes);
    }
    std::string set = ";VXW\n[textures]\ncount=4096\n";
    for (int i = 1; i <= VXW_MAX_ENTRIES; ++i) set += std::to_string(i) + "=strip.bmp\n";
    set += "[objects]\ncount=4096\n";
    for (int k = 1; k <= VXW_MAX_ENTRIES; ++k) {
        set += std::to_string(k) + (k <= 2 ? "=hollow" + std::to_string(k) + ".vxk\n" : "=tri.txt\n");
    }
    ScratchFolder::write("full", set);
    for (int load = 0; load < 2; ++load) {
        ErrorLogTail log;
        ASSERT_EQ(engine3d_load_object(e(), "full", 6), 1);
        const ObjectSlot* s = slot(6);
        ASSERT_EQ(s->textures.count, VXW_MAX_ENTRIES);
        ASSERT_EQ(s->meshes.count, VXW_MAX_ENTRIES);
        int textures = 0, meshes = 0;
        int64_t load_size = 0;
        for (int i = 0; i < VXW_MAX_ENTRIES; ++i) {
            textures += s->textures.data[i] != 0;
            meshes += s->meshes.data[i].frames.count > 0;
            load_size += mesh_load_size(&s->meshes.data[i]);
        }
        EXPECT_EQ(textures, VXW_MAX_ENTRIES);
        EXPECT_EQ(meshes, VXW_MAX_ENTRIES);
        EXPECT_EQ(load_size, MESH_MAX_LOADED_VERTICES);
        EXPECT_EQ(s->meshes.data[0].frames.count, frames[0]);
        EXPECT_EQ(s->meshes.data[1].frames.count, frames[1]);
        EXPECT_EQ(log.text(), "");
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

// A set's textures are read as pictures are, with the renderer's colour key.
TEST_F(ModelSets, TexturesTryTheReadersInOrderWithTheColourKey) {
    ScratchFolder folder;
    ScratchFolder::write("skin.bin", "any bytes");
    ScratchFolder::write("set", ";VXW\n[textures]\ncount=1\n1=skin.bin\n");
    renderer_->colour_key = 0x123456;
    RecordingImageReaders readers;
    ASSERT_EQ(engine3d_load_object(e(), "set", 0), 1);
    EXPECT_EQ(RecordingImageReaders::take(), "BMP 0x123456, PNG 0x123456, JPEG");
    EXPECT_EQ(slot(0)->textures.data[0], 0u);

    RecordingImageReaders::succeed_at(IMAGE_READER_PNG);
    ASSERT_EQ(engine3d_load_object(e(), "set", 0), 1);
    EXPECT_EQ(RecordingImageReaders::take(), "BMP 0x123456, PNG 0x123456");
    EXPECT_NE(slot(0)->textures.data[0], 0u);
}

}  // namespace
