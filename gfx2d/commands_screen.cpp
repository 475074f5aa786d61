// Screen queries and target commands over the renderer's fields and the target operations.
#include "gfx2d/commands_screen.h"

#include "globals/engine_globals.h"
#include "gfx2d/renderer.h"
#include "gfx2d/screen_target.h"

namespace {

// Skips a null out-pointer, so a caller can ask for just one value of a pair. T(value) turns the
// int32_t into a double exactly in the floating-point forms.
template <typename T>
void store(T* out, int32_t value) {
    if (out) *out = T(value);
}

// Writes both results without a null test, so callers pass the addresses of locals; the zeros set
// first are what a missing renderer or an unusable target sprite reports.
void screen_size_of(const OpenGLVeviveve* r, int32_t* width, int32_t* height) {
    *width = 0;
    *height = 0;
    if (!r) return;
    const int32_t c = r->current_target;
    if (c >= 0 && c < SCREEN_TARGET_COUNT) {
        const int32_t s = r->targets[c].sprite;
        // A target in use never falls back to the window size: if its sprite number is outside the
        // table, the return below leaves 0 x 0.
        if (sprite_number_valid(s)) {
            *width = r->sprites[s].image_width;
            *height = r->sprites[s].image_height;
        }
        return;
    }
    // A window of 720 x 1280 with orientation 1 is reported as 1280 x 720; with orientation 0 or 2
    // it stays 720 x 1280.
    const bool turned = r->orientation == 1 || r->orientation == 3;
    *width = turned ? r->height : r->width;
    *height = turned ? r->width : r->height;
}

// The integer and floating-point forms of each query share one body.
template <typename T>
void store_pair(T* first, T* second, int32_t a, int32_t b) {
    store(first, a);
    store(second, b);
}

template <typename T>
void store_screen_size(T* width, T* height) {
    // Left unset here because screen_size_of writes both before it can return.
    int32_t w, h;
    screen_size_of(engine_renderer, &w, &h);
    store_pair(width, height, w, h);
}

template <typename T>
void store_viewport(T* x, T* y, T* w, T* h) {
    // Works on a copy, which keeps its zeros when there is no renderer.
    ViewportRecord v = {0, 0, 0, 0};
    if (engine_renderer) v = engine_renderer->viewport;
    store_pair(x, y, v.x, v.y);
    store_pair(w, h, v.w, v.h);
}

}  // namespace

void cmd_screen_size(int32_t* width, int32_t* height) { store_screen_size(width, height); }

void cmd_screen_size_float(double* width, double* height) { store_screen_size(width, height); }

int32_t cmd_orientation_get() { return engine_renderer ? engine_renderer->orientation : 0; }

void cmd_desktop_size(int32_t* width, int32_t* height) {
    // The desktop size lives in globals, not in the renderer, so no renderer test is needed.
    store_pair(width, height, desktop_width, desktop_height);
}

void cmd_desktop_size_float(double* width, double* height) {
    store_pair(width, height, desktop_width, desktop_height);
}

void cmd_viewport_get(int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
    store_viewport(x, y, w, h);
}

void cmd_viewport_get_float(double* x, double* y, double* w, double* h) {
    store_viewport(x, y, w, h);
}

int32_t cmd_screen_target_create(int32_t target, int32_t sprite, int32_t w, int32_t h) {
    return engine_renderer ? screen_target_create(engine_renderer, target, sprite, w, h) : 0;
}

void cmd_screen_target_use(int32_t target) {
    OpenGLVeviveve* r = engine_renderer;
    if (!r) return;
    // Zero is a real target number, so only negative numbers mean the window.
    if (target >= 0) {
        screen_target_use(r, target);
    } else {
        screen_target_end(r);
    }
}

int32_t cmd_screen_target_free_slot() {
    return engine_renderer ? screen_target_free_slot(engine_renderer) : 0;
}

int32_t cmd_fullscreen_get() { return engine_renderer && engine_renderer->fullscreen ? 1 : 0; }
