// Display modes of the primary display, the desktop metrics and the work area. A mode change
// takes only a mode the display lists exactly; it is applied to fullscreen windows and undone
// by platform_display_restore (also at process exit).
#pragma once

#include <cstdint>

#include "platform/window.h"

struct DisplayMode {
    int32_t width;
    int32_t height;
    int32_t bits_per_pixel;
    int32_t refresh_rate;  // Hz, 0 = unknown
};

// Results of platform_display_change_mode, as the engine's mode switch reads them.
constexpr int DISP_CHANGE_SUCCESSFUL = 0;
constexpr int DISP_CHANGE_FAILED = -1;
constexpr int DISP_CHANGE_BADMODE = -2;

bool platform_display_desktop_mode(DisplayMode* mode);
int platform_display_desktop_bits();
// The part of the desktop that windows may use (without panels); the desktop without a WM.
bool platform_display_work_area(PlatformRect* rect);
int platform_display_mode_count();
bool platform_display_mode_at(int index, DisplayMode* mode);

// Selects the listed mode of exactly width x height (and bits_per_pixel when nonzero; refresh
// rate ignored). DISP_CHANGE_BADMODE when no listed mode matches, DISP_CHANGE_FAILED without a
// display. Fullscreen windows switch to the new mode at once.
int platform_display_change_mode(int width, int height, int bits_per_pixel);
// Back to the desktop mode: fullscreen windows become normal windows again.
void platform_display_restore();
bool platform_display_mode_changed();
bool platform_display_current_request(DisplayMode* mode);
