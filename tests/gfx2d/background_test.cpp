// Background slots and screen grabs on a real context: tiles from image files, grabs of the
// window, the frame background at frame start, and rectangles grabbed into sprites in every
// orientation.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>
#include <tuple>

#include "gfx2d/background.h"
#include "gfx2d/gl_state_cache.h"
#include "gfx2d/image_writers.h"
#include "gfx2d/viewport.h"
#include "tests/gfx2d/gl_draw_fixture.h"

using image_test::rgba;

namespace {

// A colour per 100 x 100 block of the picture, so every tile shows where it came from.
uint32_t block_colour(int x, int y) {
    // Integer division gives one colour per block. The largest picture here is 1000 wide, so the
    // red part ends at 9 * 25 + 5 = 230 and fits a byte.
    return rgba(uint32_t(x / 100) * 25 + 5, uint32_t(y / 100) * 25 + 5, 200, 255);
}

}  // namespace

class BackgroundTest : public GlDrawTest {
protected:
    void TearDown() override {
        // The alpha setting is not tied to a renderer, so it would carry over into later tests if
        // it were not put back.
        screen_grab_set_alpha_bits(-1);
        GlDrawTest::TearDown();
    }

    std::string write_png(const char* name, int w, int h) {
        RgbaImage image = image_test::make_image(w, h, block_colour);
        std::string path = (scratch_->path() / name).string();
        // EXPECT and not ASSERT, because a fatal check cannot return from a function that yields a
        // value.
        EXPECT_EQ(image_write_file(path.c_str(), &image), 1);
        return path;
    }

    // Quadrants of a 20 x 10 rectangle at (x, y): red, green / blue, white.
    void draw_quadrants(int x, int y) {
        // Fill colours have red in the lowest byte, so 0x0000FF is red and 0xFF0000 blue. Four
        // different quadrants reveal a flip or a quarter turn.
        renderer_fill_rect(renderer_, x, y, 10, 5, 0x0000FF);
        renderer_fill_rect(renderer_, x + 10, y, 10, 5, 0x00FF00);
        renderer_fill_rect(renderer_, x, y + 5, 10, 5, 0xFF0000);
        renderer_fill_rect(renderer_, x + 10, y + 5, 10, 5, 0xFFFFFF);
    }
};

TEST_F(BackgroundTest, LoadedImageFillsTilesAndDrawsAsFrameBackground) {
    const std::string big = write_png("big.png", 1000, 700);
    ASSERT_EQ(background_load_file(renderer_, 0, big.c_str()), 1);
    // A reference into the renderer, so the checks after the second load see the new contents of
    // the slot.
    const BackgroundSlot& slot = renderer_->backgrounds[0];
    EXPECT_EQ(slot.columns, 2);
    EXPECT_EQ(slot.rows, 2);
    // Tiles are 512 pixels square, so 1000 x 700 needs two columns and two rows. Each tile row
    // starts 8 entries after the previous one, which puts the second row at 8 and 9.
    for (int t : {0, 1, 8, 9}) {
        EXPECT_NE(slot.tile_textures[t], 0u) << t;
        EXPECT_EQ(slot.tile_texture_widths[t], 512);
        EXPECT_EQ(slot.tile_used_heights[t], 512);
    }

    // A frame start draws the picture instead of clearing, whatever the clear flag says.
    renderer_set_clear_colour(renderer_, 0x0000FF);
    renderer_clear_frame(renderer_);
    EXPECT_EQ(window_rgba(10, 10), block_colour(10, 10));
    EXPECT_EQ(window_rgba(600, 10), block_colour(600, 10));   // tile column 1
    EXPECT_EQ(window_rgba(620, 470), block_colour(620, 470));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));  // drawn opaque, blending left off

    // A smaller picture: the tiles' transparent rest is drawn black.
    const std::string small = write_png("small.png", 600, 300);
    ASSERT_EQ(background_load_file(renderer_, 0, small.c_str()), 1);
    EXPECT_EQ(slot.columns, 2);
    EXPECT_EQ(slot.rows, 1);
    renderer_set_clear_colour(renderer_, 0x0000FF);
    renderer_clear_frame(renderer_);
    EXPECT_EQ(window_rgba(599, 299), block_colour(599, 299));
    // Both points lie inside a tile but outside the 600 x 300 picture: one below row 299, the
    // other right of column 599. They must be black, not the red clear colour.
    EXPECT_EQ(at(100, 400), 0u);
    EXPECT_EQ(at(620, 100), 0u);
}

