// The system mouse over SDL. Movement, wheel and buttons of the mouse device are gathered from
// the window system's mouse events by an event watch, so real and synthetic events count alike;
// exclusive use is SDL's relative mouse mode.
#include "platform/mouse.h"

#include <SDL.h>

#include "platform/event_watch.h"

namespace {

struct DeviceCounts {
    int64_t dx = 0, dy = 0;
    int64_t wheel = 0;
};

DeviceCounts counts;
uint32_t held = 0;     // buttons down, from the events
uint32_t latched = 0;  // buttons that went down since the last asynchronous query
bool acquired = false;
WindowHandle bound_window = 0;

// Where the window under the pointer stood when the pointer last moved over it. SDL keeps the
// pointer's position relative to that window, and a window that moves under a still pointer
// brings no motion, so the screen point is that position plus this origin, not the window's
// present one.
WindowHandle motion_window = 0;
int motion_origin_x = 0, motion_origin_y = 0;

// A motion the window system reported (SDL has taken its position in already; a synthetic one
// carries only its movement).
void note_motion_origin(const SDL_MouseMotionEvent& e) {
    SDL_Window* focus = SDL_GetMouseFocus();
    if (!focus || SDL_GetWindowID(focus) != e.windowID) return;
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    if (x != e.x || y != e.y) return;
    motion_window = e.windowID;
    SDL_GetWindowPosition(focus, &motion_origin_x, &motion_origin_y);
}

uint32_t bit_of(uint8_t sdl_button) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT: return PLATFORM_MOUSE_LEFT;
        case SDL_BUTTON_RIGHT: return PLATFORM_MOUSE_RIGHT;
        case SDL_BUTTON_MIDDLE: return PLATFORM_MOUSE_MIDDLE;
        default: return 0;
    }
}

uint8_t sdl_button_of(uint32_t bit) {
    switch (bit) {
        case PLATFORM_MOUSE_LEFT: return SDL_BUTTON_LEFT;
        case PLATFORM_MOUSE_RIGHT: return SDL_BUTTON_RIGHT;
        case PLATFORM_MOUSE_MIDDLE: return SDL_BUTTON_MIDDLE;
        default: return 0;
    }
}

SDL_Window* native(WindowHandle window) {
    return static_cast<SDL_Window*>(platform_window_native(window));
}

int32_t clamp32(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : int32_t(v));
}

bool push(SDL_Event* e) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    return SDL_PushEvent(e) == 1;
}

// The pointer in screen coordinates and SDL's buttons after the events taken so far, with the
// video layer up. While one of our windows has the mouse focus, its own pointer position is
// current: every motion over it arrives as a window event. The global query serves otherwise; on X11 SDL refreshes it only
// after raw input events, and a pointer placed by another client (a warp) makes none, so over
// our windows it would go stale until the next click.
uint32_t pointer_taken(int* x, int* y) {
    SDL_Window* focus = SDL_GetMouseFocus();
    if (!focus) return SDL_GetGlobalMouseState(x, y);
    const uint32_t buttons = SDL_GetMouseState(x, y);
    int wx = motion_origin_x, wy = motion_origin_y;
    if (SDL_GetWindowID(focus) != motion_window) SDL_GetWindowPosition(focus, &wx, &wy);
    *x += wx;
    *y += wy;
    return buttons;
}

// The same after taking the pending events in.
uint32_t pointer_on_screen(int* x, int* y) {
    platform_event_watch_take_events();
    return pointer_taken(x, y);
}

}  // namespace

void platform_mouse_watch_event(const SDL_Event& event) {
    switch (event.type) {
        case SDL_MOUSEMOTION:
            counts.dx += event.motion.xrel;
            counts.dy += event.motion.yrel;
            note_motion_origin(event.motion);
            break;
        case SDL_MOUSEBUTTONDOWN: {
            uint32_t bit = bit_of(event.button.button);
            held |= bit;
            latched |= bit;
            break;
        }
        case SDL_MOUSEBUTTONUP:
            held &= ~bit_of(event.button.button);
            break;
        case SDL_MOUSEWHEEL: {
            int64_t steps = event.wheel.y;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
            counts.wheel += steps * 120;
            break;
        }
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) held = 0;
            break;
        default:
            break;
    }
}

