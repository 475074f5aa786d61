// A window with a current GL context for the benchmarks that upload textures, and the CPU time a
// call takes (every thread of the process, the driver's included).
#pragma once

#include <ctime>

#include "gfx2d/gfx2d.h"
#include "platform/gl_context.h"
#include "platform/window.h"

inline intptr_t bench_window_proc(WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
    return platform_window_default_proc(w, m, wp, lp);
}

// A 640 x 480 window with its context current, or null (platform_last_error says why).
inline OpenGLVeviveve* bench_open_renderer(const char* title) {
    if (!platform_video_init()) return nullptr;
    if (!platform_window_register_class(title, bench_window_proc)) return nullptr;
    auto* r = new OpenGLVeviveve();
    r->window = platform_window_create(title, title, WS_CAPTION, 0, 0, 640, 480, 0);
    if (!r->window) return nullptr;
    r->pixel_format = platform_window_pixel_format(r->window);
    r->width = 640;
    r->height = 480;
    r->gl_context = platform_gl_create_context(r->window);
    if (!r->gl_context || !platform_gl_make_current(r->window, r->gl_context)) return nullptr;
    return r;
}

// Processor seconds the process has used, user and system (page faults included), over all its
// threads: what other work on a shared machine disturbs least.
inline double bench_cpu_seconds() { return double(std::clock()) / CLOCKS_PER_SEC; }
