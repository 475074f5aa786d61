// The system mouse: pointer position relative to one of our windows, buttons, pointer visibility.
#pragma once

#include <cstdint>

#include "platform/window.h"

constexpr uint32_t PLATFORM_MOUSE_LEFT = 1;
constexpr uint32_t PLATFORM_MOUSE_RIGHT = 2;
constexpr uint32_t PLATFORM_MOUSE_MIDDLE = 4;

// Pointer position in the window's client coordinates and the buttons held (PLATFORM_MOUSE_*).
// The position is (0, 0) when the window does not exist; the buttons are read regardless.
void platform_mouse_state(WindowHandle window, int* x, int* y, uint32_t* buttons);

// Moves the pointer to a point of the window's client area.
void platform_mouse_warp(WindowHandle window, int x, int y);

// Shows or hides the system pointer over our windows.
void platform_mouse_show_pointer(bool visible);
