// The rules of the play screen without drawing: the board's pitch and the cell under the
// pointer, the tier buttons that pick a tier, fills only on the current tier, crosses only off
// it, the clue pass with its hints and its one automatic tier, and the solved puzzle.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "game/play_screen.h"
#include "game/puzzle_file.h"
#include "platform/process.h"
#include "tests/game/game_test_support.h"

namespace {

// Tier 1 on the left, tier 2 on the right; clues at every played cell.
//   1 1 2
//   1 2 2
const PuzzlePicture kThreeByTwo = {{"112", "122"}, 2, {10, 24}};

class PlayRulesTest : public ::testing::Test {
protected:
    PlayRulesTest() : folder_("rules") {}
    void load(const PuzzlePicture& picture) {
        game_state_fresh();
        write_bytes(folder_.path() + "gridmaven1.dat", picture.file_bytes());
        puzzle_load(1);
        play_marks_reset();
        state_ = PlayScreenState{};
        state_.cell_size = play_cell_size(grid_cols, grid_rows);
    }
    // A press of the given buttons over cell (c, r), as the frame applies it.
    void press(int32_t c, int32_t r, int32_t left, int32_t right) {
        press_at(100 + state_.cell_size * (c - 1) + 5, 40 + state_.cell_size * (r - 1) + 5, left,
                 right);
    }
    void press_at(int32_t x, int32_t y, int32_t left, int32_t right) {
        mouse_x = x;
        mouse_y = y;
        mouse_left_down = left;
        mouse_right_down = right;
        play_map_cursor(&state_);
        play_apply_fill(&state_);
        play_apply_cross(&state_);
    }
    // A left press on tier t's button, as the frame applies it: the buttons, then the board.
    void press_tier_button(int32_t t) {
        mouse_x = 758;
        mouse_y = 70 * t;
        mouse_left_down = 1;
        mouse_right_down = 0;
        play_draw_tier_buttons(1);
        press_at(mouse_x, mouse_y, 1, 0);
    }
    int32_t mark(int32_t c, int32_t r, int32_t t) { return int_at(&player_grid, c, r, t); }
    // The player's marks of every tier over the board and its border ring, and the painted cells.
    std::vector<double> player_cells() {
        std::vector<double> cells;
        for (int32_t y = 0; y <= grid_rows + 1; ++y) {
            for (int32_t x = 0; x <= grid_cols + 1; ++x) {
                for (int32_t t = 0; t <= PLAY_MAX_TIERS; ++t) cells.push_back(mark(x, y, t));
                cells.push_back(float_at(&painted_grid, x, y));
            }
        }
        return cells;
    }

    ScratchFolder folder_;
    PlayScreenState state_{};
};

}  // namespace

TEST(PlayBoard, CellPitchFitsTheBoardIntoSixHundredByFourHundred) {
    const struct {
        int32_t cols, rows, pitch;
    } cases[] = {{6, 4, 100}, {10, 10, 40}, {19, 18, 22}, {9, 6, 66},  {4, 6, 66},
                 {20, 2, 30}, {1, 1, 400},  {12, 8, 50},  {15, 10, 40}};
    for (const auto& c : cases) {
        EXPECT_EQ(play_cell_size(c.cols, c.rows), c.pitch) << c.cols << "x" << c.rows;
    }
}

TEST(PlayBoard, CursorCellTruncatesTowardZero) {
    const struct {
        int32_t x, y, col, row;
    } cases[] = {{40, 120, 1, 1},  {0, 120, 0, 1},  {699, 439, 6, 4},
                 {700, 440, 7, 5}, {100, 40, 1, 1}, {199, 139, 1, 1},
                 {200, 140, 2, 2}, {1, 0, 1, 1},    {0, 0, 0, 1}};
    PlayScreenState s{};
    s.cell_size = 100;
    for (const auto& c : cases) {
        mouse_x = c.x;
        mouse_y = c.y;
        play_map_cursor(&s);
        EXPECT_EQ(s.cursor_col, c.col) << c.x << "," << c.y;
        EXPECT_EQ(s.cursor_row, c.row) << c.x << "," << c.y;
    }
}

