// Pixel-precise collision against alpha masks read back from real textures.
#include <gtest/gtest.h>

#include "gfx2d/sprite_collision.h"
#include "tests/gfx2d/gl_draw_fixture.h"

using image_test::rgba;

class SpriteCollisionTest : public GlDrawTest {};

TEST_F(SpriteCollisionTest, RectanglesThatOnlyTouchDoNotCollide) {
    make_solid(1, 10, 10, OPAQUE_RED);
    make_solid(2, 10, 10, OPAQUE_BLUE);
    struct Case {
        int x2, y2;
        uint8_t hit;
    };
    const Case cases[] = {{10, 0, 0}, {9, 0, 1}, {0, 10, 0}, {0, 9, 1}, {-9, -9, 1},
                          {-10, 0, 0}, {50, 50, 0}, {0, 0, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(sprite_collide(renderer_, 1, 2, 0, 0, c.x2, c.y2), c.hit) << c.x2 << "," << c.y2;
    }
}

TEST_F(SpriteCollisionTest, OnlySolidPixelsInBothSpritesCount) {
    // One solid pixel at (3, 4), with alpha 1: the faintest alpha still counts.
    make_sprite(1, 10, 10, [](int x, int y) { return x == 3 && y == 4 ? rgba(9, 9, 9, 1) : 0u; });
    make_solid(2, 10, 10, OPAQUE_GREEN);
    EXPECT_EQ(sprite_collide(renderer_, 1, 2, 5, 5, 0, 0), 1);   // pixel at (8, 9): inside
    EXPECT_EQ(sprite_collide(renderer_, 1, 2, 7, 7, 0, 0), 0);   // pixel at (10, 11): outside
    EXPECT_EQ(sprite_collide(renderer_, 1, 2, -3, -4, 0, 0), 1); // pixel at (0, 0)
    EXPECT_EQ(sprite_collide(renderer_, 1, 2, -4, -4, 0, 0), 0);
    // Both transparent: no collision however they overlap.
    make_sprite(3, 10, 10, [](int, int) { return 0u; });
    EXPECT_EQ(sprite_collide(renderer_, 3, 2, 0, 0, 0, 0), 0);
}

TEST_F(SpriteCollisionTest, MaskRowsFollowTheImageTopDown) {
    // Solid top-left quarter of a 20 x 12 image (texture 32 x 16: padding on both sides).
    make_sprite(1, 20, 12, [](int x, int y) { return x < 10 && y < 6 ? OPAQUE_RED : 0u; });
    make_solid(2, 1, 1, OPAQUE_BLUE);
    struct Case {
        int x, y;
        uint8_t hit;
    };
    const Case cases[] = {{100, 200, 1}, {109, 205, 1}, {110, 205, 0}, {109, 206, 0},
                          {119, 211, 0}, {105, 211, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(sprite_collide(renderer_, 1, 2, 100, 200, c.x, c.y), c.hit) << c.x << "," << c.y;
        EXPECT_EQ(sprite_collide(renderer_, 2, 1, c.x, c.y, 100, 200), c.hit);
    }
}

TEST_F(SpriteCollisionTest, FramesAreTestedAgainstTheirOwnPixels) {
    // A 64 x 32 strip of two 32 x 32 frames: frame 0 solid everywhere, frame 1 only in its
    // right half.
    make_sprite(1, 64, 32, [](int x, int) { return x < 32 || x >= 48 ? OPAQUE_RED : 0u; });
    sprite_set_frame_size(renderer_, 1, 32, 32);
    make_solid(2, 4, 4, OPAQUE_GREEN);
    EXPECT_EQ(anim_frame_collide(renderer_, 1, 1, 100, 0, 2, 0, 101, 0), 0);
    EXPECT_EQ(anim_frame_collide(renderer_, 1, 1, 100, 0, 2, 0, 120, 0), 1);
    EXPECT_EQ(anim_frame_collide(renderer_, 1, 0, 100, 0, 2, 0, 101, 0), 1);
    // The frame's box bounds the test: frame 1 does not reach into frame 0's area.
    EXPECT_EQ(anim_frame_collide(renderer_, 1, 1, 100, 0, 2, 0, 96, 0), 0);
    EXPECT_EQ(anim_frame_collide(renderer_, 1, 1, 100, 0, 2, 0, 132, 0), 0);
    // Without a frame size the whole image takes part.
    EXPECT_EQ(anim_frame_collide(renderer_, 2, 5, 120, 0, 1, 1, 100, 0), 1);
}

TEST_F(SpriteCollisionTest, MaskIsBuiltOnceAndGoesWithTheSprite) {
    make_solid(1, 10, 10, OPAQUE_RED);
    make_solid(2, 10, 10, OPAQUE_BLUE);
    EXPECT_EQ(renderer_->alpha_masks[1], nullptr);
    EXPECT_EQ(sprite_collide(renderer_, 1, 2, 0, 0, 5, 5), 1);
    const uint8_t* mask = renderer_->alpha_masks[1];
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask[0], 255);
    EXPECT_EQ(mask[15], 0);  // texture padding: 16 texels a row
    EXPECT_EQ(sprite_collide(renderer_, 1, 2, 0, 0, 5, 5), 1);
    EXPECT_EQ(renderer_->alpha_masks[1], mask);
    sprite_delete(renderer_, 1);
    EXPECT_EQ(renderer_->alpha_masks[1], nullptr);
}

TEST_F(SpriteCollisionTest, FramesOfFreeOrOddSpritesStayInsideTheMask) {
    // A free number with a frame size has a box but no image; frames far past the image and
    // negative frame sizes address nothing solid.
    sprite_set_frame_size(renderer_, 5, 32, 32);
    make_solid(2, 40, 40, OPAQUE_GREEN);
    EXPECT_EQ(anim_frame_collide(renderer_, 5, 3, 0, 0, 2, 0, 0, 0), 0);
    make_solid(6, 16, 16, OPAQUE_RED);
    sprite_set_frame_size(renderer_, 6, 8, 8);
    EXPECT_EQ(anim_frame_collide(renderer_, 6, 1000, 0, 0, 2, 0, 0, 0), 0);
    EXPECT_EQ(anim_frame_collide(renderer_, 6, -7, 0, 0, 2, 0, 0, 0), 0);
    sprite_set_frame_size(renderer_, 6, -8, 8);
    EXPECT_EQ(anim_frame_collide(renderer_, 6, INT32_MIN, 0, 0, 2, 0, 0, 0), 0);
    EXPECT_EQ(sprite_collide(renderer_, 6, 2, INT32_MAX - 4, 0, INT32_MAX - 8, 0), 1);
}
