// Texture upload on a real context: power-of-two sizes, the image in the lower-left corner with
// transparent padding, name reuse, the mip chain, and the sprite records sprite_set_image fills.
#include <gtest/gtest.h>

#include "gfx2d/image_ops.h"
#include "gfx2d/sprite_load.h"
#include "gfx2d/texture_upload.h"
#include "tests/gfx2d/gl_draw_fixture.h"

using image_test::make_image;
using image_test::pixel;
using image_test::rgba;

// Checks the path from an RgbaImage to GL textures and sprite records by uploading small pictures
// and reading the texture levels back. Each side grows to the next power of two, at least 16, in
// 64-bit arithmetic so that INT32_MAX can become 2^31. image_upload_texture is tested directly for
// placement, rectangles and mip levels, and sprite_set_image for the record it fills and for its
// failures. Pictures count rows from the top and textures from the bottom, so expected rows are
// swapped when a texture is read raw but not when sprite_read_pixels is used.
TEST(TextureSide, PowersOfTwoFromSixteen) {
    const int64_t cases[][2] = {{0, 16},   {1, 16},    {16, 16},     {17, 32},
                                {100, 128}, {128, 128}, {129, 256}, {16384, 16384},
                                {int64_t(INT32_MAX), int64_t(1) << 31}};
    for (const auto& c : cases) EXPECT_EQ(texture_side_for(c[0]), c[1]) << c[0];
}

using TextureUploadTest = GlDrawTest;

TEST_F(TextureUploadTest, SpriteRecordsGetPowerOfTwoTexturesAndExtents) {
    struct Case {
        int w, h, tw, th;
        float u, v;
    };
    // The extents are image side over texture side, such as 100 / 128 = 0.78125, and tell how much
    // of the texture the picture covers.
    const Case cases[] = {{1, 1, 16, 16, 0.0625f, 0.0625f},
                          {100, 50, 128, 64, 0.78125f, 0.78125f},
                          {16, 16, 16, 16, 1.0f, 1.0f},
                          {17, 3, 32, 16, 17.0f / 32.0f, 3.0f / 16.0f}};
    for (const Case& c : cases) {
        // The same number is used each round, so every case also replaces an existing sprite of
        // another size.
        make_solid(40, c.w, c.h, OPAQUE_RED);
        const SpriteRecord& s = renderer_->sprites[40];
        EXPECT_EQ(s.texture_width, c.tw) << c.w;
        EXPECT_EQ(s.texture_height, c.th) << c.h;
        EXPECT_EQ(s.image_width, c.w);
        EXPECT_EQ(s.image_height, c.h);
        EXPECT_FLOAT_EQ(s.u_extent, c.u);
        EXPECT_FLOAT_EQ(s.v_extent, c.v);
        RgbaImage level;
        // Reads the size from GL itself, so the record is checked against the real texture and not
        // just against its own arithmetic.
        ASSERT_TRUE(texture_read_level(s.texture, 0, &level));
        EXPECT_EQ(level.width, c.tw);
        EXPECT_EQ(level.height, c.th);
    }
}

