// The editor. Toolbar slots of 32 x 32 along the top (0 eraser, 1..7 tiers, 8 and 9 puzzle
// number down and up, 10 save, 11 load, 12 clear, 13..16 columns and rows, 17 play); the board
// below it with cell (c, r) at (32c, 32r + 32); the palette picker at (600, 100).
#include "game/puzzle_editor.h"

#include "frame/frame_loop.h"
#include "game/decorations.h"
#include "game/game_state.h"
#include "game/play_screen.h"
#include "game/puzzle_file.h"
#include "gfx2d/gfx2d.h"
#include "input_audio/input_audio.h"
#include "runtime/maths.h"
#include "runtime/string_concat.h"

namespace {

// Runs the editor loop: each frame turns the pointer into a 32-pixel slot, draws toolbar, palette,
// photograph and cells, and then applies the presses to the shared puzzle globals that loading,
// saving and the play screen also use. The tier count is recomputed from the solution before the
// presses, which may raise it again. Toolbar commands are held back by a debounce that is stepped
// at the frame's end, while tier choice and board presses act in every frame they are held.
constexpr uint32_t SCAN_BACKSPACE = 14;

void draw_cells() {
    for (int32_t r = 1; r <= grid_rows; ++r) {
        for (int32_t c = 1; c <= grid_cols; ++c) {
            const int32_t s = int_at(&solution_grid, c, r);
            const int32_t x = 32 * c, y = 32 * r + 32;
            // With the eraser chosen, cells of every tier get their colour, and the else branch
            // below still draws strip frame 0 over them.
            if (current_tier == 0 && s > 0) cmd_rect_fill(x, y, 32, 32, int_at(&tier_colours, s));
            if (s == current_tier && s > 0) {
                cmd_rect_fill(x, y, 32, 32, int_at(&tier_colours, s));
            } else {
                cmd_anim_frame_draw(STRIP_EDITOR, 0, x, y);
            }
            const int32_t clue = int_at(&clue_grid, c, r, current_tier);
            if (clue > 0) game_text_draw(32 * c + 5, 32 * r + 37, string_of_int(clue), 6, 0);
        }
    }
}

int32_t largest_tier() {
    int32_t largest = 0;
    // Scans from column and row 0, the same range that puzzle_save writes. An empty solution gives
    // 0.
    for (int32_t x = 0; x <= grid_cols; ++x) {
        for (int32_t y = 0; y <= grid_rows; ++y)
            largest = max_int(largest, int_at(&solution_grid, x, y));
    }
    return largest;
}

void toolbar_press(EditorState* e) {
    if (!mouse_left_down || e->slot_row != 0 || e->slot_col > 17) return;
    if (e->slot_col <= 7) current_tier = e->slot_col;
    if (current_tier > tier_count) tier_count = e->tool_slot;
    if (e->slot_col <= 7) e->tool_slot = e->slot_col;
    // Only the commands in slots 8 to 17 wait; tier choice above has already taken effect.
    if (e->edit_debounce != 0) return;
    switch (e->slot_col) {
        case 8:
            if (puzzle_number > 0) puzzle_number = puzzle_number - 1;
            break;
        case 9:
            puzzle_number = puzzle_number + 1;
            break;
        case 10:
            puzzle_save();
            break;
        case 11:
            // A number without a file on disk leaves the current puzzle in place.
            puzzle_load(puzzle_number);
            break;
        case 12:
            puzzle_clear();
            break;
        case 13:
            grid_cols = grid_cols + 1;
            break;
        case 14:
            grid_cols = grid_cols - 1;
            break;
        case 15:
            grid_rows = grid_rows + 1;
            break;
        case 16:
            grid_rows = grid_rows - 1;
            break;
        case 17:
            puzzle_play();
            break;
        default:
            break;
    }
    // A held command repeats every tenth frame. Choosing a tier sets the wait as well.
    e->edit_debounce = 10;
}

// Presses on the board act every frame they are held.
void board_press(const EditorState& e) {
    if (e.slot_col < 1 || e.slot_col > grid_cols || e.slot_row < 2 || e.slot_row > grid_rows + 1)
        return;
    // The board starts one slot below the toolbar and cells count from 1: pointer (70, 100) is
    // slot (2, 3), which is cell (2, 2), drawn at (64, 96).
    const int32_t c = e.slot_col, r = e.slot_row - 1;
    if (mouse_left_down) {
        // The eraser is tier 0, so painting with it writes 0 and empties the cell.
        int_at(&solution_grid, c, r) = current_tier;
        if (current_tier > tier_count) tier_count = current_tier;
    }
    if (mouse_right_down) {
        int32_t count = 0;
        for (int32_t dy = -1; dy <= 1; ++dy) {
            for (int32_t dx = -1; dx <= 1; ++dx)
                count += int_at(&solution_grid, c + dx, r + dy) == current_tier;
        }
        // Counts the cell itself and its eight neighbours, so the clue lies between 0 and 9. It is
        // a snapshot: painting a neighbour later does not update it until the next right press.
        int_at(&clue_grid, c, r, current_tier) = count;
    }
    // Comes after both mouse presses, so erasing wins when they share a frame. It drops the clue
    // of the current tier only, but the solution whatever its tier.
    if (cmd_key_state(SCAN_BACKSPACE)) {
        int_at(&clue_grid, c, r, current_tier) = 0;
        int_at(&solution_grid, c, r) = 0;
    }
}

}  // namespace

