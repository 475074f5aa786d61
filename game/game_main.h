// The game's main program and its hooks.
#pragma once

#include <cstdint>

// Never returns: sets up the game and enters the play screen, whose loop runs until the
// program ends through program_end.
void game_main();

// game_main up to the play screen: the media folder current, the arrays dimensioned, the
// palette filled, the pointer shown, the 800 x 480 screen and the images loaded, puzzle 1.
void game_setup();

// game_setup's array steps: the tier tables and the palette (entries 1..35 filled, the rest 0),
// then the grids, every element 0.
void game_tables_dimension();
void game_grids_dimension();

// Run first by game_main; the game has nothing to prepare there.
void game_start_hook();

// Run last by channel_close_all during engine shutdown; the game has nothing to release there.
void game_shutdown_hook();

// A routine of the game that nothing calls; returns 0.
int32_t game_unused_stub();
