// Loading sprites from image files on disk and from "mem://" blocks, colour keys, reading a
// sprite's pixels back, and off-screen targets that follow their sprite to a new texture.
#include <gtest/gtest.h>

#include "gfx2d/image_ops.h"
#include "gfx2d/image_png.h"
#include "gfx2d/image_writers.h"
#include "gfx2d/sprite_load.h"
#include "gfx2d/texture_upload.h"
#include "platform/gl_entry_points.h"
#include "tests/gfx2d/gl_draw_fixture.h"

using image_test::make_image;
using image_test::pixel;
using image_test::rgba;

namespace {

// Red sits in the low byte, so this is red 255, green 0, blue 128, alpha 255. Masking with
// 0xFFFFFF gives the 24-bit value that the PNG helper takes.
constexpr uint32_t KEY_RGBA = 0xFF8000FFu;  // 0x8000ff opaque

// 5 x 5 red with a key-coloured pixel in the middle and a green one at the top left.
uint32_t keyed_picture(int x, int y) {
    // The eight neighbours of (2, 2) span 1 to 3 on both axes and are all red. The green corner is
    // not among them, so a colour filled in from the neighbours can only be red.
    if (x == 2 && y == 2) return KEY_RGBA;
    if (x == 0 && y == 0) return OPAQUE_GREEN;
    return OPAQUE_RED;
}

}  // namespace

using SpriteLoadTest = GlDrawTest;

TEST_F(SpriteLoadTest, LoadsPngBmpAndJpegFilesWithTheirSizes) {
    RgbaImage picture = make_image(5, 5, keyed_picture);
    ScratchFolder::write("a.png", image_test::rgb_png(5, 5, [](int x, int y) {
                             return keyed_picture(x, y) & 0xFFFFFF;
                         }));
    ASSERT_EQ(image_write_file("b.bmp", &picture), 1);
    // One flat colour gives the lossy codec little to distort, which lets the check below use a
    // tolerance of 6 per channel.
    RgbaImage photo = make_image(40, 24, [](int, int) { return rgba(40, 160, 220, 255); });
    ASSERT_EQ(image_write_file("c.jpg", &photo), 1);

    struct Case {
        const char* name;
        int w, h;
    };
    // Every case loads into number 30, so each load replaces the one before. The JPEG has to stay
    // last, because the pixel checks after the loop read whatever 30 holds then.
    for (const Case& c : {Case{"a.png", 5, 5}, Case{"b.bmp", 5, 5}, Case{"c.jpg", 40, 24}}) {
        ASSERT_EQ(sprite_load_file(renderer_, 30, c.name, DEFAULT_COLOUR_KEY, 0), 1) << c.name;
        int32_t w = 0, h = 0;
        sprite_size(renderer_, 30, &w, &h);
        EXPECT_EQ(w, c.w) << c.name;
        EXPECT_EQ(h, c.h) << c.name;
        EXPECT_NE(renderer_->sprites[30].texture, 0u);
        EXPECT_NE(renderer_->sprites[30].mipmap_texture, 0u);
    }
    RgbaImage back;
    ASSERT_EQ(sprite_read_pixels(renderer_, 30, &back), 1);
    const uint32_t p = pixel(back, 20, 12);  // JPEG is lossy: near the written colour
    EXPECT_NEAR(int(p & 0xFF), 40, 6);
    EXPECT_NEAR(int(p >> 8 & 0xFF), 160, 6);
    EXPECT_NEAR(int(p >> 16 & 0xFF), 220, 6);
    // JPEG carries no alpha, so the loaded picture must be fully opaque, with no tolerance.
    EXPECT_EQ(p >> 24, 255u);
}

