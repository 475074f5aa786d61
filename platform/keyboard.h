// The keyboard, kept from the window system's key events so that keys that travel the event
// queue (real or synthetic) are seen the same way. Two views: key state by PC scan code (1
// Escape, 56 left Alt, 62 F4, extended keys at 128 + code, such as 156 keypad Enter and 200
// cursor up), and key state by virtual key (the layout's key meaning, 'A' for the key that types
// a, 16 for either Shift, 13 for either Enter).
#pragma once

#include <cstdint>

#include "platform/window.h"

// Fills state[256] by scan code: bit 7 set for every key that is down now. The state follows the
// key events as the message queue takes them in; focus loss releases every key.
void platform_keyboard_state(uint8_t state[256]);

// The scan code of an SDL scancode number, 0 when the key has none.
uint8_t platform_scan_code_of(int sdl_scancode);

// Binds the keyboard device to a window: true while that window exists.
bool platform_keyboard_acquire(WindowHandle window);

// A virtual key's asynchronous state: 0x8000 while down, | 1 when it went down since the
// previous query of the same key; 0 otherwise. Virtual key 0 and keys >= 256 are never down.
int32_t platform_keyboard_async_key(uint32_t virtual_key);

// Fills state[256] by virtual key: bit 7 while down; bit 0 of Caps Lock (20) and Num Lock (144)
// while the lock is on.
void platform_keyboard_vk_state(uint8_t state[256]);

// The character a scan code types with the current layout under the virtual-key state given
// (Shift, Caps Lock, Control, Num Lock as platform_keyboard_vk_state fills them): the byte 1..255,
// or 0 when the key types none. Letters follow the layout; the shifted forms of digits and
// punctuation are the US ones.
int32_t platform_keyboard_translate(uint8_t scan_code, const uint8_t vk_state[256]);
