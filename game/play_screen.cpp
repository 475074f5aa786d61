// The play screen. Board origin (100, 40); cell (c, r) lies at (100 + f(c - 1), 40 + f(r - 1))
// with f the cell pitch, drawn f - 2 square. Tier buttons run down the right edge.
#include "game/play_screen.h"

#include "frame/frame_loop.h"
#include "game/decorations.h"
#include "game/game_state.h"
#include "game/puzzle_file.h"
#include "gfx2d/gfx2d.h"
#include "input_audio/input_audio.h"
#include "runtime/maths.h"
#include "runtime/runtime_error.h"
#include "runtime/string_concat.h"
#include "system/error_log.h"

namespace {

// Runs the play loop: each frame samples the mouse, draws the squares and buttons, maps the
// pointer to a cell, draws the board, applies a fill or cross, and then lets the clue pass recount
// every clue. The clue pass leaves the number of unknown cells and the hint flags behind, and the
// frame's last steps turn those into ticks, confetti and the fading photograph, so they must run
// after it. PlayScreenState holds the loop's own state, while sizes, current tier, solution, marks
// and painted cells are shared globals. Set-up clears, loads and checks the puzzle before any
// pitch is worked out.
constexpr int32_t BOARD_X = 100;
constexpr int32_t BOARD_Y = 40;
constexpr int32_t WHITE = 0xFFFFFF;

// Treats the pointer as a 1 x 1 rectangle at the position sampled at the start of the frame.
bool pointer_in(int32_t x, int32_t y, int32_t w, int32_t h) {
    return rects_overlap(mouse_x, mouse_y, 1, 1, x, y, w, h) != 0;
}

// A quad of sprite over the cell whose top-left pitch corner is (X, Y) from the board origin,
// showing the sprite's pixels (u0, v0)..(u1, v1), every corner in colour.
void cell_quad(int32_t sprite, int32_t f, double X, double Y, double u0, double v0, double u1,
               double v1, int32_t colour) {
    cmd_polygon_begin(sprite, 0);
    // 98 is the board's 100 less the 2-pixel gap. With f = 60 and X = 60 the quad runs from 160 to
    // 218, 58 pixels wide. The 100 and 40 here repeat BOARD_X and BOARD_Y and must move with them.
    cmd_polygon_vertex(X + f + 98, Y + 40, u1, v0, colour);
    cmd_polygon_vertex(X + 100, Y + 40, u0, v0, colour);
    cmd_polygon_vertex(X + 100, Y + f + 38, u0, v1, colour);
    cmd_polygon_vertex(X + f + 98, Y + f + 38, u1, v1, colour);
    cmd_polygon_end();
}

// The photograph's pixels under the cell, one to one.
void photo_piece(int32_t f, double X, double Y, int32_t colour) {
    // The offset from the board origin doubles as the source pixel, so neighbouring cells join
    // into one picture. At f = 60, column 3 shows photograph columns 120 to 178.
    cell_quad(SPRITE_PHOTO, f, X, Y, X, Y, X + f - 2, Y + f - 2, colour);
}

// Columns and rows count from 1, so the border ring at 0 and grid_cols + 1 fails here and presses
// cannot change its marks.
bool cursor_on_board(const PlayScreenState& s) {
    return s.cursor_col >= 1 && s.cursor_col <= grid_cols && s.cursor_row >= 1 &&
           s.cursor_row <= grid_rows;
}

}  // namespace

int32_t play_cell_size(int32_t cols, int32_t rows) {
    int32_t f = cols > rows ? 600 / cols : 400 / rows;
    // A wide board can still be too tall for the 400 pixels: 10 x 8 first gives 600 / 10 = 60, but
    // 60 * 8 = 480, so the pitch drops to 400 / 8 = 50.
    if (f * rows > 400) f = 400 / rows;
    return f;
}

void play_marks_reset() {
    for (int32_t t = 0; t <= 6; ++t) {
        for (int32_t x = 0; x <= grid_cols + 1; ++x) {
            // Crosses the whole area, ring included; the next loop then sets the played cells back
            // to unknown. The ring lets clue_pass read all nine cells around an edge clue without
            // a special case.
            for (int32_t y = 0; y <= grid_rows + 1; ++y)
                int_at(&player_grid, x, y, t) = CELL_CROSSED;
        }
        for (int32_t x = 1; x <= grid_cols; ++x) {
            for (int32_t y = 1; y <= grid_rows; ++y) int_at(&player_grid, x, y, t) = CELL_UNKNOWN;
        }
    }
}

