// The language's screen queries and off-screen target commands: drawing-area size, orientation,
// desktop size, viewport, targets and the fullscreen flag. Before start-up (no renderer) every
// command does nothing and reports 0. Out-pointers may be null.
#pragma once

#include <cstdint>

// With a current off-screen target its sprite's image size; otherwise the window size, width
// and height exchanged for orientations 1 and 3.
void cmd_screen_size(int32_t* width, int32_t* height);
void cmd_screen_size_float(double* width, double* height);
int32_t cmd_orientation_get();
void cmd_desktop_size(int32_t* width, int32_t* height);
void cmd_desktop_size_float(double* width, double* height);
// The viewport as the program set it (drawing coordinates).
void cmd_viewport_get(int32_t* x, int32_t* y, int32_t* w, int32_t* h);
void cmd_viewport_get_float(double* x, double* y, double* w, double* h);

// Target n (0..31) draws into sprite s of w x h pixels: 1, or 0 when it cannot be made.
int32_t cmd_screen_target_create(int32_t target, int32_t sprite, int32_t w, int32_t h);
// n >= 0 selects target n for drawing; a negative n sends drawing to the window again.
void cmd_screen_target_use(int32_t target);
// The highest free target number, -1 when all are in use.
int32_t cmd_screen_target_free_slot();
// 1 in fullscreen mode, else 0.
int32_t cmd_fullscreen_get();
