// The mouse of the input object. With the pointer shown the position is absolute (the system
// pointer in window client pixels); with it hidden the engine holds the position and moves it by
// the device's steps. Each read reports the movement since the last commit; a commit makes the
// position the new reference and clears the wheel count. Positions handed to programs are turned
// for the renderer's screen orientation and kept inside the screen.
#pragma once

#include <cstdint>

#include "input_audio/input_system.h"

// The record mouse reads use; null when the list is empty (only after shutdown).
MouseRecord* input_current_mouse_record(InputSystem* input);

// Always 1: one mouse.
int32_t input_mouse_count();
// Selects the one record for any index; the list is made one record long if it were shorter.
void input_select_mouse(InputSystem* input, int32_t index);

// One raw read: x and y come in holding the position to move from and go out holding the new
// one, wheel goes out as -1, 0 or 1. Returns the button bits (1 left, 2 right, 4 middle).
uint32_t input_read_mouse_device(InputSystem* input, int32_t* x, int32_t* y, int32_t* wheel);

// Reads the current record's mouse; with commit the position becomes the reference and the
// record's wheel count is cleared (the state still reports it).
void input_read_mouse(InputSystem* input, MouseState* out, uint8_t commit);

// Reads every record with commit, then once more without: 1 while a button is down.
uint8_t input_any_mouse_button(InputSystem* input);

// The pointer steps of cmd_mouse_pointer_show on one object: the mouse device shared (show) or
// exclusive (hide); showing a hidden pointer puts it at the record's reference point.
void input_apply_pointer(InputSystem* input, bool show);

// Commands (engine_input, and engine_renderer for the orientation and screen size).
int32_t cmd_mouse_count();
void cmd_mouse_select(int32_t n);
// Read without commit: 0 dx, 1 dy (turned with the screen), 2 wheel, 3 left, 4 right,
// 5 middle; any other value 0.
int32_t cmd_mouse_value(int32_t which);
// The program's per-frame read: committed, turned by the screen orientation and kept inside
// the screen (bounds included); the clamped point goes back into the record.
void cmd_mouse_state(int32_t* x, int32_t* y, int32_t* left, int32_t* right);
void cmd_mouse_state_float(double* x, double* y, double* left, double* right);
void cmd_mouse_pointer_show(double show);
// Places the mouse at a screen point (the system pointer is not moved).
void cmd_mouse_position_set(int32_t x, int32_t y);