bool play_require_board() {
    if (grid_cols >= 1 && grid_rows >= 1) return true;
    // A missing puzzle file leaves the sizes as they were, so this test on the sizes is what
    // catches it. The log line has to be written before the fatal error ends the program.
    RtString line = "No puzzle to play in " + puzzle_file_name(puzzle_number) + "\n";
    error_log_append(line.text);
    debug_print(line);
    runtime_fatal(ERR_NO_SUCH_FILE);
    return false;
}

void play_note_board_too_large() {
    // Only logs; the caller carries on with the set-up either way. A 20 x 10 puzzle is reported
    // because of its columns alone.
    if (grid_cols <= PLAY_MAX_COLS && grid_rows <= PLAY_MAX_ROWS && tier_count <= PLAY_MAX_TIERS) {
        return;
    }
    RtString line = puzzle_file_name(puzzle_number) + ": " +
                    puzzle_size_text(grid_cols, grid_rows, tier_count) +
                    " does not fit the play screen (at most " + string_of_int(PLAY_MAX_COLS) +
                    " x " + string_of_int(PLAY_MAX_ROWS) + " cells and " +
                    string_of_int(PLAY_MAX_TIERS) + " tiers)\n";
    error_log_append(line.text);
}

void play_screen_setup(PlayScreenState* s) {
    cmd_sprite_load(concat_text_int("photos/", puzzle_number) + ".jpg", SPRITE_PHOTO);
    // Tier 0 is only a starting value: the first clue pass that meets a forced block replaces it.
    play_board_start(s, 0);
}

void play_board_start(PlayScreenState* s, int32_t first_tier) {
    // Has to come before the load, which overwrites the sizes: clearing afterwards would wipe the
    // new puzzle and could miss cells of a larger old one.
    puzzle_clear();  // with the previous puzzle's sizes
    puzzle_load(puzzle_number);
    if (!play_require_board()) return;
    play_note_board_too_large();
    current_tier = first_tier;
    // A left button still held when the board opens changes no cell, because the count only falls
    // in frames where that button is up.
    s->click_debounce = 20;
    s->toggle_state = 1;
    s->puzzle_solved = 0;
    s->photo_fade = 0.0;
    s->auto_tier_done = 0;
    s->cursor_col = 0;
    s->cursor_row = 0;
    s->unknown_total = 0;
    // Needs the loaded sizes, and play_require_board has already ruled out a division by zero.
    s->cell_size = play_cell_size(grid_cols, grid_rows);
    for (int32_t i = 0; i < 11; ++i) rising_block_spawn();
    play_marks_reset();
}

void play_map_cursor(PlayScreenState* s) {
    // With a pitch of 60, pointer x 230 gives 130 / 60 = 2, plus 1 is column 3. play_apply_fill
    // and play_apply_cross rely on this having run in the same frame.
    s->cursor_col = (mouse_x - BOARD_X) / s->cell_size + 1;
    s->cursor_row = (mouse_y - BOARD_Y) / s->cell_size + 1;
}

void cell_mark_filled(int32_t col, int32_t row, int32_t tier) {
    // Crossing every tier first and then filling one makes the cell count as crossed for clues of
    // the other tiers. The reverse order would lose the fill.
    for (int32_t t = 0; t <= 8; ++t) int_at(&player_grid, col, row, t) = CELL_CROSSED;
    int_at(&player_grid, col, row, tier) = CELL_FILLED;
}

void play_apply_fill(PlayScreenState* s) {
    if (!mouse_left_down || s->click_debounce != 0 || !cursor_on_board(*s)) return;
    // A press on a cell of another tier is ignored without any penalty, so a fill always agrees
    // with the solution.
    if (int_at(&solution_grid, s->cursor_col, s->cursor_row) != current_tier) return;
    // No debounce: a held button fills every matching cell it passes over.
    float_at(&painted_grid, s->cursor_col, s->cursor_row) = current_tier;
    // painted_grid steers the picture and player_grid the clue counts; both have to change
    // together.
    cell_mark_filled(s->cursor_col, s->cursor_row, current_tier);
}

