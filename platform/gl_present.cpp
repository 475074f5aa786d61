// Buffer swaps over SDL2, and the full-window copy that stands in for them on Mesa's software
// rasteriser under GLX. There a swap puts the back buffer into the window through the X server
// and keeps the back buffer as it was, exactly as the copy does; it also marks the window's size
// as unknown, so that the next frame's first draw asks the server for it. The copy serves while
// the driver's size is still the window's: after a swap, this side asks for the size once too,
// and a swap comes again when the window may have changed, which a configure event, a new size
// on SDL's side or an event the window system's queue holds unread would show.
#include "platform/gl_present.h"

#include <GL/glx.h>
#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/gl_context.h"

namespace {

using CopySubBuffer = void (*)(Display*, GLXDrawable, int, int, int, int);

// The last swap: its window and context, the window's size on SDL's side and on the server
// right after it, and where the copy goes.
struct SwapRecord {
    SDL_Window* window = nullptr;
    Uint32 window_id = 0;
    SDL_GLContext context = nullptr;
    int sdl_width = 0;
    int sdl_height = 0;
    unsigned width = 0;
    unsigned height = 0;
    Display* display = nullptr;
    Window xwindow = 0;
};

SwapRecord last_swap;
SDL_GLContext checked_context = nullptr;  // the context the copy was judged for
bool copy_serves = false;                 // ... and whether it shows what its swap shows
CopySubBuffer copy_sub_buffer = nullptr;
bool window_configured = false;  // some window's size or place changed since the last swap
bool last_copied = false;

int watch_configure(void*, SDL_Event* event) {
    if (event->type == SDL_SYSWMEVENT && event->syswm.msg &&
        event->syswm.msg->subsystem == SDL_SYSWM_X11 &&
        event->syswm.msg->msg.x11.event.type == ConfigureNotify) {
        window_configured = true;
    }
    return 1;
}

// True when the current context runs on Mesa's software rasteriser through GLX with a single-
// sampled double buffer, and its screen offers the copy. The driver draws its own overlay
// (GALLIUM_HUD) only into a swap, so a user who asked for it gets swaps.
bool copy_shows_swap(SDL_GLContext context, Display* display) {
    if (glXGetCurrentContext() != static_cast<GLXContext>(context)) return false;  // EGL
    const GLubyte* renderer = glGetString(GL_RENDERER);
    if (!platform_gl_is_software_renderer(reinterpret_cast<const char*>(renderer))) return false;
    GLint double_buffer = 0, samples = 0;
    glGetIntegerv(GL_DOUBLEBUFFER, &double_buffer);
    glGetIntegerv(GL_SAMPLES, &samples);
    if (!double_buffer || samples > 0) return false;
    const char* hud = SDL_getenv("GALLIUM_HUD");
    if (hud && *hud) return false;
    const char* glx = glXQueryExtensionsString(display, DefaultScreen(display));
    if (!platform_gl_extension_listed(glx, "GLX_MESA_copy_sub_buffer")) return false;
    copy_sub_buffer = reinterpret_cast<CopySubBuffer>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
    return copy_sub_buffer != nullptr;
}

void swap_and_record(SDL_Window* window, SDL_GLContext context) {
    SDL_GL_SwapWindow(window);
    last_swap = SwapRecord{};
    window_configured = false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    if (context != checked_context) {
        checked_context = context;
        copy_serves = copy_shows_swap(context, info.info.x11.display);
    }
    if (!copy_serves) return;
    // Every X event reaches the watch (put on again, as a restart of SDL's events drops it); the
    // message pump drops these events as it drops all others it does not translate.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    SDL_DelEventWatch(watch_configure, nullptr);
    SDL_AddEventWatch(watch_configure, nullptr);
    // The driver's next draw asks the server for the size just as this; a change in between
    // comes before its answer, as an event that waits in the queue until a pump takes it.
    Window root = 0;
    int x = 0, y = 0;
    unsigned border = 0, depth = 0;
    if (!XGetGeometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &last_swap.width,
                      &last_swap.height, &border, &depth)) {
        return;
    }
    last_swap.window = window;
    last_swap.window_id = SDL_GetWindowID(window);
    last_swap.context = context;
    SDL_GL_GetDrawableSize(window, &last_swap.sdl_width, &last_swap.sdl_height);
    last_swap.display = info.info.x11.display;
    last_swap.xwindow = info.info.x11.window;
}

}  // namespace

void platform_gl_present(void* sdl_window) {
    SDL_Window* window = static_cast<SDL_Window*>(sdl_window);
    SDL_GLContext context = SDL_GL_GetCurrentContext();
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    const bool unchanged = last_swap.window == window && !window_configured &&
                           last_swap.window_id == SDL_GetWindowID(window) &&
                           last_swap.context == context && SDL_GL_GetCurrentWindow() == window &&
                           last_swap.sdl_width == width && last_swap.sdl_height == height &&
                           XEventsQueued(last_swap.display, QueuedAlready) == 0;
    last_copied = unchanged;
    if (!unchanged) {
        swap_and_record(window, context);
        return;
    }
    copy_sub_buffer(last_swap.display, last_swap.xwindow, 0, 0, int(last_swap.width),
                    int(last_swap.height));
}

void platform_gl_present_forget() {
    last_swap = SwapRecord{};
    checked_context = nullptr;
}

bool platform_gl_present_copied() { return last_copied; }