TEST_F(BackgroundTest, UnreadableFileLeavesTheSlotAlone) {
    const std::string good = write_png("good.png", 300, 200);
    ASSERT_EQ(background_load_file(renderer_, 1, good.c_str()), 1);
    const uint32_t tile = renderer_->backgrounds[1].tile_textures[0];
    const std::string bad = (scratch_->path() / "bad.png").string();
    ScratchFolder::write(bad, "not an image at all");
    // A file that cannot be decoded and one that does not exist both return 0, and the slot keeps
    // the very same texture.
    EXPECT_EQ(background_load_file(renderer_, 1, bad.c_str()), 0);
    EXPECT_EQ(background_load_file(renderer_, 1, "missing.png"), 0);
    EXPECT_EQ(renderer_->backgrounds[1].tile_textures[0], tile);
    EXPECT_EQ(renderer_->backgrounds[1].columns, 1);

    background_clear(renderer_, 1);
    EXPECT_EQ(renderer_->backgrounds[1].columns, 0);
    EXPECT_EQ(renderer_->backgrounds[1].tile_textures[0], 0u);
    background_clear(renderer_, -1);  // nothing
}

TEST_F(BackgroundTest, EmptySlotDrawChangesNoState) {
    // Enabled through the state cache, so that cache and GL agree; the check below asks GL itself.
    // Drawing a filled slot leaves blending off, so an empty one has to return before touching it.
    gl_state_enable(GL_CAP_BLEND);
    renderer_->global_alpha = 0.5f;
    background_draw(renderer_, 3);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(renderer_->global_alpha, 0.5f);
}

class BackgroundGrabTest : public BackgroundTest, public ::testing::WithParamInterface<int> {};

TEST_P(BackgroundGrabTest, GrabbedScreenComesBackAtFrameStart) {
    // Chosen before the grab, so that the screen is read back once with and once without BGRA
    // support.
    renderer_->bgra_supported = uint8_t(GetParam());
    renderer_fill_rect(renderer_, 0, 0, 640, 480, 0x202020);
    // The quadrants fill columns 600 to 619 and rows 450 to 459 near the bottom right, and a small
    // mark sits in the top left corner, so an upside-down or shifted grab cannot pass.
    draw_quadrants(600, 450);
    renderer_fill_rect(renderer_, 0, 0, 3, 3, 0x00FFFF);
    background_grab_screen(renderer_, 0);
    const BackgroundSlot& slot = renderer_->backgrounds[0];
    ASSERT_EQ(slot.columns, 1);
    ASSERT_EQ(slot.rows, 1);
    // A grab uses one tile for the whole window instead of 512-pixel tiles. Its texture may be
    // larger than the window, so the used size is what must be exact.
    EXPECT_GE(slot.tile_texture_widths[0], 640);
    EXPECT_EQ(slot.tile_used_widths[0], 640);
    EXPECT_EQ(slot.tile_used_heights[0], 480);

    renderer_set_clear_colour(renderer_, 0xFF00FF);
    renderer_clear_frame(renderer_);
    qx_test::expect_pixels(colour_reader(), {
        {0, 0, 0x00FFFFu},
        {2, 2, 0x00FFFFu},
        {3, 3, 0x202020u},
        {600, 450, 0x0000FFu},
        {619, 450, 0x00FF00u},
        {600, 459, 0xFF0000u},
        {619, 459, 0xFFFFFFu},
        {639, 479, 0x202020u},
    });

    // A second grab reuses the tile texture.
    const uint32_t tile = slot.tile_textures[0];
    background_grab_screen(renderer_, 0);
    EXPECT_EQ(slot.tile_textures[0], tile);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutBgra, BackgroundGrabTest, ::testing::Values(0, 1));

TEST_F(BackgroundTest, RectangleGrabSizesTheSpriteTexture) {
    renderer_fill_rect(renderer_, 0, 0, 640, 480, 0x101010);
    EXPECT_EQ(sprite_from_screen_rect(renderer_, 7, 10, 10, 100, 50), 1);
    const SpriteRecord& rec = renderer_->sprites[7];
    // Sides are rounded up to powers of two, 100 to 128 and 50 to 64, and the extents are the used
    // share: 100 / 128 = 50 / 64 = 0.78125.
    EXPECT_EQ(rec.texture_width, 128);
    EXPECT_EQ(rec.texture_height, 64);
    EXPECT_EQ(rec.image_width, 100);
    EXPECT_EQ(rec.image_height, 50);
    EXPECT_FLOAT_EQ(rec.u_extent, 0.78125f);
    EXPECT_FLOAT_EQ(rec.v_extent, 0.78125f);
    const uint32_t texture = rec.texture;
    // Gives the sprite a frame size, so the check after the next grab proves that a grab resets
    // it. The 90 x 40 rectangle also rounds up to 128 x 64.
    sprite_set_frame_size(renderer_, 7, 10, 10);
    EXPECT_EQ(sprite_from_screen_rect(renderer_, 7, 20, 20, 90, 40), 1);
    EXPECT_EQ(rec.texture, texture);  // same power-of-two size: texture reused
    EXPECT_EQ(rec.frame_width, 0);

    // An empty or negative width still returns 1, but it leaves the sprite without picture and
    // texture.
    for (int32_t w : {0, -5}) {
        EXPECT_EQ(sprite_from_screen_rect(renderer_, 7, 0, 0, w, 10), 1);
        EXPECT_EQ(rec.image_width, 0);
        EXPECT_EQ(rec.texture, 0u);
    }
    // One past the last sprite. The return value is 1 here too, so the failure shows only in the
    // runtime error state.
    EXPECT_EQ(sprite_from_screen_rect(renderer_, SPRITE_TABLE_SIZE, 0, 0, 4, 4), 1);
    EXPECT_EQ(runtime_error_state.error_code, ERR_OUT_OF_MEMORY);
}

