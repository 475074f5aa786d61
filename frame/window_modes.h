// The renderer window's display modes and the steps between them: windowed, fullscreen, the
// hidden desktop-mode window, the run-time mode command, closing the window, and the store of
// other windows' placements.
#pragma once

#include <cstdint>

#include "gfx2d/gfx2d.h"

// Restores the desktop mode when fullscreen, shows the window captioned and centred on the
// work area, selects the whole viewport. Returns 1.
int32_t renderer_set_windowed(OpenGLVeviveve* renderer);
// 1 in fullscreen; 0 when no mode could be set (then windowed, desktop mode restored) or the
// new window could not be made (display mode restored).
int32_t renderer_set_fullscreen(OpenGLVeviveve* renderer);
int32_t renderer_set_mode(OpenGLVeviveve* renderer, int32_t width, int32_t height,
                          int32_t colour_bits, int32_t fullscreen);
// A hidden, caption-less window in the desktop mode.
int32_t renderer_leave_fullscreen(OpenGLVeviveve* renderer);
// The run-time screen change command.
void screen_mode_set(int32_t width, int32_t height, int32_t fullscreen);

// Frees every sprite and background texture (while the context is current), goes back to
// windowed mode, releases the context from the window and destroys the window. The context
// itself is kept.
void renderer_close_window(OpenGLVeviveve* renderer);

constexpr int32_t WINDOW_PLACEMENT_CAPACITY = 256;
struct WindowPlacementStore {
    int32_t count;
    WindowHandle windows[WINDOW_PLACEMENT_CAPACITY];
    PlatformRect rects[WINDOW_PLACEMENT_CAPACITY];
};
extern WindowPlacementStore window_placement_store;
void window_placements_save();
void window_placements_restore();
void window_placements_restore_twice();
