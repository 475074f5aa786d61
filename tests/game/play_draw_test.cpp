// The play screen's drawing on a real context: against the order it replaced, the tier squares
// all before the left and the tier buttons give the same pixels as the left buttons and then
// each square with its button in turn; a press on a button that picks no tier leaves the picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/decorations.h"
#include "game/game_main.h"
#include "game/game_state.h"
#include "game/play_screen.h"
#include "gfx2d/gfx2d.h"
#include "globals/engine_globals.h"
#include "system/file_commands.h"
#include "tests/support/gl_window_fixture.h"

namespace {

// An 800 x 480 window, the play screen's size, with the game's button strip loaded.
class PlayDrawTest : public GlWindowTest {
protected:
    PlayDrawTest() { window_width_ = 800; }
    void SetUp() override {
        GlWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        engine_renderer = renderer_;
        previous_folder_ = current_folder_get().text;
        RtString media(QX_GAME_MEDIA_DIR);
        current_folder_set(&media);
        cmd_anim_load("tab.png", STRIP_BUTTONS, 60, 60);
        game_tables_dimension();
    }
    void TearDown() override {
        RtString back(previous_folder_.c_str());
        current_folder_set(&back);
        engine_renderer = nullptr;
        GlWindowTest::TearDown();
    }
    std::vector<uint8_t> picture() {
        std::vector<uint8_t> p(size_t(800) * 480 * 4);
        gl_read_pixels_rgba(0, 0, 800, 480, p.data());
        return p;
    }
    void start_picture() {
        renderer_reset_2d_state(renderer_);
        renderer_set_clear_colour(renderer_, 0x808080);
    }
    std::string previous_folder_;
};

}  // namespace

TEST_F(PlayDrawTest, SquaresFirstLookAsWhenEachSquareWasDrawnWithItsButton) {
    for (int32_t tiers : {1, 2, 6, PLAY_MAX_TIERS}) {
        SCOPED_TRACE(tiers);
        tier_count = tiers;
        for (int32_t t = 1; t <= tiers; ++t) int_at(&tier_colours, t) = 0x2040A0 * t + 0x102030;
        auto left_buttons = [] {
            cmd_anim_frame_draw(STRIP_BUTTONS, 1, 10, 40);
            cmd_anim_frame_draw(STRIP_BUTTONS, 3, 10, 110);
        };
        start_picture();
        left_buttons();
        for (int32_t t = 1; t <= tier_count; ++t) {
            cmd_rect_fill(732, 70 * t - 28, 56, 56, int_at(&tier_colours, t));
            cmd_anim_frame_draw(STRIP_BUTTONS, 0, 730, 70 * t - 30);
        }
        const std::vector<uint8_t> one_by_one = picture();
        start_picture();
        play_draw_tier_squares();
        left_buttons();
        play_draw_tier_buttons(0);
        const std::vector<uint8_t> batched = picture();
        EXPECT_TRUE(one_by_one == batched);
        // The buttons and squares are there: the picture is not the clear colour throughout.
        EXPECT_NE(cmd_pixel_read(760, 42), 0x808080);
    }
}

// A press on the button of tier 7 or up leaves the picture as it was, the frame round the board
// in the current tier's colour; a press on tier 6's button recolours the frame in the same draw.
TEST_F(PlayDrawTest, PressOnTheButtonOfTierSevenOrUpLeavesThePictureAsItWas) {
    game_grids_dimension();
    grid_cols = PLAY_MAX_TIERS;
    grid_rows = 1;
    tier_count = PLAY_MAX_TIERS;
    for (int32_t t = 1; t <= tier_count; ++t) int_at(&tier_colours, t) = 0x2040A0 * t + 0x102030;
    PlayScreenState s{};
    s.cell_size = play_cell_size(grid_cols, grid_rows);
    // The tier squares, the buttons answering a left press on tier t's (none for 0), the board.
    auto picture_after_press_on = [&](int32_t t) {
        current_tier = 2;
        mouse_x = 758;
        mouse_y = 70 * t;
        mouse_left_down = t > 0;
        start_picture();
        play_draw_tier_squares();
        play_draw_tier_buttons(1);
        play_draw_board(s);
        mouse_left_down = 0;
        return picture();
    };
    const std::vector<uint8_t> unpressed = picture_after_press_on(0);
    for (int32_t t = 7; t <= PLAY_MAX_TIERS; ++t) {
        EXPECT_TRUE(picture_after_press_on(t) == unpressed) << t;
        EXPECT_EQ(current_tier, 2) << t;
    }
    EXPECT_FALSE(picture_after_press_on(6) == unpressed);
}
