// The play screen: the puzzle's board with its tier buttons, the player's fills and crosses, the
// clue pass with its hints and the automatic first tier, and the solved puzzle's confetti and
// photograph. It is the loop the program runs until it ends.
#pragma once

#include <cstdint>

struct PlayScreenState {
    int32_t cell_size;               // pitch of a cell in pixels
    int32_t click_debounce;          // frames before the next debounced click
    int32_t toggle_state;            // picture of the toggle button, 1 or 0
    int32_t puzzle_solved;           // 1 from the frame the puzzle was found solved
    double photo_fade;               // blend value of the final photograph, 0 down to -1
    int32_t auto_tier_done;          // 1 once the clue pass has picked a tier itself
    int32_t cursor_col, cursor_row;  // cell under the pointer this frame
    int32_t unknown_total;           // unknown block cells the clue pass counted this frame
};

// Never returns: loads puzzle puzzle_number and its photograph and plays it.
void puzzle_play();

// The loop's parts, for the screens that share them. Set-up is everything before the first
// frame; a frame is everything but its final frame_show.
void play_screen_setup(PlayScreenState* s);
// Loads puzzle_number into cleared grids and starts the screen state on first_tier; a missing
// board ends the program (play_require_board).
void play_board_start(PlayScreenState* s, int32_t first_tier);
void play_screen_frame(PlayScreenState* s);

// The pitch of a board: 600 / cols when it is wider than tall, else 400 / rows, and at most
// 400 / rows. Both sizes must be at least 1.
int32_t play_cell_size(int32_t cols, int32_t rows);

// The largest board the screen lays out: the painted cells have 20 columns, the border row
// below the last one must fit the marks' 20 rows, and the tier colours hold 10 entries.
constexpr int32_t PLAY_MAX_COLS = 19;
constexpr int32_t PLAY_MAX_ROWS = 18;
constexpr int32_t PLAY_MAX_TIERS = 9;

// A board larger than that loads but ends the program at its first access past those arrays
// (error 9); this names the file and the sizes in the error log first.
void play_note_board_too_large();

// Without a board of at least one cell there is nothing to lay out (the pitch would divide by
// zero): logs "No puzzle to play in " + the file name and ends the program with error 3.
// True when there is a board.
bool play_require_board();

// Every tier 0..6: the border ring crossed, the played cells unknown.
void play_marks_reset();

// The cell under the pointer, from mouse_x and mouse_y.
void play_map_cursor(PlayScreenState* s);
// A left press: fills the cursor cell when it belongs to the current tier.
void play_apply_fill(PlayScreenState* s);
// A right press: toggles the cross of a cursor cell that is not of the current tier.
void play_apply_cross(PlayScreenState* s);
// Marks a cell filled in tier: crossed in tiers 0..8, then filled in its own.
void cell_mark_filled(int32_t col, int32_t row, int32_t tier);

// Counts the unknown cells around every clue of tiers 0..6, sets the hint flags, picks the first
// tier with a forced block once, and (with draw_numbers) draws the current tier's clues.
void clue_pass(PlayScreenState* s, int32_t draw_numbers);

// The first frame whose clue pass found no unknown cell marks the puzzle solved and lets 51
// pieces of confetti go.
void play_check_solved(PlayScreenState* s);

// Drawing shared with the self-solving screen. A tier button covers only its own square, so all
// squares and then all buttons give the picture of each square with its button in turn, in two
// draws instead of two per tier.
void play_draw_tier_squares();
void play_draw_tier_buttons(int32_t hit_test);
void play_draw_board(const PlayScreenState& s);
// Steps after the clue pass: the solved test with its confetti, hint ticks, the photograph.
void play_finish_frame(PlayScreenState* s);
