// The keyboard's and the mouse's event watch over SDL.
#include "platform/event_watch.h"

#include <SDL.h>

namespace {

// Passes SDL events to the keyboard and mouse watchers and limits pumping during a hold: the first
// take pumps, later ones return at once until a release or a new hold.
bool held = false;
bool taken_while_held = false;

int on_event(void*, SDL_Event* event) {
    platform_keyboard_watch_event(*event);
    platform_mouse_watch_event(*event);
    return 1;
}

}  // namespace

void platform_event_watch_install() {
    SDL_DelEventWatch(on_event, nullptr);  // never twice
    SDL_AddEventWatch(on_event, nullptr);
}

void platform_event_watch_take_events() {
    if (held && taken_while_held) return;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_PumpEvents();
    // Outside a hold this stores false, so the next take pumps again.
    taken_while_held = held;
}

void platform_event_watch_hold() {
    held = true;
    taken_while_held = false;
}

void platform_event_watch_release() { held = false; }
