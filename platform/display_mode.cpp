// Display modes of the primary display over SDL2. A change only selects a mode the display
// lists exactly; fullscreen windows show it, and restoring returns them to normal windows.
#include "platform/display_mode.h"

#include <SDL.h>

namespace {

// Answers queries about display 0 and keeps the one mode requested for fullscreen windows. A
// change searches the display's list, stores the match and then has the windows apply it; a
// restore drops the request and then takes the windows out of fullscreen. Whatever asks SDL calls
// platform_video_init first and reports failure or zero when that fails.
bool mode_requested = false;
DisplayMode requested_mode = {0, 0, 0, 0};

DisplayMode from_sdl(const SDL_DisplayMode& m) {
    return DisplayMode{m.w, m.h, int32_t(SDL_BITSPERPIXEL(m.format)), m.refresh_rate};
}

}  // namespace

bool platform_display_desktop_mode(DisplayMode* mode) {
    if (!mode || !platform_video_init()) return false;
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(0, &m) != 0) return false;
    *mode = from_sdl(m);
    return true;
}

int platform_display_desktop_bits() {
    DisplayMode m;
    return platform_display_desktop_mode(&m) ? m.bits_per_pixel : 0;
}

bool platform_display_work_area(PlatformRect* rect) {
    if (!rect || !platform_video_init()) return false;
    SDL_Rect r;
    // The full display bounds stand in when the usable ones cannot be had. Position and size then
    // become edges: x 100 with w 800 gives a right edge of 900.
    if (SDL_GetDisplayUsableBounds(0, &r) != 0 && SDL_GetDisplayBounds(0, &r) != 0) return false;
    *rect = PlatformRect{r.x, r.y, r.x + r.w, r.y + r.h};
    return true;
}

int platform_display_mode_count() {
    if (!platform_video_init()) return 0;
    int n = SDL_GetNumDisplayModes(0);
    // SDL reports an error as a negative count; as 0 it simply ends a loop over the modes.
    return n > 0 ? n : 0;
}

bool platform_display_mode_at(int index, DisplayMode* mode) {
    if (!mode || !platform_video_init()) return false;
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, index, &m) != 0) return false;
    *mode = from_sdl(m);
    return true;
}

int platform_display_change_mode(int width, int height, int bits_per_pixel) {
    if (!platform_video_init()) return DISP_CHANGE_FAILED;
    int count = platform_display_mode_count();
    DisplayMode desktop = {0, 0, 0, 0};
    platform_display_desktop_mode(&desktop);
    for (int i = 0; i < count; ++i) {
        DisplayMode m;
        if (!platform_display_mode_at(i, &m)) continue;
        if (m.width != width || m.height != height) continue;
        // The listing gives every mode at the desktop's depth; another depth has to be listed.
        if (bits_per_pixel != 0 && m.bits_per_pixel != bits_per_pixel) continue;
        // The first match in SDL's order wins, whatever its refresh rate. It is stored before the
        // windows are told, so that platform_display_current_request already gives the new mode
        // while they switch.
        requested_mode = m;
        mode_requested = true;
        platform_window_apply_display_mode();
        return DISP_CHANGE_SUCCESSFUL;
    }
    return DISP_CHANGE_BADMODE;
}

void platform_display_restore() {
    // Dropped first, so that a query made while the windows leave fullscreen finds no request.
    mode_requested = false;
    requested_mode = DisplayMode{0, 0, 0, 0};
    platform_window_leave_all_fullscreen();
}

bool platform_display_mode_changed() {
    return mode_requested;
}

bool platform_display_current_request(DisplayMode* mode) {
    if (!mode_requested) return false;
    // A null mode is allowed for a caller that only wants the yes or no.
    if (mode) *mode = requested_mode;
    return true;
}