TEST_F(PlayRulesTest, MarksStartUnknownInsideACrossedBorderRing) {
    load(kThreeByTwo);
    for (int32_t t = 0; t <= 6; ++t) {
        for (int32_t x = 0; x <= 4; ++x) {
            for (int32_t y = 0; y <= 3; ++y) {
                const bool played = x >= 1 && x <= 3 && y >= 1 && y <= 2;
                EXPECT_EQ(mark(x, y, t), played ? CELL_UNKNOWN : CELL_CROSSED) << x << y << t;
            }
        }
    }
    EXPECT_EQ(mark(1, 1, 7), CELL_UNKNOWN);  // tiers above 6 are not played
}

TEST_F(PlayRulesTest, LeftPressFillsOnlyACellOfTheCurrentTier) {
    load(kThreeByTwo);
    current_tier = 1;
    press(3, 1, 1, 0);  // tier 2
    press(2, 2, 1, 0);  // tier 2
    EXPECT_EQ(float_at(&painted_grid, 3, 1), 0.0);
    EXPECT_EQ(mark(3, 1, 1), CELL_UNKNOWN);
    EXPECT_EQ(mark(2, 2, 2), CELL_UNKNOWN);

    press(2, 1, 1, 0);
    EXPECT_EQ(float_at(&painted_grid, 2, 1), 1.0);
    for (int32_t t = 0; t <= 8; ++t)
        EXPECT_EQ(mark(2, 1, t), t == 1 ? CELL_FILLED : CELL_CROSSED) << t;
    EXPECT_EQ(state_.click_debounce, 0);  // fills never start the debounce

    // The debounce holds fills back; so does a pointer off the board.
    state_.click_debounce = 1;
    press(1, 1, 1, 0);
    EXPECT_EQ(mark(1, 1, 1), CELL_UNKNOWN);
    state_.click_debounce = 0;
    // (With a pitch of 200 even x = 0 maps to column 1: only the right and bottom are off.)
    press_at(100 + 3 * state_.cell_size, 45, 1, 0);  // column 4
    press(1, 3, 1, 0);
    EXPECT_EQ(mark(4, 1, 1), CELL_CROSSED);
    EXPECT_EQ(mark(1, 3, 1), CELL_CROSSED);
    EXPECT_EQ(mark(1, 1, 1), CELL_UNKNOWN);
}

TEST_F(PlayRulesTest, WithNoTierCurrentALeftPressFillsACellOfNoTierInTierZero) {
    load({{"10"}, 1, {10}});
    current_tier = 0;
    press(1, 1, 1, 0);
    EXPECT_EQ(mark(1, 1, 0), CELL_UNKNOWN);
    press(2, 1, 1, 0);
    EXPECT_EQ(mark(2, 1, 0), CELL_FILLED);
    for (int32_t t = 1; t <= 8; ++t) EXPECT_EQ(mark(2, 1, t), CELL_CROSSED) << t;
    EXPECT_EQ(float_at(&painted_grid, 2, 1), 0.0);
}

TEST_F(PlayRulesTest, RightPressTogglesACrossOffTheCurrentTierEveryTenFrames) {
    load(kThreeByTwo);
    current_tier = 1;
    press(1, 1, 0, 1);  // the tier's own cell: nothing, no debounce
    EXPECT_EQ(mark(1, 1, 1), CELL_UNKNOWN);
    EXPECT_EQ(state_.click_debounce, 0);

    press(3, 2, 0, 1);
    EXPECT_EQ(mark(3, 2, 1), CELL_CROSSED);
    EXPECT_EQ(mark(3, 2, 2), CELL_UNKNOWN);  // only the current tier's mark
    EXPECT_EQ(state_.click_debounce, 10);
    press(3, 2, 0, 1);
    EXPECT_EQ(mark(3, 2, 1), CELL_CROSSED);
    state_.click_debounce = 0;
    press(3, 2, 0, 1);
    EXPECT_EQ(mark(3, 2, 1), CELL_UNKNOWN);

    // A cell filled in another tier counts as crossed here and toggles back to unknown.
    current_tier = 2;
    state_.click_debounce = 0;
    press(3, 1, 1, 0);
    ASSERT_EQ(mark(3, 1, 2), CELL_FILLED);
    current_tier = 1;
    state_.click_debounce = 0;
    press(3, 1, 0, 1);
    EXPECT_EQ(mark(3, 1, 1), CELL_UNKNOWN);
    press(4, 1, 0, 1);  // the border ring never changes
    EXPECT_EQ(mark(4, 1, 1), CELL_CROSSED);
}

