// A play screen that plays puzzle 1 by itself: tier by tier it fills the cells of every tier
// that the clue pass flags, with their neighbours, until the puzzle is solved. No screen of the
// game enters it.
#pragma once

#include "game/play_screen.h"

// Never returns.
void puzzle_play_auto_solve();

// The parts of its loop: set-up, and one frame without its final frame_show.
void auto_solve_setup(PlayScreenState* s);
void auto_solve_frame(PlayScreenState* s);
