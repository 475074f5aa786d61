// The game's global state: the numbers every screen shares, the palette and tier tables, the
// puzzle grids and the decoration records. All arrays are language arrays with checked access,
// indexed [x][y] or [x][y][tier], x being the column.
#pragma once

#include <cstdint>

#include "runtime/language_array.h"

extern int32_t puzzle_number;  // N of "gridmaven" + N + ".dat" and "photos/" + N + ".jpg"
extern int32_t grid_cols;      // played cells have x = 1..grid_cols
extern int32_t grid_rows;      // and y = 1..grid_rows
extern int32_t tier_count;
extern int32_t current_tier;
extern int32_t mouse_x, mouse_y;                   // this frame's pointer, screen pixels
extern int32_t mouse_left_down, mouse_right_down;  // this frame's buttons, 0 or 1

extern RtArray palette;             // int [40]: entries 1..35 from game_palette_colours
extern RtArray tier_colours;        // int [10]: palette[tier_palette_index[t]]
extern RtArray tier_palette_index;  // int [10]
extern RtArray tier_hint_flags;     // int [10]: 1 when this frame's clue pass found a move
extern RtArray solution_grid;       // int [30][20]: tier of each cell, 0 for none
extern RtArray clue_grid;           // int [30][20][20]: block counts per tier, 0 = no clue
extern RtArray player_grid;         // int [30][20][20]: CellState per tier
extern RtArray painted_grid;        // double [20][20]: tier painted by a correct fill
extern RtArray rising_blocks;       // RisingBlock, grows by appending
extern RtArray confetti;            // ConfettiPiece, grows by appending

// The player's mark of a cell in one tier.
enum CellState : int32_t {
    CELL_UNKNOWN = 0,
    CELL_FILLED = 1,
    CELL_CROSSED = 9,
};

// Checked element access in the dialect's terms.
inline int32_t& int_at(RtArray* a, int32_t i) { return *array_element_int(a, i); }
inline int32_t& int_at(RtArray* a, int32_t i, int32_t j) { return *array_element_int(a, i, j); }
inline int32_t& int_at(RtArray* a, int32_t i, int32_t j, int32_t k) {
    return *array_element_int3(a, i, j, k);
}
inline double& float_at(RtArray* a, int32_t i, int32_t j) { return *array_element_float(a, i, j); }
