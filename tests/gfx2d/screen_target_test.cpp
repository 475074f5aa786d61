// Off-screen targets on a real context: drawing into a sprite through a framebuffer object, the
// back-buffer emulation, selection and ending, and the record operations.
#include <gtest/gtest.h>

#include <string>

#include "gfx2d/screen_target.h"
#include "gfx2d/sprite_blits.h"
#include "gfx2d/viewport.h"
#include "system/error_log.h"
#include "tests/gfx2d/gl_draw_fixture.h"

// Fixture for tests that need framebuffer objects and may switch them off. It remembers the global
// flag, skips the test where they are unavailable, and on the way out ends a selected target
// before the renderer goes away.
class ScreenTargetTest : public GlDrawTest {
protected:
    void SetUp() override {
        // Saved before the base set-up as well, because TearDown also runs after a skip or a
        // failure and would otherwise restore the member's initial 0.
        usable_ = framebuffer_objects_usable;
        GlDrawTest::SetUp();
        // A skip or fatal failure in the base set-up returns from that function alone, so it has
        // to be checked here.
        if (IsSkipped() || HasFatalFailure()) return;
        // Read again because the base set-up may have changed the flag.
        usable_ = framebuffer_objects_usable;
        if (!framebuffer_objects_usable) GTEST_SKIP() << "no framebuffer objects";
    }
    void TearDown() override {
        // The renderer can be null when the base set-up stopped early.
        if (renderer_) screen_target_end(renderer_);
        framebuffer_objects_usable = usable_;
        GlDrawTest::TearDown();
    }
    static std::string log_text() { return ScratchFolder::read(error_log_path()); }
    RgbaImage read_sprite(int32_t n) {
        RgbaImage image;
        // An ASSERT cannot be used in a function that returns a value, so a failed read is
        // recorded and the image is still returned.
        EXPECT_EQ(sprite_read_pixels(renderer_, n, &image), 1);
        return image;
    }
    int32_t usable_ = 0;
};

// Follows one target through creation, selection, drawing, ending and use as a sprite. The 100 x
// 60 image sits in a 128 x 64 texture, so the extents are 100/128 and 60/64.
TEST_F(ScreenTargetTest, DrawingLandsInTheTargetSprite) {
    ASSERT_EQ(screen_target_create(renderer_, 5, 100, 100, 60), 1);
    const SpriteRecord& rec = renderer_->sprites[100];
    EXPECT_EQ(rec.texture_width, 128);
    EXPECT_EQ(rec.texture_height, 64);
    EXPECT_FLOAT_EQ(rec.u_extent, 100.0f / 128.0f);
    EXPECT_FLOAT_EQ(rec.v_extent, 60.0f / 64.0f);
    const ScreenTarget& t = renderer_->targets[5];
    EXPECT_EQ(t.width, 128);
    EXPECT_EQ(t.height, 64);
    EXPECT_EQ(t.sprite, 100);
    // A saved binding of -1 marks a target that is not selected; creating one does not select it.
    EXPECT_EQ(t.saved_binding, -1);
    EXPECT_EQ(renderer_->current_target, -1);

    screen_target_use(renderer_, 5);
    EXPECT_EQ(renderer_->current_target, 5);
    // The viewport takes the image's size, not the larger texture's.
    EXPECT_EQ(renderer_->viewport.w, 100);
    EXPECT_EQ(renderer_->viewport.h, 60);
    EXPECT_EQ(screen_target_current_binding(), int32_t(t.framebuffer));
    EXPECT_EQ(screen_target_bound_texture(), int32_t(rec.texture));
    renderer_fill_rect(renderer_, 10, 10, 20, 20, 0x0000FF);
    renderer_fill_rect(renderer_, 0, 59, 1, 1, 0x00FF00);  // the bottom-left drawing pixel
    EXPECT_EQ(renderer_read_pixel(renderer_, 15, 15), 0x0000FF);
    screen_target_end(renderer_);
    EXPECT_EQ(renderer_->current_target, -1);
    EXPECT_EQ(screen_target_current_binding(), 0);
    EXPECT_EQ(renderer_->viewport.w, 640);

    EXPECT_EQ(at(15, 15), 0u);  // the window got nothing
    RgbaImage image = read_sprite(100);
    ASSERT_EQ(image.width, 100);
    ASSERT_EQ(image.height, 60);
    // The square at 10 with side 20 covers 10 to 29, so 9 and 30 are still transparent. Green at
    // row 59 shows that the picture is not upside down.
    EXPECT_EQ(image_test::pixel(image, 10, 10), OPAQUE_RED);
    EXPECT_EQ(image_test::pixel(image, 29, 29), OPAQUE_RED);
    EXPECT_EQ(image_test::pixel(image, 9, 9), 0u);
    EXPECT_EQ(image_test::pixel(image, 30, 30), 0u);
    EXPECT_EQ(image_test::pixel(image, 0, 59), OPAQUE_GREEN);

    // The sprite draws like any other.
    renderer_draw_sprite(renderer_, 100, 200, 100);
    // Drawn at (200, 100), window pixel (215, 115) shows target pixel (15, 15), while (205, 105)
    // shows the untouched (5, 5) and lets the black window through.
    EXPECT_EQ(at(215, 115), 0x0000FFu);
    EXPECT_EQ(at(205, 105), 0u);
}

