// The game's globals. The arrays start as empty descriptors; game_main dimensions them.
#include "game/game_state.h"

int32_t puzzle_number = 0;
int32_t grid_cols = 0;
int32_t grid_rows = 0;
int32_t tier_count = 0;
int32_t current_tier = 0;
int32_t mouse_x = 0, mouse_y = 0;
int32_t mouse_left_down = 0, mouse_right_down = 0;

RtArray palette{};
RtArray tier_colours{};
RtArray tier_palette_index{};
RtArray tier_hint_flags{};
RtArray solution_grid{};
RtArray clue_grid{};
RtArray player_grid{};
RtArray painted_grid{};
RtArray rising_blocks{};
RtArray confetti{};

namespace {

// Gives the arrays' storage back when the process exits.
struct GameArraysRelease {
    ~GameArraysRelease() {
        array_release_int(&palette);
        array_release_int(&tier_colours);
        array_release_int(&tier_palette_index);
        array_release_int(&tier_hint_flags);
        array_release_int(&solution_grid);
        array_release_int(&clue_grid);
        array_release_int(&player_grid);
        array_release_float(&painted_grid);
        array_release_rising_block(&rising_blocks);
        array_release_confetti(&confetti);
    }
} game_arrays_release;

}  // namespace
