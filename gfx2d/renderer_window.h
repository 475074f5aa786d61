// The renderer's window as the renderer object itself takes it down: its textures freed while
// the context is current, then the window destroyed. The display-mode switches, and the
// closing step that goes back to windowed mode first, are the frame layer's (window_modes.h).
#pragma once

#include "gfx2d/renderer.h"

// Frees every sprite and background texture, making the renderer's context current on its
// window first when it is not.
void renderer_window_free_textures(OpenGLVeviveve* renderer);
// Releases the context from the window and destroys the window (handle, width and height 0).
// The context itself is kept.
void renderer_window_destroy(OpenGLVeviveve* renderer);
