// The editor's rules without drawing (its commands do nothing without a renderer): painting and
// erasing the solution, clues from right presses, the tier count, the palette picker and the
// toolbar with its debounce, saving and loading.
#include <gtest/gtest.h>

#include "game/puzzle_editor.h"
#include "game/puzzle_file.h"
#include "tests/game/game_test_support.h"

namespace {

class PuzzleEditorTest : public ::testing::Test {
protected:
    PuzzleEditorTest() : folder_("editor") {
        game_state_fresh();
        editor_setup(&editor_);
    }
    // One frame with the pointer at (x, y).
    void frame(int32_t x, int32_t y, int32_t left, int32_t right) {
        mouse_x = x;
        mouse_y = y;
        mouse_left_down = left;
        mouse_right_down = right;
        editor_frame_apply(&editor_);
        editor_debounce_step(&editor_);
    }
    // Board cell (c, r) lies at (32c, 32r + 32).
    void on_cell(int32_t c, int32_t r, int32_t left, int32_t right) {
        frame(32 * c + 8, 32 * r + 40, left, right);
    }
    void on_slot(int32_t slot) { frame(32 * slot + 8, 8, 1, 0); }

    ScratchFolder folder_;
    EditorState editor_{};
};

}  // namespace

TEST_F(PuzzleEditorTest, StartsOnASixByFourBoardOfPuzzleOne) {
    EXPECT_EQ(puzzle_number, 1);
    EXPECT_EQ(grid_cols, 6);
    EXPECT_EQ(grid_rows, 4);
    EXPECT_EQ(current_tier, 1);
    EXPECT_EQ(editor_.tool_slot, 0);
    EXPECT_EQ(editor_.edit_debounce, 0);
}

TEST_F(PuzzleEditorTest, LeftPressesPaintTheCurrentTierAndTierZeroErases) {
    on_cell(2, 3, 1, 0);
    EXPECT_EQ(int_at(&solution_grid, 2, 3), 1);
    EXPECT_EQ(tier_count, 1);
    on_slot(3);  // tier 3
    EXPECT_EQ(current_tier, 3);
    EXPECT_EQ(editor_.tool_slot, 3);
    on_cell(6, 4, 1, 0);
    EXPECT_EQ(int_at(&solution_grid, 6, 4), 3);
    EXPECT_EQ(tier_count, 3);
    on_cell(7, 4, 1, 0);  // beyond the board
    EXPECT_EQ(int_at(&solution_grid, 7, 4), 0);
    EXPECT_EQ(editor_.slot_row, 5);  // the raw row, one more than the board row
    on_slot(0);
    on_cell(6, 4, 1, 0);
    EXPECT_EQ(int_at(&solution_grid, 6, 4), 0);
    on_cell(6, 4, 0, 0);
    EXPECT_EQ(tier_count, 1);  // the largest tier left on the board
}

TEST_F(PuzzleEditorTest, RightPressCountsTheCurrentTierInTheBlock) {
    for (auto cell : {std::pair{1, 1}, {2, 1}, {1, 2}}) on_cell(cell.first, cell.second, 1, 0);
    on_slot(2);
    on_cell(2, 2, 1, 0);  // the cell itself belongs to tier 2
    on_slot(1);
    on_cell(2, 2, 0, 1);
    EXPECT_EQ(int_at(&clue_grid, 2, 2, 1), 3);
    on_cell(6, 4, 0, 1);
    EXPECT_EQ(int_at(&clue_grid, 6, 4, 1), 0);
    on_slot(2);
    on_cell(1, 1, 0, 1);
    EXPECT_EQ(int_at(&clue_grid, 1, 1, 2), 1);
    EXPECT_EQ(int_at(&clue_grid, 1, 1, 1), 0);
}

TEST_F(PuzzleEditorTest, PalettePickerGivesTheCurrentTierItsColour) {
    on_slot(2);
    frame(600 + 20 * 3 + 5, 100 + 20 * 4 + 5, 1, 0);  // row 4, column 3: index 32
    EXPECT_EQ(int_at(&tier_palette_index, 2), 32);
    EXPECT_EQ(int_at(&tier_colours, 2), 0x400080);
    frame(600 + 5, 100 + 5, 0, 0);  // no press, no change
    EXPECT_EQ(int_at(&tier_palette_index, 2), 32);
}

TEST_F(PuzzleEditorTest, AHeldToolbarButtonActsOnceEveryTenFrames) {
    for (int i = 0; i < 25; ++i) on_slot(9);
    EXPECT_EQ(puzzle_number, 4);  // frames 0, 10 and 20
    for (int i = 0; i < 10; ++i) frame(400, 400, 0, 0);
    for (int i = 0; i < 11; ++i) on_slot(8);
    EXPECT_EQ(puzzle_number, 2);
    puzzle_number = 0;
    for (int i = 0; i < 10; ++i) frame(400, 400, 0, 0);
    on_slot(8);
    EXPECT_EQ(puzzle_number, 0);  // never below 0
    const struct {
        int32_t slot, cols, rows;
    } sizes[] = {{13, 7, 4}, {14, 6, 4}, {15, 6, 5}, {16, 6, 4}};
    for (const auto& s : sizes) {
        for (int i = 0; i < 10; ++i) frame(400, 400, 0, 0);
        on_slot(s.slot);
        EXPECT_EQ(grid_cols, s.cols) << s.slot;
        EXPECT_EQ(grid_rows, s.rows) << s.slot;
    }
}

TEST_F(PuzzleEditorTest, SaveLoadAndClearThroughTheToolbar) {
    on_cell(1, 1, 1, 0);
    on_cell(2, 1, 1, 0);
    on_cell(1, 1, 0, 1);
    frame(600 + 5, 100 + 5, 1, 0);  // tier 1 in palette 1
    puzzle_number = 7;
    on_slot(10);
    const std::vector<uint8_t> saved = read_bytes(folder_.path() + "gridmaven7.dat");
    ASSERT_EQ(saved.size(), 10u + 5 * 7 * 2);
    EXPECT_EQ(saved[0], 6);
    EXPECT_EQ(saved[2], 1);
    EXPECT_EQ(saved[3], 1);
    for (int i = 0; i < 10; ++i) frame(400, 400, 0, 0);
    on_slot(12);
    EXPECT_EQ(int_at(&solution_grid, 1, 1), 0);
    EXPECT_EQ(int_at(&clue_grid, 1, 1, 1), 0);
    for (int i = 0; i < 10; ++i) frame(400, 400, 0, 0);
    on_slot(11);
    EXPECT_EQ(int_at(&solution_grid, 2, 1), 1);
    EXPECT_EQ(int_at(&clue_grid, 1, 1, 1), 2);
}
