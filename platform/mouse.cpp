// The system mouse over SDL.
#include "platform/mouse.h"

#include <SDL.h>

void platform_mouse_state(WindowHandle window, int* x, int* y, uint32_t* buttons) {
    int gx = 0, gy = 0;
    uint32_t held = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_PumpEvents();
        uint32_t sdl_buttons = SDL_GetGlobalMouseState(&gx, &gy);
        if (sdl_buttons & SDL_BUTTON_LMASK) held |= PLATFORM_MOUSE_LEFT;
        if (sdl_buttons & SDL_BUTTON_RMASK) held |= PLATFORM_MOUSE_RIGHT;
        if (sdl_buttons & SDL_BUTTON_MMASK) held |= PLATFORM_MOUSE_MIDDLE;
    }
    SDL_Window* native = static_cast<SDL_Window*>(platform_window_native(window));
    if (native) {
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(native, &wx, &wy);
        gx -= wx;
        gy -= wy;
    } else {
        gx = gy = 0;
    }
    if (x) *x = gx;
    if (y) *y = gy;
    if (buttons) *buttons = held;
}

void platform_mouse_warp(WindowHandle window, int x, int y) {
    SDL_Window* native = static_cast<SDL_Window*>(platform_window_native(window));
    if (native) SDL_WarpMouseInWindow(native, x, y);
}

void platform_mouse_show_pointer(bool visible) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}