TEST_F(ScreenTargetTest, CreationSizesAndRefusals) {
    // A 4 x 4 image still gets a 16 x 16 texture.
    ASSERT_EQ(screen_target_create(renderer_, 0, 10, 4, 4), 1);
    EXPECT_EQ(renderer_->sprites[10].texture_width, 16);
    EXPECT_EQ(renderer_->sprites[10].texture_height, 16);

    // Width 0: the sprite is deleted and the target left empty.
    make_solid(11, 8, 8, OPAQUE_RED);
    EXPECT_EQ(screen_target_create(renderer_, 1, 11, 0, 10), 0);
    EXPECT_EQ(renderer_->sprites[11].image_width, 0);
    EXPECT_EQ(renderer_->targets[1].framebuffer, 0u);
    EXPECT_EQ(renderer_->targets[1].sprite, -1);

    // Bad target numbers change nothing.
    make_solid(12, 8, 8, OPAQUE_RED);
    // Targets run from 0 to 31, so 32 is the first number past the end. The refusal must come
    // before sprite 12 is replaced, which its width of 8 confirms.
    for (int32_t n : {32, -1}) {
        EXPECT_EQ(screen_target_create(renderer_, n, 12, 16, 16), 0);
        EXPECT_EQ(renderer_->sprites[12].image_width, 8);
    }
    // Sides no texture can hold are refused.
    EXPECT_EQ(screen_target_create(renderer_, 2, 13, 1 << 20, 16), 0);
    EXPECT_EQ(renderer_->targets[2].sprite, -1);

    // Recreating replaces the old target.
    ASSERT_EQ(screen_target_create(renderer_, 0, 14, 32, 32), 1);
    EXPECT_EQ(renderer_->targets[0].sprite, 14);
    EXPECT_EQ(renderer_->targets[0].width, 32);
}

