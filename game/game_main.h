// The game's main program and its shutdown hook.
#pragma once

// Never returns: the game's loops run until the program ends through program_end.
void game_main();

// Run last by channel_close_all during engine shutdown; the game has nothing to release there.
void game_shutdown_hook();