TEST_F(SpriteLoadTest, ColourKeyPixelsBecomeTransparentWithTheirNeighboursColour) {
    ScratchFolder::write("k.png", image_test::rgb_png(5, 5, [](int x, int y) {
                             return keyed_picture(x, y) & 0xFFFFFF;
                         }));
    RgbaImage picture = make_image(5, 5, keyed_picture);
    ASSERT_EQ(image_write_file("k.bmp", &picture), 1);
    for (const char* name : {"k.png", "k.bmp"}) {
        ASSERT_EQ(sprite_load_file(renderer_, 31, name, DEFAULT_COLOUR_KEY, 0), 1) << name;
        RgbaImage back;
        ASSERT_EQ(sprite_read_pixels(renderer_, 31, &back), 1);
        // The key pixel is transparent and red like its opaque neighbours, so filtering at the
        // edge does not bleed the key colour.
        EXPECT_EQ(pixel(back, 2, 2), rgba(255, 0, 0, 0)) << name;
        // The two corners show that only the matching pixel is changed. Green at (0, 0) also fails
        // if the rows or columns come back reversed.
        EXPECT_EQ(pixel(back, 0, 0), OPAQUE_GREEN) << name;
        EXPECT_EQ(pixel(back, 4, 4), OPAQUE_RED) << name;
    }
    // Without a key the pixel stays as it is.
    ASSERT_EQ(sprite_load_file(renderer_, 31, "k.png", -1, 0), 1);
    RgbaImage back;
    ASSERT_EQ(sprite_read_pixels(renderer_, 31, &back), 1);
    // Comparing all four bytes checks that both the key colour and its alpha of 255 survive.
    EXPECT_EQ(pixel(back, 2, 2), KEY_RGBA);
}

TEST_F(SpriteLoadTest, LoadsFromMemoryNamesExceptJpeg) {
    image_test::MemoryFile png(image_test::rgb_png(7, 3, [](int, int) { return 0x00FF00u; }));
    ASSERT_EQ(sprite_load_file(renderer_, 5, png.name(), DEFAULT_COLOUR_KEY, 0), 1);
    EXPECT_EQ(renderer_->sprites[5].image_width, 7);
    // With two rows, y never reaches 2, so this picture has no key pixel. Only its width is
    // checked.
    RgbaImage picture = make_image(6, 2, keyed_picture);
    ASSERT_EQ(image_write_file("m.bmp", &picture), 1);
    image_test::MemoryFile bmp(ScratchFolder::read("m.bmp"));
    ASSERT_EQ(sprite_load_file(renderer_, 6, bmp.name(), DEFAULT_COLOUR_KEY, 0), 1);
    EXPECT_EQ(renderer_->sprites[6].image_width, 6);
    RgbaImage back;
    ASSERT_EQ(sprite_read_pixels(renderer_, 5, &back), 1);
    // (6, 2) is the last pixel of the 7 x 3 picture.
    EXPECT_EQ(pixel(back, 6, 2), OPAQUE_GREEN);

    // The JPEG reader takes disk files only: the load fails and leaves the number free.
    RgbaImage photo = make_image(8, 8, [](int, int) { return OPAQUE_RED; });
    ASSERT_EQ(image_write_file("p.jpg", &photo), 1);
    image_test::MemoryFile jpeg(ScratchFolder::read("p.jpg"));
    // Number 5 still holds the 7-pixel-wide PNG here, so the width of 0 below shows that a failed
    // load also drops the earlier image.
    EXPECT_EQ(sprite_load_file(renderer_, 5, jpeg.name(), DEFAULT_COLOUR_KEY, 0), 0);
    EXPECT_EQ(renderer_->sprites[5].image_width, 0);
}