void play_apply_cross(PlayScreenState* s) {
    if (!mouse_right_down || s->click_debounce != 0 || !cursor_on_board(*s)) return;
    // Cells that do belong to the tier refuse the cross, so a player cannot mark a needed cell as
    // empty.
    if (int_at(&solution_grid, s->cursor_col, s->cursor_row) == current_tier) return;
    int32_t& mark = int_at(&player_grid, s->cursor_col, s->cursor_row, current_tier);
    mark = mark != 0 ? CELL_UNKNOWN : CELL_CROSSED;
    // With the left button up, a right button held still flips the mark again every tenth frame.
    s->click_debounce = 10;
}

void clue_pass(PlayScreenState* s, int32_t draw_numbers) {
    const int32_t f = s->cell_size;
    // A cell next to several clues is counted once for each, so only zero has a meaning: no clue
    // has an unknown cell left around it.
    s->unknown_total = 0;
    for (int32_t m = 0; m <= 6; ++m) {
        int_at(&tier_hint_flags, m) = 0;
        for (int32_t r = 1; r <= grid_rows; ++r) {
            for (int32_t c = 1; c <= grid_cols; ++c) {
                const int32_t clue = int_at(&clue_grid, c, r, m);
                // Zero means no clue here, so cells that no clue touches do not hold up the solved
                // test.
                if (clue <= 0) continue;
                int32_t unknown = 0, filled = 0, crossed = 0;
                for (int32_t dy = -1; dy <= 1; ++dy) {
                    for (int32_t dx = -1; dx <= 1; ++dx) {
                        // The block includes the clue's own cell and reaches columns 0 and
                        // grid_cols + 1, which is why play_marks_reset crosses the ring.
                        const int32_t state = int_at(&player_grid, c + dx, r + dy, m);
                        if (state == CELL_UNKNOWN) {
                            ++unknown;
                            ++s->unknown_total;
                        } else if (state == CELL_FILLED) {
                            ++filled;
                        } else if (state == CELL_CROSSED) {
                            ++crossed;
                        }
                    }
                }
                // Every cell of the tier is found: the unknown rest can all be crossed.
                if (clue == filled && unknown > 0) int_at(&tier_hint_flags, m) = 1;
                // Every unknown cell must belong to the tier.
                if (clue == unknown + filled && unknown > 0) {
                    // A clue of 5 with 2 filled and 3 unknown cells gives 5 == 3 + 2, so all three
                    // can be filled.
                    int_at(&tier_hint_flags, m) = 1;
                    if (s->auto_tier_done == 0) {
                        s->auto_tier_done = 1;
                        // Tiers are scanned upwards, so this is the lowest tier with a forced
                        // block at that moment. It takes effect at once for the rest of this pass.
                        current_tier = m;
                    }
                }
                if (filled + crossed < 9 && int_at(&clue_grid, c, r, current_tier) > 0 &&
                    draw_numbers) {
                    game_text_draw(110 + f * (c - 1), 50 + f * (r - 1),
                                   string_of_int(int_at(&clue_grid, c, r, current_tier)), 6, 0);
                }
            }
        }
    }
}

void play_draw_tier_squares() {
    for (int32_t t = 1; t <= tier_count; ++t) {
        // Inset 2 pixels from the button's corner at (730, 70t - 30).
        cmd_rect_fill(732, 70 * t - 28, 56, 56, int_at(&tier_colours, t));
    }
}

void play_draw_tier_buttons(int32_t hit_test) {
    for (int32_t t = 1; t <= tier_count; ++t) {
        cmd_anim_frame_draw(STRIP_BUTTONS, 0, 730, 70 * t - 30);
        // The seventh tier and beyond are shown but cannot be picked.
        if (hit_test && mouse_left_down && pointer_in(730, 70 * t - 28, 56, 56) && t < 7) {
            // Not debounced, so a held button simply picks the same tier again; with hit_test 0
            // the buttons are only drawn.
            current_tier = t;
        }
    }
}

