// The renderer object's start state and the sprite-table operations (no GL context needed:
// without one, records change and no GL call is made).
#include <gtest/gtest.h>

#include <memory>

#include "gfx2d/renderer.h"
#include "runtime/runtime_error.h"

namespace {

// Checks the sprite table of the renderer object by calling the table functions and then reading
// the renderer's public fields directly. SetUp makes a new renderer for every test, so table
// changes don't carry over, while the runtime error state is global and is cleared before and
// after. Most tests put a number in use with mark_loaded, call a table function and compare the
// record, the error code or both. The image size marks a number as taken, and sprite_delete makes
// it free again.
class SpriteTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        renderer_ = std::make_unique<OpenGLVeviveve>();
        runtime_clear_error();
    }
    void TearDown() override { runtime_clear_error(); }

    // Writing the image size alone is enough for sprite_free_number to pass over a number. No
    // texture is made, so texture stays 0 in these records.
    void mark_loaded(int32_t n, int16_t w = 10, int16_t h = 20) {
        SpriteRecord& s = renderer_->sprites[n];
        s.image_width = w;
        s.image_height = h;
    }

    std::unique_ptr<OpenGLVeviveve> renderer_;
};

}  // namespace

TEST_F(SpriteTableTest, AFreshRendererHoldsTheStartValues) {
    OpenGLVeviveve& r = *renderer_;
    EXPECT_EQ(r.colour_key, 0x8000ff);
    EXPECT_EQ(r.font_colour_key, 0);
    EXPECT_EQ(r.current_target, -1);
    EXPECT_EQ(r.clear_each_frame, 1);
    EXPECT_EQ(r.clear_depth_once, 1);
    EXPECT_EQ(r.smoothing, 1);
    EXPECT_EQ(r.bgra_supported, 0);
    EXPECT_EQ(r.global_alpha, 0.0f);
    EXPECT_EQ(r.window, 0u);
    EXPECT_EQ(r.gl_context, nullptr);
    EXPECT_EQ(r.engine3d, nullptr);
    EXPECT_EQ(r.text_vertices.data, nullptr);
    for (const ScreenTarget& t : r.targets) {
        EXPECT_EQ(t.saved_binding, -1);
        EXPECT_EQ(t.sprite, -1);
        EXPECT_EQ(t.framebuffer, 0u);
    }
    // Samples both sides of the border between program sprites (up to 0xFFDF) and font sprites
    // (from 0xFFE0), plus both ends of the array.
    for (int32_t n : {0, 1, 0xFFDF, 0xFFE0, 0xFFFF, 0x10000}) {
        const SpriteRecord& s = r.sprites[n];
        EXPECT_EQ(s.texture, 0u);
        EXPECT_EQ(s.texture_width, 0);
        EXPECT_EQ(s.u_extent, 0.0f);
        EXPECT_EQ(r.alpha_masks[n], nullptr);
        // Starting from -1 proves that sprite_size wrote the zeros itself.
        int32_t w = -1, h = -1;
        sprite_size(&r, n, &w, &h);
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
    }
    EXPECT_EQ(sprite_free_number(&r), 0xFFDF);
}

TEST_F(SpriteTableTest, FreeNumberSearchesDownAndNeverOffersFontSprites) {
    // With the highest program number taken, the search goes down one, from 0xFFDF to 0xFFDE.
    mark_loaded(0xFFDF);
    EXPECT_EQ(sprite_free_number(renderer_.get()), 0xFFDE);
    for (int32_t n = 0; n <= 0xFFDF; ++n) mark_loaded(n);
    EXPECT_EQ(sprite_free_number(renderer_.get()), -1);  // fonts 0xFFE0.. are free but not offered
    // Number 12 is now the one gap among the program numbers, so the search has to run almost to
    // the bottom to find it.
    sprite_delete(renderer_.get(), 12);
    EXPECT_EQ(sprite_free_number(renderer_.get()), 12);
}

TEST_F(SpriteTableTest, SizeWidensTheSixteenBitFieldsWithSign) {
    // The bits of int16_t(-2) are 0xFFFE. Widened without the sign they would read 65534.
    mark_loaded(5, 300, int16_t(-2));
    int32_t w = 0, h = 0;
    sprite_size(renderer_.get(), 5, &w, &h);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, -2);
}

TEST_F(SpriteTableTest, DeleteLeavesTheDeletedStateAndKeepsTheFrameSize) {
    // The frame size is set before the image, and sprite_delete must leave it alone although it
    // resets the other fields checked here.
    sprite_set_frame_size(renderer_.get(), 7, 32, 32);
    mark_loaded(7);
    // The renderer owns the mask once it is in alpha_masks, and sprite_delete frees it. It has to
    // come from new[].
    renderer_->alpha_masks[7] = new uint8_t[64];
    sprite_delete(renderer_.get(), 7);
    const SpriteRecord& s = renderer_->sprites[7];
    EXPECT_EQ(s.texture, 0u);
    EXPECT_EQ(s.mipmap_texture, 0u);
    EXPECT_EQ(s.texture_width, -1);
    EXPECT_EQ(s.texture_height, -1);
    EXPECT_EQ(s.image_width, 0);
    EXPECT_EQ(s.image_height, 0);
    EXPECT_EQ(s.u_extent, 1.0f);
    EXPECT_EQ(s.v_extent, 1.0f);
    EXPECT_EQ(s.frame_width, 32);
    EXPECT_EQ(s.frame_height, 32);
    EXPECT_EQ(renderer_->alpha_masks[7], nullptr);  // freed (the leak checker would see it)
    // A never-used number becomes "deleted", which differs from never used; both are free.
    sprite_delete(renderer_.get(), 8);
    EXPECT_EQ(renderer_->sprites[8].texture_width, -1);
    EXPECT_EQ(renderer_->sprites[8].u_extent, 1.0f);
    // Deleting a number that was never used is allowed and raises no error.
    EXPECT_EQ(runtime_error_state.error_code, 0);
}