TEST_F(PlayRulesTest, CluePassCountsUnknownCellsAndPicksTheFirstForcedTierOnce) {
    load(kThreeByTwo);
    clue_pass(&state_, 0);
    // Six clues per tier, whose blocks hold 4, 6, 4 (top row) and 4, 6, 4 played cells.
    EXPECT_EQ(state_.unknown_total, 2 * 28);
    EXPECT_EQ(int_at(&tier_hint_flags, 1), 0);
    EXPECT_EQ(int_at(&tier_hint_flags, 2), 0);
    EXPECT_EQ(current_tier, 0);  // no block is forced yet
    EXPECT_EQ(state_.auto_tier_done, 0);

    // Tier 1 found except the corner: block (1, 1) now has its three and one unknown cell left,
    // which must be tier 2's only cell there.
    current_tier = 1;
    press(1, 1, 1, 0);
    press(2, 1, 1, 0);
    press(1, 2, 1, 0);
    clue_pass(&state_, 0);
    EXPECT_EQ(int_at(&tier_hint_flags, 1), 1);  // K = j: the rest can be crossed
    EXPECT_EQ(int_at(&tier_hint_flags, 2), 1);  // K = k + j: the rest must be filled
    EXPECT_EQ(current_tier, 2);
    EXPECT_EQ(state_.auto_tier_done, 1);

    current_tier = 1;
    clue_pass(&state_, 0);
    EXPECT_EQ(current_tier, 1);  // the automatic choice happens once
}

TEST_F(PlayRulesTest, FillingEveryCellSolvesThePuzzle) {
    load(kThreeByTwo);
    const int32_t order[6][3] = {{1, 1, 1}, {2, 1, 1}, {1, 2, 1}, {3, 1, 2}, {2, 2, 2}, {3, 2, 2}};
    for (int i = 0; i < 6; ++i) {
        clue_pass(&state_, 0);
        play_check_solved(&state_);
        EXPECT_EQ(state_.puzzle_solved, 0) << i;
        EXPECT_GT(state_.unknown_total, 0) << i;
        current_tier = order[i][2];
        press(order[i][0], order[i][1], 1, 0);
    }
    clue_pass(&state_, 0);
    EXPECT_EQ(state_.unknown_total, 0);
    const int32_t before = confetti.d0;
    play_check_solved(&state_);
    EXPECT_EQ(state_.puzzle_solved, 1);
    EXPECT_EQ(confetti.d0, before + 51);
    play_check_solved(&state_);
    EXPECT_EQ(confetti.d0, before + 51);
    for (int32_t t = 1; t <= 2; ++t) EXPECT_EQ(int_at(&tier_hint_flags, t), 0) << t;
}

TEST_F(PlayRulesTest, CrossingEveryOtherCellAlsoEmptiesTheBlocks) {
    load(kThreeByTwo);
    // Crossing the other tier's cells in each tier leaves the tier's own cells unknown.
    for (int32_t tier = 1; tier <= 2; ++tier) {
        current_tier = tier;
        for (int32_t r = 1; r <= 2; ++r) {
            for (int32_t c = 1; c <= 3; ++c) {
                state_.click_debounce = 0;
                press(c, r, 0, 1);
            }
        }
    }
    clue_pass(&state_, 0);
    EXPECT_GT(state_.unknown_total, 0);
    EXPECT_EQ(int_at(&tier_hint_flags, 1), 1);
    EXPECT_EQ(int_at(&tier_hint_flags, 2), 1);
}

TEST_F(PlayRulesTest, APuzzleWithoutCluesIsSolvedAtOnceAndHighTiersPlayNoPart) {
    PuzzlePicture picture{{"77", "77"}, 7, {1, 2, 3, 4, 5, 6, 7}};
    load(picture);
    EXPECT_EQ(int_at(&clue_grid, 1, 1, 7), 4);  // loaded, but tier 7 is not counted
    clue_pass(&state_, 0);
    EXPECT_EQ(state_.unknown_total, 0);
    EXPECT_EQ(current_tier, 0);
    play_check_solved(&state_);
    EXPECT_EQ(state_.puzzle_solved, 1);
}

