// The renderer window's display modes: windowed (captioned, centred on the work area),
// fullscreen (a display-mode change and a topmost popup on a new window that keeps the GL
// context), the hidden desktop-mode window, the run-time mode command, closing the window, and
// the store of other windows' placements that the way back from fullscreen restores.
#include "frame/window_modes.h"

#include "frame/frame_loop.h"
#include "frame/window_gl.h"
#include "globals/engine_globals.h"
#include "gfx2d/gfx2d.h"
#include "input_audio/input_audio.h"
#include "platform/display_mode.h"
#include "platform/message_box.h"
#include "platform/threads.h"
#include "platform/window.h"
#include "system/error_log.h"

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
    renderer_window_free_textures(renderer);
    if (platform_window_exists(renderer->window)) renderer_set_windowed(renderer);
    renderer_window_destroy(renderer);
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

int32_t renderer_set_fullscreen(OpenGLVeviveve* renderer) {
    sprite_batch_flush();
    int32_t bits = 0;
    if (renderer->colour_bits != 0 && renderer->colour_bits != platform_display_desktop_bits()) {
        bits = renderer->colour_bits;
    }
    if (platform_display_change_mode(renderer->width, renderer->height, bits) !=
            DISP_CHANGE_SUCCESSFUL &&
        platform_display_change_mode(renderer->width, renderer->height, 0) !=
            DISP_CHANGE_SUCCESSFUL) {
        platform_message_beep(MB_ICONWARNING);
        error_log_append("No Fullscreen Mode available\n");
        renderer_set_windowed(renderer);
        return 0;
    }
    WindowHandle old_window = renderer->window;
    char title[512];
    platform_window_get_title(old_window, title, sizeof title);
    // The new window keeps the frame period as it was: a rate read back from it would truncate
    // (60 frames per second would become 59).
    const double period = renderer->frame_period;
    int32_t rate = period > 0.0 ? int32_t(1000.0 / period) : 5;
    if (!renderer_create_window(renderer, renderer->instance, renderer->width, renderer->height,
                                renderer->colour_bits, rate, renderer->multisample_request, 0)) {
        // Nothing is left in the new mode: back to the desktop and the old window.
        platform_display_restore();
        if (!renderer->window) renderer->window = old_window;
        if (platform_window_exists(renderer->window) && renderer->gl_context) {
            platform_gl_make_current(renderer->window, renderer->gl_context);
        }
        renderer_set_windowed(renderer);
        return 0;
    }
    renderer->frame_period = period;
    WindowHandle window = renderer->window;
    platform_window_set_title(window, title);
    platform_window_destroy(old_window);
    // The old handle must not stay the main window once it is gone.
    if (main_window == old_window) main_window = window;
    renderer_set_viewport(renderer, 0, 0, 0, 0);
    platform_window_set_style(window, WS_POPUP | WS_MAXIMIZE);
    platform_window_show(window, SW_RESTORE);
    platform_window_raise(window);
    platform_window_set_pos(window, HWND_TOPMOST, 0, 0, renderer->width, renderer->height, 0);
    platform_window_set_fullscreen(window, true);
    renderer->fullscreen = 1;
    return 1;
}

int32_t renderer_set_mode(OpenGLVeviveve* renderer, int32_t width, int32_t height,
                          int32_t colour_bits, int32_t fullscreen) {
    if (width != 0) renderer->width = width;
    if (height != 0) renderer->height = height;
    if (colour_bits != 0) renderer->colour_bits = colour_bits;
    renderer_set_windowed(renderer);
    if (fullscreen) return renderer_set_fullscreen(renderer);
    return renderer_set_windowed(renderer);
}

int32_t renderer_leave_fullscreen(OpenGLVeviveve* renderer) {
    if (renderer->fullscreen) platform_display_restore();
    platform_window_set_ex_style(renderer->window, 0);
    platform_window_set_style(renderer->window, WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    platform_window_show(renderer->window, SW_HIDE);
    renderer->fullscreen = 0;
    renderer_pump_messages(renderer, nullptr);
    return 1;
}

void screen_mode_set(int32_t width, int32_t height, int32_t fullscreen) {
    screen_fullscreen = fullscreen;
    screen_height = height;
    screen_width = width;
    OpenGLVeviveve* renderer = engine_renderer;
    if (!renderer) return;
    renderer_set_mode(renderer, width, height, 0, fullscreen);
    if (input_instance) {
        input_instance->window = renderer->window;
        cmd_mouse_pointer_show(input_instance->pointer_visible ? 1.0 : 0.0);
    }
    main_window = renderer->window;
    if (sound_device_instance) sound_device_set_window(sound_device_instance, renderer->window);
    for (int i = 0; i < 5; ++i) frame_show();
}