TEST_F(SpriteLoadTest, FailedLoadsLeaveTheNumberFree) {
    ScratchFolder::write("junk.png", "this is not an image at all");
    // A PNG starts with an 8-byte signature and a 25-byte header chunk, 33 bytes together. Cutting
    // at 40 keeps the picture's size readable but ends 7 bytes into the next chunk, before any
    // pixel data.
    ScratchFolder::write("cut.png", image_test::rgb_png(8, 8, [](int, int) { return 0x0000FFu; })
                                        .substr(0, 40));
    for (const char* name : {"", "missing.png", "junk.png", "cut.png"}) {
        // The number is filled again before each name. Otherwise the zeros below would already be
        // there from the previous failure and prove nothing.
        make_solid(8, 4, 4, OPAQUE_RED);
        EXPECT_EQ(sprite_load_file(renderer_, 8, name, DEFAULT_COLOUR_KEY, 0), 0) << name;
        EXPECT_EQ(renderer_->sprites[8].image_width, 0) << name;
        EXPECT_EQ(renderer_->sprites[8].texture, 0u) << name;
    }
    make_solid(8, 4, 4, OPAQUE_RED);
    EXPECT_EQ(sprite_load_file(renderer_, 8, nullptr, DEFAULT_COLOUR_KEY, 0), 0);
    EXPECT_EQ(renderer_->sprites[8].image_width, 0);

    // Sprite 9 is a bystander: the out-of-range load must fail without disturbing it.
    make_solid(9, 4, 4, OPAQUE_RED);
    runtime_clear_error();
    // SPRITE_TABLE_SIZE is the first number past the table. The error is cleared just before, so
    // the code checked next comes from this call.
    EXPECT_EQ(sprite_load_file(renderer_, SPRITE_TABLE_SIZE, "junk.png", -1, 0), 0);
    EXPECT_EQ(runtime_error_state.error_code, ERR_OUT_OF_MEMORY);
    EXPECT_EQ(renderer_->sprites[9].image_width, 4);
}

TEST_F(SpriteLoadTest, ReadPixelsOfFreeAndBadNumbersLeavesTheImage) {
    RgbaImage image = make_image(2, 2, [](int, int) { return OPAQUE_BLUE; });
    // A free number returns 0 and leaves the caller's image as it was, so callers must test the
    // result and not the image. A number outside the table does the same and also sets the error
    // code.
    EXPECT_EQ(sprite_read_pixels(renderer_, 77, &image), 0);
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(pixel(image, 1, 1), OPAQUE_BLUE);
    runtime_clear_error();
    EXPECT_EQ(sprite_read_pixels(renderer_, -4, &image), 0);
    EXPECT_EQ(runtime_error_state.error_code, ERR_OUT_OF_MEMORY);
    EXPECT_EQ(image.width, 2);
}

TEST_F(SpriteLoadTest, ReadPixelsWorksWithAndWithoutFramebuffers) {
    // Red encodes the column and green the row, so a shifted, flipped or swapped pixel shows up.
    // Alpha runs from 200 to 208, which also catches a read that loses or forces it.
    auto f = [](int x, int y) { return rgba(x * 20, y * 30, 7, 200 + x); };
    make_sprite(14, 9, 5, f);
    RgbaImage expected = make_image(9, 5, f);
    // The pass without framebuffers must come second: it overwrites global GL state that the loop
    // does not put back.
    for (bool framebuffers : {true, false}) {
        if (!framebuffers) {
            gl_entry.glGenFramebuffersEXT = nullptr;
            framebuffer_objects_usable = 0;
        }
        RgbaImage back;
        ASSERT_EQ(sprite_read_pixels(renderer_, 14, &back), 1);
        ASSERT_EQ(back.width, 9);
        ASSERT_EQ(back.height, 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 9; ++x)
                EXPECT_EQ(pixel(back, x, y), pixel(expected, x, y)) << x << "," << y << framebuffers;
    }
}

TEST_F(SpriteLoadTest, ReloadingATargetSpriteKeepsTheTargetOnTheNewTexture) {
    make_solid(50, 20, 20, OPAQUE_RED);
    // A reference into the renderer's table, so the checks after the reload see what the load did
    // to this target.
    ScreenTarget& t = renderer_->targets[4];
    const SpriteRecord& s = renderer_->sprites[50];
    ASSERT_TRUE(screen_target_create_fbo(&t, s.texture_width, s.texture_height, s.texture, true));
    // The create call receives only the texture and its size. Storing the sprite number here is
    // what links the target to sprite 50.
    t.sprite = 50;
    ASSERT_EQ(t.width, 32);

    ScratchFolder::write("big.png", image_test::rgb_png(70, 40, [](int, int) { return 0xFF0000u; }));
    ASSERT_EQ(sprite_load_file(renderer_, 50, "big.png", -1, 0), 1);
    EXPECT_EQ(t.sprite, 50);
    // The 70 x 40 picture needs a 128 x 64 texture, where the 20 x 20 one had 32 x 32, so the
    // target must have taken over the new size.
    EXPECT_EQ(t.width, 128);
    EXPECT_EQ(t.height, 64);
    EXPECT_NE(t.framebuffer, 0u);

    // Drawing into the target lands in the new texture.
    ASSERT_EQ(screen_target_bind(&t), 1);
    gl_clear_colour_set(0.0f, 1.0f, 0.0f, 1.0f);
    gl_clear_buffers(true, false);
    ASSERT_EQ(screen_target_unbind(&t), 1);
    RgbaImage back;
    ASSERT_EQ(sprite_read_pixels(renderer_, 50, &back), 1);
    // (69, 39) is the last pixel of the new picture and lies outside the old 32 x 32 texture.
    // Green is in neither picture, so it can only come from the clear through the target.
    EXPECT_EQ(pixel(back, 69, 39), OPAQUE_GREEN);
}