TEST_F(SpriteTableTest, FrameSizeIsCutToSixteenBitsAndWorksOnFreeNumbers) {
    sprite_set_frame_size(renderer_.get(), 3, 70000, -5);
    // 70000 - 65536 = 4464, which is the value kept.
    EXPECT_EQ(renderer_->sprites[3].frame_width, int16_t(70000));
    EXPECT_EQ(renderer_->sprites[3].frame_height, -5);
    // A frame size does not put the number in use, because the image size stays 0.
    EXPECT_EQ(renderer_->sprites[3].image_width, 0);
}

TEST_F(SpriteTableTest, NumbersOutsideTheTableAreErrorSevenAndChangeNothing) {
    // The lowest and highest numbers get a known size, so a stray write next to either end of the
    // table would show in the checks after the loop.
    mark_loaded(0);
    mark_loaded(SPRITE_TABLE_SIZE - 1);
    struct Case {
        const char* what;
        // A plain function pointer can hold these lambdas only because they capture nothing. The
        // renderer is therefore passed in as an argument.
        void (*call)(OpenGLVeviveve*);
    };
    const Case cases[] = {
        {"size above", [](OpenGLVeviveve* r) {
             // The 9s show that the outputs are set to 0 even when the number is refused.
             int32_t w = 9, h = 9;
             sprite_size(r, SPRITE_TABLE_SIZE, &w, &h);
             EXPECT_EQ(w, 0);
             EXPECT_EQ(h, 0);
         }},
        {"size negative", [](OpenGLVeviveve* r) {
             int32_t w = 9, h = 9;
             sprite_size(r, -1, &w, &h);
             EXPECT_EQ(w, 0);
         }},
        {"frame size above", [](OpenGLVeviveve* r) { sprite_set_frame_size(r, 0x7FFFFFFF, 4, 4); }},
        {"frame size negative", [](OpenGLVeviveve* r) { sprite_set_frame_size(r, -1, 4, 4); }},
        {"delete above", [](OpenGLVeviveve* r) { sprite_delete(r, SPRITE_TABLE_SIZE); }},
    };
    for (const Case& c : cases) {
        // Without this, a case that raised no error would pass on the code left by the case before
        // it.
        runtime_clear_error();
        c.call(renderer_.get());
        EXPECT_EQ(runtime_error_state.error_code, ERR_OUT_OF_MEMORY) << c.what;
    }
    EXPECT_EQ(renderer_->sprites[0].image_width, 10);
    EXPECT_EQ(renderer_->sprites[SPRITE_TABLE_SIZE - 1].image_width, 10);
    EXPECT_EQ(renderer_->sprites[0].frame_width, 0);
}

TEST_F(SpriteTableTest, DeleteOfANegativeNumberDoesNothing) {
    // Negative numbers are ignored silently here, unlike in sprite_size and sprite_set_frame_size,
    // and unlike a number above the table in sprite_delete.
    sprite_delete(renderer_.get(), -1);
    sprite_delete(renderer_.get(), -70000);
    EXPECT_EQ(runtime_error_state.error_code, 0);
}

TEST_F(SpriteTableTest, FreeAllDeletesEveryNumberAndEmptiesTheBackgrounds) {
    // Takes the lowest number, one in the middle and both ends of the font range, since freeing
    // everything must include the fonts that sprite_free_number does not offer.
    for (int32_t n : {0, 100, 0xFFE0, 0xFFFF}) mark_loaded(n);
    renderer_->backgrounds[0].columns = 2;
    renderer_->backgrounds[0].rows = 3;
    renderer_->backgrounds[7].columns = 1;
    sprites_free_all(renderer_.get());
    for (int32_t n : {0, 100, 0xFFE0, 0xFFFF}) {
        EXPECT_EQ(renderer_->sprites[n].image_width, 0) << n;
        EXPECT_EQ(renderer_->sprites[n].texture_width, -1) << n;
    }
    // The last entry is never addressed.
    EXPECT_EQ(renderer_->sprites[0x10000].texture_width, 0);
    EXPECT_EQ(renderer_->backgrounds[0].columns, 0);
    EXPECT_EQ(renderer_->backgrounds[0].rows, 0);
    EXPECT_EQ(renderer_->backgrounds[7].columns, 0);
}

TEST_F(SpriteTableTest, ColourKeySetChangesBothKeys) {
    // The call returns the new key, not the one it replaces.
    EXPECT_EQ(colour_key_set(renderer_.get(), 0x00ff00), 0x00ff00);
    EXPECT_EQ(renderer_->colour_key, 0x00ff00);
    EXPECT_EQ(renderer_->font_colour_key, 0x00ff00);
}
