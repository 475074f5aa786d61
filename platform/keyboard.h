// The keyboard as key state, numbered by PC scan code (1 Escape, 56 left Alt, 62 F4, extended
// keys at 128 + code, such as 156 keypad Enter and 200 cursor up).
#pragma once

#include <cstdint>

// Fills state[256]: bit 7 set for every key that is down now. The state follows the window
// system's key events as the message queue takes them in; focus loss releases every key.
void platform_keyboard_state(uint8_t state[256]);

// The scan code of an SDL scancode number, 0 when the key has none.
uint8_t platform_scan_code_of(int sdl_scancode);