void play_draw_board(const PlayScreenState& s) {
    const int32_t f = s.cell_size;
    cmd_rect_fill(90, 30, f * grid_cols + 16, f * grid_rows + 16,
                  int_at(&tier_colours, current_tier));
    // The black shows as 2-pixel lines between and around the cells. With f = 60 and 10 columns
    // the colour spans 90 to 706, the black 98 to 700, and the last cell ends at 698.
    cmd_rect_fill(98, 38, f * grid_cols + 2, f * grid_rows + 2, 0);
    for (int32_t r = 1; r <= grid_rows; ++r) {
        for (int32_t c = 1; c <= grid_cols; ++c) {
            // Holds the tier stored by play_apply_fill, 0 when unpainted; small whole numbers are
            // exact, so comparing with == works.
            const double p = float_at(&painted_grid, c, r);
            const int32_t X = f * (c - 1), Y = f * (r - 1);
            cmd_rect_fill(BOARD_X + X, BOARD_Y + Y, f - 2, f - 2, WHITE);
            if (p == current_tier && p > 0) {
                photo_piece(f, X, Y, WHITE);
            } else if (p > 0) {
                // Painted in another tier: tinted, under a translucent cross.
                photo_piece(f, X, Y, int_at(&tier_colours, int32_t(p)));
                cmd_blend_mode_set(-0.75);
                cell_quad(SPRITE_CROSS, f, X, Y, 0, 0, 100, 100, WHITE);
                // Back to opaque, or the cells drawn after this one would come out translucent.
                cmd_blend_mode_set(-1);
            }
            // cell_mark_filled crosses a painted cell in the other tiers too; the test on p keeps
            // those from showing as the player's own crosses.
            if (int_at(&player_grid, c, r, current_tier) == CELL_CROSSED && p == 0) {
                cmd_blend_mode_set(-0.75);
                cell_quad(SPRITE_PLAYER_CROSS, f, X, Y, 0, 0, 98, 98,
                          int_at(&palette, current_tier));
                cmd_blend_mode_set(-1);
            }
        }
    }
}

void play_check_solved(PlayScreenState* s) {
    if (s->unknown_total == 0 && s->puzzle_solved == 0) {
        // Stays 1 until the next board start, so the confetti is released once.
        s->puzzle_solved = 1;
        for (int32_t i = 0; i < 51; ++i) confetti_spawn();
    }
}

void play_finish_frame(PlayScreenState* s) {
    const int32_t f = s->cell_size;
    play_check_solved(s);
    for (int32_t t = 1; t <= tier_count; ++t) {
        if (int_at(&tier_hint_flags, t) == 1) cmd_sprite_draw(SPRITE_TICK, 738, 70 * t - 20);
    }
    if (s->puzzle_solved == 1) {
        // Opaque from the hundredth solved frame on.
        if (s->photo_fade > -1) s->photo_fade = s->photo_fade - 0.01;
        cmd_blend_mode_set(s->photo_fade);
        // Covers the cells and the gaps between them, ending at the last cell's edge: 10 columns
        // of 60 give 598 pixels, from 100 to 698.
        cmd_sprite_draw_stretched(SPRITE_PHOTO, BOARD_X, BOARD_Y, f * grid_cols - 2,
                                  f * grid_rows - 2);
        cmd_blend_mode_set(-1);
    }
}

void play_screen_frame(PlayScreenState* s) {
    cmd_mouse_state(&mouse_x, &mouse_y, &mouse_left_down, &mouse_right_down);
    cmd_rect_fill(0, 0, 800, 480, WHITE);
    rising_blocks_update();
    // The toggle button only changes its own picture.
    if (mouse_left_down && pointer_in(10, 40, 56, 56) && s->click_debounce == 0) {
        s->toggle_state = 1 - s->toggle_state;
        // The count is shared with the board, so a toggle also holds off fills and crosses for a
        // while.
        s->click_debounce = 10;
    }
    // The squares lie apart from the left buttons, so drawing them first leaves the picture as
    // it is and lets every button go in one draw.
    play_draw_tier_squares();
    cmd_anim_frame_draw(STRIP_BUTTONS, 2 - s->toggle_state, 10, 40);
    cmd_anim_frame_draw(STRIP_BUTTONS, 3, 10, 110);
    // Picks the tier before the board is drawn and pressed, so both use the new tier in this
    // frame.
    play_draw_tier_buttons(1);
    play_map_cursor(s);
    play_draw_board(*s);
    // Runs after the board is drawn, so a new fill appears in the next frame, while the clue pass
    // below already counts it.
    play_apply_fill(s);
    play_apply_cross(s);
    clue_pass(s, 1);
    play_finish_frame(s);
    // Only a released left button counts the debounce down.
    if (s->click_debounce > 0 && !mouse_left_down) s->click_debounce = s->click_debounce - 1;
    confetti_update();
}

void puzzle_play() {
    PlayScreenState s{};
    play_screen_setup(&s);
    for (;;) {
        play_screen_frame(&s);
        frame_show();
    }
}