// Selecting a target ends the current one first, even when it is the same one, so two are never
// bound at once.
TEST_F(ScreenTargetTest, SelectionEndsTheCurrentTargetFirst) {
    ASSERT_EQ(screen_target_create(renderer_, 31, 20, 16, 16), 1);
    ASSERT_EQ(screen_target_create(renderer_, 30, 21, 16, 16), 1);
    // With 31 and 30 taken the answer is 29: the highest free slot is handed out.
    EXPECT_EQ(screen_target_free_slot(renderer_), 29);

    screen_target_use(renderer_, 31);
    EXPECT_EQ(renderer_->current_target, 31);
    screen_target_use(renderer_, 31);  // ended, then bound anew
    EXPECT_EQ(renderer_->current_target, 31);
    EXPECT_NE(renderer_->targets[31].saved_binding, -1);
    // Binding without ending first would leave this message in the log.
    EXPECT_EQ(log_text().find("Trying to rebind"), std::string::npos);
    screen_target_use(renderer_, 30);
    EXPECT_EQ(renderer_->current_target, 30);
    EXPECT_EQ(renderer_->targets[31].saved_binding, -1);

    for (int32_t n : {-1, 40, 7}) {  // 7 holds no target
        // Selects a good target on each pass, so the bad number that follows has something to end.
        screen_target_use(renderer_, 30);
        screen_target_use(renderer_, n);
        EXPECT_EQ(renderer_->current_target, -1) << n;
        EXPECT_EQ(screen_target_current_binding(), 0);
    }
}

TEST_F(ScreenTargetTest, SelectionDropsTheSpritesCollisionMask) {
    ASSERT_EQ(screen_target_create(renderer_, 4, 40, 16, 16), 1);
    // The mask has one byte for each of the 16 x 16 pixels and is handed over to the renderer; the
    // test does not free it. Drawing would make such a mask out of date, so selecting the target
    // must drop it.
    renderer_->alpha_masks[40] = new uint8_t[256]();
    screen_target_use(renderer_, 4);
    EXPECT_EQ(renderer_->alpha_masks[40], nullptr);
}

// Without framebuffer objects the target's picture is put on the window, drawn on there, stored
// back in the sprite at the end, and the window's own pixels return. Green is the old target
// picture, blue the window and red the new drawing, so each pixel tells where it came from.
TEST_F(ScreenTargetTest, EmulationDrawsOnTheBackBufferAndPutsTheWindowBack) {
    ASSERT_EQ(screen_target_create(renderer_, 3, 50, 40, 30), 1);
    screen_target_use(renderer_, 3);
    renderer_fill_rect(renderer_, 0, 0, 40, 30, 0x00FF00);
    screen_target_end(renderer_);

    renderer_fill_rect(renderer_, 0, 0, 640, 480, 0xFF0000);
    renderer_->orientation = 1;
    framebuffer_objects_usable = 0;  // the target can no longer be bound
    screen_target_use(renderer_, 3);
    EXPECT_EQ(renderer_->current_target, 3);
    // Emulated drawing runs upright; the window's orientation of 1 comes back when the target
    // ends.
    EXPECT_EQ(renderer_->orientation, 0);
    EXPECT_EQ(at(20, 20), 0x00FF00u);  // the target's picture, on the window
    renderer_fill_rect(renderer_, 5, 5, 10, 10, 0x0000FF);
    screen_target_end(renderer_);
    EXPECT_EQ(renderer_->orientation, 1);
    EXPECT_EQ(renderer_->current_target, -1);
    framebuffer_objects_usable = 1;

    // Turns the drawing area upright again, so the probes below use plain window positions.
    renderer_->orientation = 0;
    renderer_set_viewport(renderer_, 0, 0, 0, 0);
    for (int p : {0, 7, 20, 29}) EXPECT_EQ(at(p, p), 0xFF0000u) << p;  // window put back
    // Column 45 lies outside the 40-pixel-wide target and must be blue as well.
    EXPECT_EQ(at(45, 5), 0xFF0000u);
    RgbaImage image = read_sprite(50);
    EXPECT_EQ(image_test::pixel(image, 0, 0) & 0xFFFFFF, 0x00FF00u);
    // Pixel (7, 7) is inside the red square from 5 to 14, while the two green corners show that
    // the earlier picture was kept around it.
    EXPECT_EQ(image_test::pixel(image, 7, 7) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(image_test::pixel(image, 39, 29) & 0xFFFFFF, 0x00FF00u);
}