// Tier buttons 1 to 6 pick their tier; the buttons of tiers 7 and up change nothing, so the cells
// of those tiers cannot be filled.
TEST_F(PlayRulesTest, OnlyTheButtonsOfTiersOneToSixPickTheirTier) {
    load({{"123456789"}, PLAY_MAX_TIERS, {10, 24, 19, 27, 33, 4, 30}});
    for (int32_t t = 1; t <= PLAY_MAX_TIERS; ++t) {
        current_tier = 2;
        press_tier_button(t);
        EXPECT_EQ(current_tier, t <= 6 ? t : 2) << t;
    }
    current_tier = 6;
    for (int32_t t = 7; t <= PLAY_MAX_TIERS; ++t) {
        const std::vector<double> before = player_cells();
        press_tier_button(t);
        press(t, 1, 1, 0);  // the tier's own cell
        EXPECT_EQ(current_tier, 6) << t;
        EXPECT_EQ(mark(t, 1, t), CELL_UNKNOWN) << t;
        EXPECT_EQ(player_cells(), before) << t;
    }
    press(6, 1, 1, 0);  // tier 6 is still current: its cell fills
    EXPECT_EQ(mark(6, 1, 6), CELL_FILLED);
}

namespace {

// Starts the play screen on puzzle 1 and runs its first frame (nothing is drawn without a
// renderer) in a child process: status 0 when both came back, else the program's end.
void start_and_run_a_frame() {
    game_state_fresh();
    puzzle_number = 1;
    PlayScreenState s{};
    play_board_start(&s, 0);
    play_screen_frame(&s);
    std::fflush(stdout);
    std::_Exit(0);
}

}  // namespace

// Boards that fit the grids but not the play screen end the program at the first access past
// the screen's arrays (error 9, the bounds report on standard error), after one line in the
// error log that names the file and the sizes; the largest board that fits plays.
TEST(PlayBoard, ABoardLargerThanTheScreenEndsAfterOneLogLineNamingTheFile) {
    ScratchFolder folder("too_large");
    GTEST_FLAG_SET(death_test_style, "fast");
    const char* old_tmp = platform_env_get("TMPDIR");
    const std::string saved_tmp = old_tmp ? old_tmp : "";
    platform_env_set("TMPDIR", folder.path().c_str());
    const struct {
        int32_t cols, rows, tiers;
        bool plays;
    } cases[] = {{19, 18, 9, true}, {20, 5, 2, false},  {29, 19, 1, false},
                 {5, 19, 2, false}, {6, 4, 10, false},  {6, 4, 19, false}};
    for (const auto& c : cases) {
        const std::string sizes = std::to_string(c.cols) + " x " + std::to_string(c.rows) +
                                  " puzzle of " + std::to_string(c.tiers) +
                                  (c.tiers == 1 ? " tier" : " tiers");
        SCOPED_TRACE(sizes);
        const PuzzlePicture picture = {
            std::vector<std::string>(size_t(c.rows), std::string(size_t(c.cols), '1')), c.tiers,
            {10, 24}};
        write_bytes(folder.path() + "gridmaven1.dat", picture.file_bytes());
        std::filesystem::remove(folder.path() + "ErrorLog.txt");
        EXPECT_EXIT(start_and_run_a_frame(), testing::ExitedWithCode(c.plays ? 0 : 1),
                    c.plays ? "" : "bounds: ");
        const std::vector<uint8_t> log = read_bytes(folder.path() + "ErrorLog.txt");
        const std::string expected =
            c.plays ? "" : "gridmaven1.dat: a " + sizes +
                               " does not fit the play screen (at most 19 x 18 cells and 9 "
                               "tiers)\n";
        EXPECT_EQ(std::string(log.begin(), log.end()), expected);
    }
    if (old_tmp) {
        platform_env_set("TMPDIR", saved_tmp.c_str());
    } else {
        platform_env_unset("TMPDIR");
    }
}