// A file's picture moves into the staging buffer as it is uploaded; the textures are the ones an
// upload of the whole picture makes: program sprites with and without a normal map, a font
// sprite, and a picture of several stretches.
TEST_F(SpriteLoadTest, LoadingAFileGivesTheTexturesOfItsPicture) {
    struct Case {
        int w, h;
        int32_t n;
        uint8_t normal_map;
    };
    // None of the numbers is 29, which holds the picture each load is compared with.
    const Case cases[] = {{37, 21, 30, 0}, {37, 21, 31, 1}, {17, 40, SPRITE_FONT_BASE + 1, 0},
                          {700, 900, 32, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        auto colour = [](int x, int y) {
            // Key pixels are scattered through the whole picture, for example at (0, 0), (3, 1)
            // and (1, 2), and no two are side by side in a row.
            return (x + 2 * y) % 5 == 0 ? 0x8000ffu : uint32_t(x * 6151 + y * 40009);
        };
        ScratchFolder::write("p.png", image_test::rgb_png(c.w, c.h, colour));
        ASSERT_EQ(sprite_load_file(renderer_, c.n, "p.png", DEFAULT_COLOUR_KEY, c.normal_map), 1);
        RgbaImage picture;
        ASSERT_EQ(image_read_png(&picture, "p.png", DEFAULT_COLOUR_KEY), 1);
        // Loading a file gives transparent pixels their neighbours' colour, so the reference
        // picture needs the same step before its upload or the textures would differ.
        image_fill_transparent_rgb(&picture);
        ASSERT_EQ(sprite_set_image(renderer_, 29, &picture, c.normal_map), 1);
        const SpriteRecord& loaded = renderer_->sprites[c.n];
        const SpriteRecord& set = renderer_->sprites[29];
        EXPECT_EQ(loaded.image_width, set.image_width);
        EXPECT_EQ(loaded.image_height, set.image_height);
        EXPECT_EQ(loaded.texture_width, set.texture_width);
        EXPECT_EQ(loaded.texture_height, set.texture_height);
        // Checks both directions: font sprites must have no mipmap texture, and the others must
        // have one.
        EXPECT_EQ(loaded.mipmap_texture == 0, c.n >= SPRITE_FONT_BASE);
        RgbaImage a, b;
        ASSERT_TRUE(texture_read_level(loaded.texture, 0, &a));
        ASSERT_TRUE(texture_read_level(set.texture, 0, &b));
        EXPECT_TRUE(image_test::same_picture(a, b));
        // A font sprite has no mipmap levels to compare, so level 0 of its plain texture is the
        // whole check.
        if (c.n >= SPRITE_FONT_BASE) continue;
        // The reference sprite sets the pace: b is refilled with each of its levels, and the
        // loaded sprite must have the same level with the same pixels. The walk ends at width 1 or
        // at the first level that cannot be read.
        for (int level = 0; texture_read_level(set.mipmap_texture, level, &b); ++level) {
            ASSERT_TRUE(texture_read_level(loaded.mipmap_texture, level, &a)) << level;
            EXPECT_TRUE(image_test::same_picture(a, b)) << level;
            if (b.width == 1) break;
        }
    }
}
