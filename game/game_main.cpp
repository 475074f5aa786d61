// The game's main program: from engine start-up to the play screen.
#include "game/game_main.h"

#include "frame/window_modes.h"
#include "game/decorations.h"
#include "game/game_palette.h"
#include "game/game_state.h"
#include "game/play_screen.h"
#include "gfx2d/gfx2d.h"
#include "input_audio/input_audio.h"
#include "system/file_commands.h"

void game_start_hook() {}

void game_shutdown_hook() {}

int32_t game_unused_stub() { return 0; }

void game_tables_dimension() {
    array_dim_int(&tier_palette_index, 10);
    array_dim_int(&tier_colours, 10);
    array_dim_int(&palette, 40);
    for (int32_t i = 1; i <= GAME_PALETTE_COUNT; ++i)
        int_at(&palette, i) = game_palette_colours[i - 1];
}

void game_grids_dimension() {
    array_dim_int(&solution_grid, 30, 20);
    array_dim_float(&painted_grid, 20, 20);
    array_dim_int(&clue_grid, 30, 20, 20);
    array_dim_int(&player_grid, 30, 20, 20);
    array_dim_int(&tier_hint_flags, 10);
}

void game_setup() {
    game_start_hook();
    // Engine start-up made the executable's folder current; the game's files lie in Media.
    // Without it the game goes on where it is, its images missing.
    RtString media = "Media";
    current_folder_set(&media);
    game_tables_dimension();
    cmd_mouse_pointer_show(1);
    game_grids_dimension();
    screen_mode_set(800, 480, 0);
    cmd_anim_load("ticker.png", STRIP_CONFETTI, 12, 12);
    cmd_anim_load("blocks.PNG", STRIP_BLOCKS, 32, 32);
    cmd_anim_load("colours.PNG", STRIP_EDITOR, 32, 32);
    cmd_anim_load("font.png", STRIP_FONT, 18, 22);
    cmd_anim_load("tab.png", STRIP_BUTTONS, 60, 60);
    cmd_sprite_load("photos/2.jpg", SPRITE_PHOTO);
    cmd_sprite_load("cross.png", SPRITE_CROSS);
    cmd_sprite_load("cross2.png", SPRITE_PLAYER_CROSS);
    cmd_sprite_load("tick.png", SPRITE_TICK);
    cmd_sprite_load("block.png", SPRITE_BLOCK);
    puzzle_number = 1;
}

void game_main() {
    game_setup();
    puzzle_play();
}