void editor_setup(EditorState* e) {
    puzzle_number = 1;
    // Only the sizes are set; no puzzle is read until slot 11 is pressed.
    grid_cols = 6;
    grid_rows = 4;
    current_tier = 1;
    cmd_sprite_load("photos/2.jpg", SPRITE_EDITOR_PHOTO);
    e->tool_slot = 0;
    e->edit_debounce = 0;
    e->slot_col = 0;
    e->slot_row = 0;
}

void editor_frame(EditorState* e) {
    cmd_mouse_state(&mouse_x, &mouse_y, &mouse_left_down, &mouse_right_down);
    editor_frame_apply(e);
}

void editor_frame_apply(EditorState* e) {
    e->slot_col = mouse_x / 32;
    e->slot_row = mouse_y / 32;
    for (int32_t i = 0; i <= 17; ++i) cmd_anim_frame_draw(STRIP_EDITOR, i, 32 * i, 0);
    // Paints over the strip pictures of slots 1 to 7, so it has to follow the loop above.
    for (int32_t j = 1; j <= 7; ++j) cmd_rect_fill(32 * j, 0, 32, 32, int_at(&tier_colours, j));
    for (int32_t w = 0; w <= 4; ++w) {
        for (int32_t k = 0; k <= 6; ++k) {
            const int32_t x = 600 + 20 * k, y = 100 + 20 * w;
            // Five rows of seven give palette entries 1 to 35: w = 2 and k = 3 is entry 18, at
            // (660, 140).
            cmd_rect_fill(x, y, 20, 20, int_at(&palette, 7 * w + k + 1));
            if (rects_overlap(mouse_x, mouse_y, 1, 1, x, y, 20, 20) && mouse_left_down) {
                int_at(&tier_colours, current_tier) = int_at(&palette, 7 * w + k + 1);
                // Has to change along with the colour: the screen draws tier_colours, but
                // puzzle_save writes only the index.
                int_at(&tier_palette_index, current_tier) = 7 * w + k + 1;
            }
        }
    }
    cmd_anim_frame_draw(STRIP_EDITOR, 16, 32 * current_tier, 32);
    cmd_sprite_draw_stretched(SPRITE_EDITOR_PHOTO, 32, 64, 32 * grid_cols, 32 * grid_rows);
    for (int32_t pass = 0; pass < 6; ++pass) draw_cells();
    // Erasing the last cell of the highest tier lowers the count here, and with it the number of
    // clue tiers saved.
    tier_count = largest_tier();
    toolbar_press(e);
    board_press(*e);
    cmd_text_print(concat_text_int("CX ", e->slot_col) + "   CY " + e->slot_row, 700, 20, 0);
    cmd_text_print(concat_text_int("TIER ", current_tier), 700, 40, 0);
    cmd_text_print(concat_text_int("MAX TIER ", tier_count), 700, 60, 0);
    cmd_text_print(concat_text_int("LEVEL ", puzzle_number), 700, 80, 0);
    cmd_anim_frame_draw(STRIP_EDITOR, 19, 32 * e->tool_slot, 0);
}

void editor_frame_end(EditorState* e) {
    frame_show();
    // Stepped after the picture is shown, so a command's own frame already counts as one of its
    // ten.
    editor_debounce_step(e);
}

void editor_debounce_step(EditorState* e) {
    if (e->edit_debounce > 0) e->edit_debounce = e->edit_debounce - 1;
}

void puzzle_edit() {
    EditorState e{};
    editor_setup(&e);
    for (;;) {
        editor_frame(&e);
        editor_frame_end(&e);
    }
}
