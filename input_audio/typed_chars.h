// The typed-character queue of the input object: the message pump pushes every WM_CHAR, programs
// take the characters oldest first.
#pragma once

#include <cstdint>

#include "input_audio/input_system.h"
#include "runtime/string_value.h"

constexpr int32_t TYPED_CHAR_MAX = 16;

// Queues the low byte of c in the input object's queue: 0 ignored, 13 stored as 10, control
// codes other than 8, 9 and 10 dropped, at most 16 kept. Returns the byte stored or c.
int32_t char_queue_push(int32_t c);

// The oldest byte as a signed 8-bit value (13 as 10); 0 when the queue is empty.
int32_t char_queue_pop(InputSystem* input);

// Removes the oldest byte: 1 when it was nonzero, else 0.
uint8_t char_queue_consume(InputSystem* input);

// The oldest typed character as a one-character text; empty when none is waiting.
RtString cmd_typed_key();
