// The outside report of a new screen size.
#include "frame/screen_size.h"

#include <cstdio>

#include "globals/engine_globals.h"
#include "gfx2d/gfx2d.h"
#include "system/error_log.h"

// Records a size decided elsewhere in the log, the globals and the renderer's fields, calling no
// window or GL function; without a renderer only the globals change.
void qrx_notify_screen_size(int32_t width, int32_t height) {
    char line[64];
    snprintf(line, sizeof line, "qrx_notify_screen_size %dx%d\n", width, height);
    error_log_append(line);
    desktop_width = screen_width = width;
    desktop_height = screen_height = height;
    if (engine_renderer) {
        engine_renderer->width = width;
        engine_renderer->height = height;
    }
}
