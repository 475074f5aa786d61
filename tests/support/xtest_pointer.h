// Moves the system pointer as the X server's own input would (XTest), from a connection of its
// own: no window event is pushed, so a reader sees only what the window system reports.
#pragma once

// False without an X display or without XTest on it; then what is missing, in words.
bool xtest_pointer_available();
const char* xtest_pointer_missing();
// Moves the pointer to screen point (x, y) and waits until the server has done so and has handed
// the motion it reports to every client's connection: as the pointer device would (XTest), or
// placed there by another client (a warp, which the server reports to windows as motion but not
// as device input).
bool xtest_pointer_move(int x, int y);
bool xtest_pointer_warp(int x, int y);
