// The one event watch through which the keyboard and the mouse follow the window system's events:
// it sees each event as it arrives, real or synthetic, before any queue takes it.
#pragma once

union SDL_Event;

// Puts the watch on SDL's event layer (once; a second call changes nothing). The video start-up
// calls it as soon as the layer runs; no input event comes before that.
void platform_event_watch_install();

// Takes the window system's pending events in, so that the watch has seen every one up to now.
void platform_event_watch_take_events();

// Readings of several devices that make one reading (a frame end's keyboard and mice) take the
// events once: from hold to release only the first take reaches the window system. Hold again
// starts afresh, so a release that never came holds nothing past the next hold.
void platform_event_watch_hold();
void platform_event_watch_release();

// What the keyboard and the mouse do with every event the watch sees.
void platform_keyboard_watch_event(const SDL_Event& event);
void platform_mouse_watch_event(const SDL_Event& event);