// The grab reads upright in every orientation and by both read paths (framebuffer alpha kept, or
// opaque pixels with the colour key marking transparency).
class RectangleGrabTest : public BackgroundTest,
                          public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(RectangleGrabTest, SpriteShowsTheRectangleUpright) {
    const int orientation = std::get<0>(GetParam());
    const int alpha_bits = std::get<1>(GetParam());
    renderer_->bgra_supported = 1;
    screen_grab_set_alpha_bits(alpha_bits);
    renderer_->orientation = orientation;
    renderer_set_viewport(renderer_, 0, 0, 0, 0);
    // A square of 640 covers the window whether it is upright or turned on its side.
    renderer_fill_rect(renderer_, 0, 0, 640, 640, 0x303030);
    draw_quadrants(30, 40);
    ASSERT_EQ(sprite_from_screen_rect(renderer_, 3, 30, 40, 20, 10), 1);

    RgbaImage image;
    ASSERT_EQ(sprite_read_pixels(renderer_, 3, &image), 1);
    ASSERT_EQ(image.width, 20);
    ASSERT_EQ(image.height, 10);
    // Sprite pixels count from the corner of the grabbed rectangle, so (0, 0) is window point (30,
    // 40) and the quadrants meet at (10, 5).
    EXPECT_EQ(image_test::pixel(image, 0, 0), OPAQUE_RED);
    EXPECT_EQ(image_test::pixel(image, 9, 4), OPAQUE_RED);
    EXPECT_EQ(image_test::pixel(image, 10, 0), OPAQUE_GREEN);
    EXPECT_EQ(image_test::pixel(image, 19, 4), OPAQUE_GREEN);
    EXPECT_EQ(image_test::pixel(image, 0, 5), OPAQUE_BLUE);
    EXPECT_EQ(image_test::pixel(image, 19, 9), 0xFFFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(Orientations, RectangleGrabTest,
                         ::testing::Combine(::testing::Values(0, 1, 2, 3),
                                            ::testing::Values(0, 8)));

TEST_F(BackgroundTest, WithoutFramebufferAlphaTheDisplayedKeyBecomesTransparent) {
    screen_grab_set_alpha_bits(0);
    renderer_->bgra_supported = 1;
    renderer_set_blend_mode(renderer_, 0.0);  // so the key colour itself reaches the picture
    renderer_fill_rect(renderer_, 0, 0, 64, 64, 0x00FF00);
    // The grab starts at (8, 8), so this patch begins at sprite pixel (2, 2) and the black one at
    // (12, 2).
    renderer_fill_rect(renderer_, 10, 10, 4, 4, DEFAULT_COLOUR_KEY);
    renderer_fill_rect(renderer_, 20, 10, 4, 4, 0x000000);
    ASSERT_EQ(sprite_from_screen_rect(renderer_, 4, 8, 8, 20, 8), 1);
    RgbaImage image;
    ASSERT_EQ(sprite_read_pixels(renderer_, 4, &image), 1);
    EXPECT_EQ(image_test::pixel(image, 0, 0), OPAQUE_GREEN);
    EXPECT_EQ(image_test::pixel(image, 2, 2) >> 24, 0u);    // the key: transparent
    EXPECT_EQ(image_test::pixel(image, 12, 2) >> 24, 255u); // black stays with key 0x8000ff

    // The key is applied while grabbing. The same screen grabbed again, with nothing redrawn, now
    // has transparent black.
    colour_key_set(renderer_, 0);
    ASSERT_EQ(sprite_from_screen_rect(renderer_, 4, 8, 8, 20, 8), 1);
    ASSERT_EQ(sprite_read_pixels(renderer_, 4, &image), 1);
    EXPECT_EQ(image_test::pixel(image, 12, 2) >> 24, 0u);   // key 0: black is transparent
    EXPECT_EQ(image_test::pixel(image, 0, 0), OPAQUE_GREEN);
}

TEST_F(BackgroundTest, GrabFreesTheCollisionMask) {
    // Once stored here the mask belongs to the renderer: the grab releases it and clears the
    // entry, so the test must not delete it.
    renderer_->alpha_masks[9] = new uint8_t[64]();
    sprite_from_screen_rect(renderer_, 9, 0, 0, 8, 8);
    EXPECT_EQ(renderer_->alpha_masks[9], nullptr);
}
