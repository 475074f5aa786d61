// The system mouse: the pointer (position, visibility, placement) and the mouse as a device
// that reports movement, wheel steps and buttons since its last read, which can be held for
// exclusive use (the pointer hidden and confined, movement unbounded by the screen).
#pragma once

#include <cstdint>

#include "platform/window.h"

constexpr uint32_t PLATFORM_MOUSE_LEFT = 1;
constexpr uint32_t PLATFORM_MOUSE_RIGHT = 2;
constexpr uint32_t PLATFORM_MOUSE_MIDDLE = 4;

// Pointer position on the screen; false (and 0, 0) without a display.
bool platform_mouse_cursor_screen(int* x, int* y);
// Places the pointer at a screen point.
void platform_mouse_warp_screen(int x, int y);
// Screen point to the window's client coordinates and back; unchanged for no window.
void platform_mouse_screen_to_client(WindowHandle window, int* x, int* y);
void platform_mouse_client_to_screen(WindowHandle window, int* x, int* y);

// Pointer position in the window's client coordinates and the buttons held (PLATFORM_MOUSE_*).
// The position is (0, 0) when the window does not exist; the buttons are read regardless.
void platform_mouse_state(WindowHandle window, int* x, int* y, uint32_t* buttons);

// Moves the pointer to a point of the window's client area.
void platform_mouse_warp(WindowHandle window, int x, int y);

// Shows or hides the system pointer over our windows.
void platform_mouse_show_pointer(bool visible);

// The buttons (PLATFORM_MOUSE_*) that are down or went down since the previous call.
uint32_t platform_mouse_async_buttons();

// The mouse device. Acquiring binds it to a window (false when the window does not exist) and
// starts counting afresh; exclusive use hides and confines the pointer and reports raw movement.
bool platform_mouse_acquire(WindowHandle window, bool exclusive);
void platform_mouse_unacquire();

struct PlatformMouseReading {
    int32_t dx, dy;    // movement since the previous read, in pixels
    int32_t wheel;     // wheel movement since the previous read, 120 per step, forward positive
    uint32_t buttons;  // PLATFORM_MOUSE_* held now
    int32_t screen_x, screen_y;  // the pointer on the screen, as platform_mouse_cursor_screen
};

// One device read: false while the device is not acquired or its window has gone. The pointer
// comes from the same events as the movement, so a reader needs no second query for it.
bool platform_mouse_device_read(PlatformMouseReading* out);

// Synthetic mouse events for tests: they travel the same path as real ones.
bool platform_mouse_push_motion(WindowHandle window, int dx, int dy);
bool platform_mouse_push_button(WindowHandle window, uint32_t button, bool down);
bool platform_mouse_push_wheel(WindowHandle window, int steps);
