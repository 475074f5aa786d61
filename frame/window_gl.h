// The renderer's window and GL context: creation, the extension entry points and the software
// driver warning. The display-mode switches are in window_modes.h.
#pragma once

#include <cstdint>

#include "gfx2d/gfx2d.h"

extern int32_t window_class_registered;
extern int32_t software_driver_warned;
// GL_RENDERER as read by the first software-driver check (empty before).
const char* gl_renderer_name_get();

// Makes the window (hidden) and its context, loads the entry points and resets the 2D state.
// 1 on success, 0 when the class cannot be registered or a window cannot be made. The
// fullscreen flag is not used: the mode switch is a separate step.
int32_t renderer_create_window(OpenGLVeviveve* renderer, void* instance, int32_t width,
                               int32_t height, int32_t colour_bits, int32_t frames_per_second,
                               int32_t multisample, int32_t fullscreen);
// 1 when name is a whole word of the window-system extension list (GL_EXTENSIONS without it).
int32_t gl_has_extension(const char* name);
// A multisample pixel format of `samples` (halved until found), 0 when none.
int32_t gl_choose_multisample_format(int32_t samples);
// The extension entry points of the window creation, with a "[FAILED]" log line for each one
// that is missing.
void gl_load_extension_entry_points();

// The texts of the software-driver warning.
extern const char* const software_driver_default_message;
