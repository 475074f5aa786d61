// The puzzle editor: paint the solution tier by tier over the stretched photograph, set clues
// with right presses, pick tier colours, resize the grid, load, save and clear puzzle files,
// and leave for the play screen. No screen of the game enters it.
#pragma once

#include <cstdint>

struct EditorState {
    int32_t tool_slot;      // toolbar slot last chosen among 0..7
    int32_t edit_debounce;  // frames before the next toolbar command
    int32_t slot_col;       // pointer position in 32-pixel slots
    int32_t slot_row;
};

// Never returns (slot 17 enters the play screen, which does not return either).
void puzzle_edit();

// The parts of its loop: set-up, and one frame without its final frame_show and debounce step;
// a frame reads the mouse into the game's mouse globals, then applies them.
void editor_setup(EditorState* e);
void editor_frame(EditorState* e);
void editor_frame_apply(EditorState* e);
// The frame's end: frame_show, then the debounce step (it counts down to 0).
void editor_frame_end(EditorState* e);
void editor_debounce_step(EditorState* e);
