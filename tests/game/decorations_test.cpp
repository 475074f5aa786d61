// Rising blocks and confetti: their random start values, how they move, animate and restart.
// Their drawing commands do nothing without a renderer, so the records are tested bare here and
// drawn for real in the game runs.
#include <gtest/gtest.h>

#include "game/decorations.h"
#include "game/game_state.h"
#include "runtime/random.h"

namespace {

// Checks the start values and per-update movement of two global record arrays, without drawing.
// The fixture empties both arrays and seeds the random generator, so a test's first spawn lands at
// index 0. Tests then spawn records, overwrite them where exact numbers matter, run an update and
// read the fields back. The last test needs none of this state and checks only a text call's
// return value.
class DecorationsTest : public ::testing::Test {
protected:
    DecorationsTest() {
        array_release_rising_block(&rising_blocks);
        array_release_confetti(&confetti);
        // A fixed seed gives the same draws on each run, so the checks on random values cannot
        // pass or fail by chance.
        random_seed(1234);
    }
    ~DecorationsTest() override {
        array_release_rising_block(&rising_blocks);
        array_release_confetti(&confetti);
    }
    RisingBlock& block(int32_t i) { return *array_element_rising_block(&rising_blocks, i); }
    ConfettiPiece& piece(int32_t i) { return *array_element_confetti(&confetti, i); }
};

}  // namespace

TEST_F(DecorationsTest, NewBlocksAndPiecesStartWithinTheirRanges) {
    for (int i = 0; i < 300; ++i) {
        rising_block_spawn();
        confetti_spawn();
    }
    ASSERT_EQ(rising_blocks.d0, 300);
    ASSERT_EQ(confetti.d0, 300);
    bool saw_frame_5 = false;
    for (int32_t i = 0; i < 300; ++i) {
        const RisingBlock& b = block(i);
        EXPECT_TRUE(b.x >= 0 && b.x <= 800 && b.y >= 0 && b.y <= 550) << i;
        EXPECT_TRUE(b.size_divisor >= 1 && b.size_divisor <= 5 && b.speed >= 1 && b.speed <= 4)
            << i;
        const ConfettiPiece& p = piece(i);
        EXPECT_TRUE(p.x >= 5 && p.x <= 795 && p.y >= -5 && p.y <= 465) << i;
        EXPECT_TRUE(p.frame >= 0 && p.frame <= 5 && p.fall >= 2 && p.fall <= 5) << i;
        EXPECT_TRUE(p.spin >= -10 && p.spin <= 10 && p.colour >= 0 && p.colour <= 6) << i;
        EXPECT_EQ(p.angle, 0);
        EXPECT_EQ(p.counter, 0);
        EXPECT_EQ(p.direction, 0);
        saw_frame_5 = saw_frame_5 || p.frame == 5;
    }
    // The range check alone would also pass if no piece ever started at 5.
    EXPECT_TRUE(saw_frame_5);
}

TEST_F(DecorationsTest, ABlockRestartsBelowTheScreenOnceItRisesPastMinus64) {
    rising_block_spawn();
    // With speed 4 the first update gives -60 - 4 = -64, and the second would give -68, which is
    // past the limit.
    block(0) = RisingBlock{300, -60, 2, 4, {0, 0}};
    rising_blocks_update();
    EXPECT_EQ(block(0).y, -64);  // at -64 it stays
    EXPECT_EQ(block(0).x, 300);
    rising_blocks_update();
    EXPECT_EQ(block(0).y, 500);  // past it: a new start in the same update
    EXPECT_TRUE(block(0).speed >= 1 && block(0).speed <= 4);
}

TEST_F(DecorationsTest, PieceFramesBounceAndEachFrameShowsForThreeUpdates) {
    confetti_spawn();
    ConfettiPiece& p = piece(0);
    // Zeroing the record drops the random start, so angle and counter build up from 0.
    p = ConfettiPiece{};
    p.x = 400;
    p.y = 0;
    p.fall = 2;
    p.spin = -7;
    p.frame = 5;  // a new piece may start past the last frame
    std::vector<int> frames;
    for (int i = 0; i < 20; ++i) {
        confetti_update();
        frames.push_back(int(piece(0).frame));
    }
    // Frame 5 gives way to 4 on the first update, and 0 lasts six updates because the direction
    // turns there.
    const std::vector<int> want = {4, 4, 3, 3, 3, 2, 2, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1};
    EXPECT_EQ(frames, want);
    // Twenty updates of spin -7 make -140, and twenty of fall 2 make 40.
    EXPECT_EQ(piece(0).angle, -140);
    EXPECT_EQ(piece(0).y, 40);
    // The sideways movement is only bounded: 60 over 20 updates is 3 per update on average.
    EXPECT_TRUE(piece(0).x >= 400 - 60 && piece(0).x <= 400 + 60);
}

TEST_F(DecorationsTest, APieceFallingPast480StartsAgainAtTheTop) {
    confetti_spawn();
    confetti_spawn();
    // Both fall by 2: 478 reaches 480 and stays, 479 reaches 481 and restarts.
    piece(0) = ConfettiPiece{400, 478, 3, 2, 2, 0, 6, 0, 0, {0, 0}};
    piece(1) = ConfettiPiece{400, 479, 3, 2, 2, 0, 6, 0, 0, {0, 0}};
    confetti_update();
    EXPECT_EQ(piece(0).y, 480);
    EXPECT_EQ(piece(1).y, -10);
    EXPECT_EQ(piece(1).colour, 6);  // colour, spin and fall stay
    EXPECT_EQ(piece(1).spin, 3);
    EXPECT_EQ(piece(1).fall, 2);
    EXPECT_TRUE(piece(1).x >= 5 && piece(1).x <= 795);
}

TEST(GameText, HiddenOrEmptyTextDrawsNothingAndReturnsZero) {
    // Each call meets just one condition: empty but shown, then filled but hidden.
    EXPECT_EQ(game_text_draw(10, 10, RtString(""), 6, 0), 0);
    EXPECT_EQ(game_text_draw(10, 10, RtString("12"), 6, 1), 0);
}