TEST_F(TextureUploadTest, ImageSitsLowerLeftBottomRowFirstWithTransparentPadding) {
    // 3 x 2: top row red, green, blue; bottom row white, black, grey.
    const uint32_t top[3] = {OPAQUE_RED, OPAQUE_GREEN, OPAQUE_BLUE};
    // Alpha is the top byte: 0xFF000000 is opaque black and differs from the padding, which is 0
    // in all four channels.
    const uint32_t bottom[3] = {0xFFFFFFFFu, 0xFF000000u, 0xFF808080u};
    RgbaImage image = make_image(3, 2, [&](int x, int y) { return y == 0 ? top[x] : bottom[x]; });
    uint32_t name = 0;
    // A width and height of 0 take everything up to the picture's edges, and a null mipmap pointer
    // asks for no mip chain.
    ASSERT_EQ(image_upload_texture(&image, 0, 0, 0, 0, &name, nullptr, 0, 0), 1);
    ASSERT_NE(name, 0u);
    RgbaImage t;
    ASSERT_TRUE(texture_read_level(name, 0, &t));
    ASSERT_EQ(t.width, 16);
    ASSERT_EQ(t.height, 16);
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(pixel(t, x, 0), bottom[x]) << x;  // texture row 0 = image's bottom row
        EXPECT_EQ(pixel(t, x, 1), top[x]) << x;
    }
    EXPECT_EQ(pixel(t, 3, 0), 0u);
    EXPECT_EQ(pixel(t, 0, 2), 0u);
    EXPECT_EQ(pixel(t, 15, 15), 0u);

    // Re-uploading keeps the name; a rectangle starting left of the image leaves the first
    // columns transparent, and w = 0 runs to the right edge.
    const uint32_t kept = name;
    // Starting at x = -2 with width 0 gives five columns: two transparent ones and then the
    // picture's three. The height of 1 takes only the top row, which therefore lands in texture
    // row 0.
    ASSERT_EQ(image_upload_texture(&image, -2, 0, 0, 1, &name, nullptr, 0, 1), 1);
    EXPECT_EQ(name, kept);
    ASSERT_TRUE(texture_read_level(name, 0, &t));
    EXPECT_EQ(pixel(t, 0, 0), 0u);
    EXPECT_EQ(pixel(t, 1, 0), 0u);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(pixel(t, x + 2, 0), top[x]) << x;
    EXPECT_EQ(pixel(t, 0, 1), 0u);  // only the top row was asked for

    // An empty rectangle uploads nothing and leaves the name alone.
    uint32_t untouched = 0;
    // x = 3 is already the right edge of a picture three wide, so running to the edge leaves no
    // columns. The next call is refused for its negative width.
    EXPECT_EQ(image_upload_texture(&image, 3, 0, 0, 0, &untouched, nullptr, 0, 0), 0);
    EXPECT_EQ(image_upload_texture(&image, 0, 0, -1, 2, &untouched, nullptr, 0, 0), 0);
    EXPECT_EQ(untouched, 0u);
    RgbaImage empty;
    EXPECT_EQ(image_upload_texture(&empty, 0, 0, 0, 0, &untouched, nullptr, 0, 0), 0);
    EXPECT_EQ(untouched, 0u);
}

TEST_F(TextureUploadTest, MipChainIsSquareAndFilteredByHand) {
    // 100 x 50 in 128 x 64: one horizontal halving gives a 64 x 64 level 0, then 7 levels in all.
    make_solid(3, 100, 50, OPAQUE_RED);
    const uint32_t mip = renderer_->sprites[3].mipmap_texture;
    ASSERT_NE(mip, 0u);
    RgbaImage level;
    for (int l = 0; l < 7; ++l) {
        ASSERT_TRUE(texture_read_level(mip, l, &level)) << l;
        // The sides run 64, 32, 16, 8, 4, 2, 1, so level 6 is the last and asking for level 7 must
        // fail.
        EXPECT_EQ(level.width, 64 >> l);
        EXPECT_EQ(level.height, 64 >> l);
    }
    EXPECT_FALSE(texture_read_level(mip, 7, &level));

    // Columns alternating 0 and 200 average to 100 in the square level 0.
    RgbaImage stripes = make_image(32, 16, [](int x, int) { return x % 2 ? 0xC8C8C8C8u : 0u; });
    uint32_t name = 0, mip2 = 0;
    ASSERT_EQ(image_upload_texture(&stripes, 0, 0, 0, 0, &name, &mip2, 0, 0), 1);
    ASSERT_TRUE(texture_read_level(mip2, 0, &level));
    ASSERT_EQ(level.width, 16);
    for (int y = 0; y < 16; y += 5)
        for (int x = 0; x < 16; x += 3) EXPECT_EQ(pixel(level, x, y), 0x64646464u);

    // A uniform image keeps its colour down to 1 x 1: every weighting sums to one.
    const uint32_t colour = rgba(10, 130, 250, 255);
    RgbaImage flat = make_image(16, 16, [&](int, int) { return colour; });
    uint32_t name3 = 0, mip3 = 0;
    ASSERT_EQ(image_upload_texture(&flat, 0, 0, 0, 0, &name3, &mip3, 0, 0), 1);
    // A base side of 16 reaches 1 at level 4. Checking the first and last texel covers the places
    // where the filter meets an edge.
    for (int l = 1; l <= 4; ++l) {
        ASSERT_TRUE(texture_read_level(mip3, l, &level));
        EXPECT_EQ(pixel(level, 0, 0), colour) << l;
        EXPECT_EQ(pixel(level, level.width - 1, level.height - 1), colour) << l;
    }

    // A lone bright texel at (0, 0) of a 4 x 4 base spreads into level 1 with weight 4/9.
    RgbaImage dot = make_image(16, 16, [](int x, int y) { return x == 0 && y == 15 ? 0xFFFFFFFFu : 0u; });
    uint32_t name4 = 0, mip4 = 0;
    ASSERT_EQ(image_upload_texture(&dot, 0, 0, 0, 0, &name4, &mip4, 0, 0), 1);
    ASSERT_TRUE(texture_read_level(mip4, 1, &level));
    // 1020 / 9 is 113.3, cut to 113. The picture's bottom-left pixel is texel (0, 0) because the
    // rows are turned over.
    EXPECT_EQ(pixel(level, 0, 0), rgba(113, 113, 113, 113));  // 4 * 255 / 9
    EXPECT_EQ(pixel(level, 1, 0), 0u);
}

