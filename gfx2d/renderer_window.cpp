// Back to windowed mode, closing the renderer's window, and the window placement store.
#include "gfx2d/renderer_window.h"

#include "gfx2d/sprite_batch.h"
#include "gfx2d/viewport.h"
#include "platform/display_mode.h"
#include "platform/threads.h"
#include "platform/window.h"

WindowPlacementStore window_placement_store = {};

int32_t renderer_set_windowed(OpenGLVeviveve* renderer) {
    sprite_batch_flush();
    WindowHandle window = renderer->window;
    if (renderer->fullscreen) {
        platform_display_restore();
        window_placements_restore_twice();
    }
    platform_window_set_ex_style(window, 0);
    platform_window_set_style(window, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    PlatformRect work = {0, 0, 0, 0};
    platform_display_work_area(&work);
    // Window decorations belong to the window manager, so the outer size is the client size.
    // The window is centred on a rectangle of the work area's size at the screen origin.
    int32_t left = (work.right - work.left - renderer->width) / 2;
    int32_t top = (work.bottom - work.top - renderer->height) / 2;
    platform_window_set_pos(window, HWND_NOTOPMOST, left, top, renderer->width, renderer->height,
                            SWP_SHOWWINDOW);
    platform_window_show(window, SW_SHOWNORMAL);
    platform_window_raise(window);
    renderer_set_viewport(renderer, 0, 0, 0, 0);
    renderer->fullscreen = 0;
    return 1;
}

void renderer_close_window(OpenGLVeviveve* renderer) {
    sprite_batch_flush();
    // Textures can only be deleted with their context current.
    if (renderer->gl_context && platform_window_exists(renderer->window) &&
        platform_gl_current_context() != renderer->gl_context) {
        platform_gl_make_current(renderer->window, renderer->gl_context);
    }
    sprites_free_all(renderer);
    if (platform_window_exists(renderer->window)) renderer_set_windowed(renderer);
    if (renderer->gl_context && platform_gl_current_context() == renderer->gl_context) {
        platform_gl_make_current(0, nullptr);
    }
    platform_window_destroy(renderer->window);
    renderer->window = 0;
    renderer->width = 0;
    renderer->height = 0;
}

void window_placements_save() {
    WindowPlacementStore& store = window_placement_store;
    store.count = 0;
    WindowHandle windows[WINDOW_PLACEMENT_CAPACITY];
    int n = platform_window_list(windows, WINDOW_PLACEMENT_CAPACITY);
    for (int i = 0; i < n && store.count < WINDOW_PLACEMENT_CAPACITY; ++i) {
        PlatformRect rect;
        if (!platform_window_is_visible(windows[i]) || !platform_window_get_rect(windows[i], &rect)) {
            continue;
        }
        store.windows[store.count] = windows[i];
        store.rects[store.count] = rect;
        ++store.count;
    }
}

void window_placements_restore() {
    const WindowPlacementStore& store = window_placement_store;
    for (int32_t i = 0; i < store.count; ++i) {
        if (!platform_window_exists(store.windows[i])) continue;
        const PlatformRect& r = store.rects[i];
        platform_window_set_pos(store.windows[i], HWND_TOP, r.left, r.top, r.right - r.left,
                                r.bottom - r.top, 0);
    }
}

void window_placements_restore_twice() {
    window_placements_restore();
    platform_sleep_ms(500);
    window_placements_restore();
}
