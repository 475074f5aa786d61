// Window-mode steps of the renderer that need no frame machinery: back to windowed mode,
// closing the window, and the store of other windows' placements.
#pragma once

#include <cstdint>

#include "gfx2d/renderer.h"

// Restores the desktop mode when fullscreen, shows the window captioned and centred on the
// work area, selects the whole viewport. Returns 1.
int32_t renderer_set_windowed(OpenGLVeviveve* renderer);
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