bool platform_mouse_cursor_screen(int* x, int* y) {
    int gx = 0, gy = 0;
    bool ok = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    if (ok) pointer_on_screen(&gx, &gy);
    if (x) *x = gx;
    if (y) *y = gy;
    return ok;
}

void platform_mouse_warp_screen(int x, int y) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_WarpMouseGlobal(x, y);
}

void platform_mouse_screen_to_client(WindowHandle window, int* x, int* y) {
    SDL_Window* w = native(window);
    if (!w) return;
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(w, &wx, &wy);
    *x -= wx;
    *y -= wy;
}

void platform_mouse_client_to_screen(WindowHandle window, int* x, int* y) {
    SDL_Window* w = native(window);
    if (!w) return;
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(w, &wx, &wy);
    *x += wx;
    *y += wy;
}

void platform_mouse_state(WindowHandle window, int* x, int* y, uint32_t* buttons) {
    int gx = 0, gy = 0;
    uint32_t down = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        uint32_t sdl_buttons = pointer_on_screen(&gx, &gy);
        if (sdl_buttons & SDL_BUTTON_LMASK) down |= PLATFORM_MOUSE_LEFT;
        if (sdl_buttons & SDL_BUTTON_RMASK) down |= PLATFORM_MOUSE_RIGHT;
        if (sdl_buttons & SDL_BUTTON_MMASK) down |= PLATFORM_MOUSE_MIDDLE;
    }
    if (native(window)) {
        platform_mouse_screen_to_client(window, &gx, &gy);
    } else {
        gx = gy = 0;
    }
    if (x) *x = gx;
    if (y) *y = gy;
    if (buttons) *buttons = down | held;
}

void platform_mouse_warp(WindowHandle window, int x, int y) {
    SDL_Window* w = native(window);
    if (w) SDL_WarpMouseInWindow(w, x, y);
}

void platform_mouse_show_pointer(bool visible) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

uint32_t platform_mouse_async_buttons() {
    uint32_t down = 0;
    platform_mouse_state(0, nullptr, nullptr, &down);
    down |= latched;
    latched = 0;
    return down;
}

bool platform_mouse_acquire(WindowHandle window, bool exclusive) {
    platform_event_watch_take_events();
    acquired = false;
    if (!native(window)) return false;
    if (SDL_SetRelativeMouseMode(exclusive ? SDL_TRUE : SDL_FALSE) != 0) return false;
    counts = DeviceCounts();
    bound_window = window;
    acquired = true;
    return true;
}

void platform_mouse_unacquire() {
    if (!acquired) return;
    acquired = false;
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetRelativeMouseMode()) {
        SDL_SetRelativeMouseMode(SDL_FALSE);
    }
}

bool platform_mouse_device_read(PlatformMouseReading* out) {
    platform_event_watch_take_events();
    if (!acquired || !native(bound_window)) return false;
    out->dx = clamp32(counts.dx);
    out->dy = clamp32(counts.dy);
    out->wheel = clamp32(counts.wheel);
    out->buttons = held;
    counts = DeviceCounts();
    pointer_taken(&out->screen_x, &out->screen_y);
    return true;
}

bool platform_mouse_push_motion(WindowHandle window, int dx, int dy) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    return push(&e);
}

bool platform_mouse_push_button(WindowHandle window, uint32_t button, bool down) {
    uint8_t b = sdl_button_of(button);
    if (!b) return false;
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = window;
    e.button.button = b;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    return push(&e);
}

bool platform_mouse_push_wheel(WindowHandle window, int steps) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = window;
    e.wheel.y = steps;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return push(&e);
}
