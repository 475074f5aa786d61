// The outside report of a new screen size.
#pragma once

#include <cstdint>

// Appends "qrx_notify_screen_size WxH", sets the desktop and screen sizes and, when the renderer
// exists, the renderer's.
void qrx_notify_screen_size(int32_t width, int32_t height);
