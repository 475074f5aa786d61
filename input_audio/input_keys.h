// The key state of the input object: whether a key, named by its scan code (0..255), is down
// now, and the character a scan code types.
#pragma once

#include <cstdint>

#include "input_audio/input_system.h"

// Key queries since the last poll; the frame end and the idle wait reset it before their poll.
extern int32_t key_query_count;

// The key test, without polling: with the keyboard device bit 7 of key_state; without it the
// asynchronous state of the key's virtual key (a key pressed since the previous test of that
// key counts too). 0 without an input object.
int32_t input_key_down(const InputSystem* input, uint8_t code);

// Counts the query (a fresh poll on the 129th since the last one) and tests key code & 255.
int32_t cmd_key_state(uint32_t code);

// The character a scan code types with the current layout and shift state: 8 for Backspace, 10
// for both Enter keys, 0 for modifier and lock keys and for control characters; bytes above 127
// come out negative.
int32_t input_scan_code_to_char(uint32_t code);
