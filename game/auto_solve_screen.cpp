// The self-solving screen: the play screen's board, clue pass and ending, driven by the hint
// flags instead of the mouse.
#include "game/auto_solve_screen.h"

#include "frame/frame_loop.h"
#include "game/decorations.h"
#include "game/game_state.h"
#include "game/puzzle_file.h"
#include "gfx2d/gfx2d.h"

void auto_solve_setup(PlayScreenState* s) {
    puzzle_number = 1;
    play_board_start(s, 1);
}

void auto_solve_frame(PlayScreenState* s) {
    cmd_rect_fill(0, 0, 800, 480, 0xFFFFFF);
    play_draw_tier_squares();
    play_draw_tier_buttons(0);
    play_draw_board(*s);
    clue_pass(s, 1);
    play_finish_frame(s);
    confetti_update();
    if (int_at(&tier_hint_flags, current_tier) == 0) {
        current_tier = current_tier + 1;
        if (current_tier > tier_count) current_tier = 1;
    }
    if (int_at(&tier_hint_flags, current_tier) == 1) {
        // Each of the tier's cells with its whole block, neighbours of other tiers included.
        for (int32_t r = 1; r <= grid_rows; ++r) {
            for (int32_t c = 1; c <= grid_cols; ++c) {
                if (int_at(&solution_grid, c, r) != current_tier) continue;
                for (int32_t dy = -1; dy <= 1; ++dy) {
                    for (int32_t dx = -1; dx <= 1; ++dx) {
                        cell_mark_filled(c + dx, r + dy, current_tier);
                        // The border column right of a 19-column board lies past the painted
                        // grid's 20 columns; the border is never drawn, so it is not painted.
                        if (c + dx < painted_grid.d0) {
                            float_at(&painted_grid, c + dx, r + dy) = current_tier;
                        }
                    }
                }
            }
        }
    }
}

void puzzle_play_auto_solve() {
    PlayScreenState s{};
    auto_solve_setup(&s);
    for (;;) {
        auto_solve_frame(&s);
        frame_show();
    }
}