TEST_F(TextureUploadTest, FontSpritesGetNoMipmapAndNoNormalMap) {
    RgbaImage image = make_image(16, 16, [](int x, int y) { return rgba(x * 8, y * 8, 100, 255); });
    const int32_t font = SPRITE_FONT_BASE + 3;
    // The last argument asks for a normal map, which a font number ignores, so the pixels must
    // come back unchanged.
    ASSERT_EQ(sprite_set_image(renderer_, font, &image, 1), 1);
    EXPECT_EQ(renderer_->sprites[font].mipmap_texture, 0u);
    RgbaImage back;
    ASSERT_EQ(sprite_read_pixels(renderer_, font, &back), 1);
    EXPECT_EQ(pixel(back, 5, 7), pixel(image, 5, 7));

    // A program sprite with the normal-map flag holds the converted pixels.
    RgbaImage flat = make_image(16, 16, [](int, int) { return rgba(0, 0, 90, 255); });
    ASSERT_EQ(sprite_set_image(renderer_, 9, &flat, 1), 1);
    EXPECT_NE(renderer_->sprites[9].mipmap_texture, 0u);
    RgbaImage expected = make_image(16, 16, [](int, int) { return rgba(0, 0, 90, 255); });
    image_height_to_normal_map(&expected);
    ASSERT_EQ(sprite_read_pixels(renderer_, 9, &back), 1);
    EXPECT_EQ(pixel(back, 8, 8), pixel(expected, 8, 8));
    // Guards against a conversion that does nothing, and shows that the caller's picture was not
    // converted in place.
    EXPECT_NE(pixel(back, 8, 8), pixel(flat, 8, 8));
}

TEST_F(TextureUploadTest, SetImageFailuresAndBadNumbers) {
    make_solid(12, 4, 4, OPAQUE_RED);
    RgbaImage empty;
    // An empty picture is a failure, but the sprite that held this number is gone afterwards all
    // the same.
    EXPECT_EQ(sprite_set_image(renderer_, 12, &empty, 0), 0);
    EXPECT_EQ(renderer_->sprites[12].image_width, 0);
    EXPECT_EQ(renderer_->sprites[12].texture, 0u);

    make_solid(13, 4, 4, OPAQUE_RED);
    RgbaImage image = make_image(2, 2, [](int, int) { return OPAQUE_GREEN; });
    for (int32_t bad : {-1, SPRITE_TABLE_SIZE, INT32_MIN}) {
        // Cleared each round so that every bad number has to raise the error itself.
        runtime_clear_error();
        EXPECT_EQ(sprite_set_image(renderer_, bad, &image, 0), 0);
        EXPECT_EQ(runtime_error_state.error_code, ERR_OUT_OF_MEMORY) << bad;
    }
    // Sprite 13 was loaded before the refused calls and must still be there.
    EXPECT_EQ(renderer_->sprites[13].image_width, 4);
}

TEST_F(TextureUploadTest, ImagesBeyondTheLargestSideKeepTheirTopLeftPart) {
    const int32_t limit = sprite_max_side();
    ASSERT_GE(limit, 64);
    ASSERT_LE(limit, 16384);
    // Five columns more than the largest side. They are cut off at the right, not scaled down, so
    // column 0 stays green.
    RgbaImage wide = make_image(limit + 5, 2, [](int x, int) { return x == 0 ? OPAQUE_GREEN : OPAQUE_RED; });
    ASSERT_EQ(sprite_set_image(renderer_, 20, &wide, 0), 1);
    const SpriteRecord& s = renderer_->sprites[20];
    EXPECT_EQ(s.image_width, limit);
    // The limit is itself a power of two, so the cut picture fills its texture and u_extent is 1.
    EXPECT_EQ(s.texture_width, limit);
    EXPECT_FLOAT_EQ(s.u_extent, 1.0f);
    RgbaImage back;
    ASSERT_EQ(sprite_read_pixels(renderer_, 20, &back), 1);
    EXPECT_EQ(back.width, limit);
    EXPECT_EQ(pixel(back, 0, 0), OPAQUE_GREEN);
    EXPECT_EQ(pixel(back, limit - 1, 1), OPAQUE_RED);
}
