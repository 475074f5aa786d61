// The keyboard's and the mouse's event watch over SDL.
#include "platform/event_watch.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>

bool platform_event_watch_quiet_takes = true;

namespace {

bool held = false;
bool taken_while_held = false;
Display* connection = nullptr;  // the X server's, once a window has shown it
int quiet_takes = 0;            // takes in a row that found the connection quiet

int on_event(void*, SDL_Event* event) {
    platform_keyboard_watch_event(*event);
    platform_mouse_watch_event(*event);
    return 1;
}

// True when a pump would read no event from the window system: Xlib holds none that an earlier
// reply brought along, and none waits on the connection. What else a pump does (requests left in
// Xlib's buffer, focus changes that wait for their moment, the screen saver, signals) waits for
// the next full take, a few takes later at most. Xlib's own flush would read the connection as a
// pump does, which is the cost this look saves.
bool connection_quiet() {
    if (!platform_event_watch_quiet_takes || !connection) return false;
    if (quiet_takes >= PLATFORM_QUIET_TAKES_MAX) return false;
    if (XEventsQueued(connection, QueuedAlready) > 0) return false;
    pollfd p{ConnectionNumber(connection), POLLIN, 0};
    return poll(&p, 1, 0) == 0;
}

}  // namespace

void platform_event_watch_install() {
    SDL_DelEventWatch(on_event, nullptr);  // never twice
    SDL_AddEventWatch(on_event, nullptr);
}

void platform_event_watch_note_window(SDL_Window* window) {
    if (connection || !window) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        connection = info.info.x11.display;
    }
}

void platform_event_watch_take_events() {
    if (held && taken_while_held) return;
    taken_while_held = held;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    if (connection_quiet()) {
        ++quiet_takes;
        return;
    }
    quiet_takes = 0;
    SDL_PumpEvents();
}

void platform_event_watch_hold() {
    held = true;
    taken_while_held = false;
}

void platform_event_watch_release() { held = false; }
