// Showing a window's back buffer: the driver's buffer swap, or on Mesa's software rasteriser
// under GLX a copy of the whole back buffer into the window, which shows the same picture. The
// swap there also asks the X server for the window's size, a round trip every frame, so that
// the frame after it follows a resize; the copy leaves that out while nothing can have resized
// the window since the last swap.
#pragma once

// Shows the back buffer of SDL window `sdl_window`, whose context is current on it.
void platform_gl_present(void* sdl_window);

// The next present is a swap: the current context changed or went away.
void platform_gl_present_forget();

// Whether the last present was the copy.
bool platform_gl_present_copied();
