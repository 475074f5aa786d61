// Line input: the user edits a line of text in place on the game screen, printed with the
// current font and a blinking underscore cursor, in a frame loop of its own until Enter.
// Background slot 3 holds the picture under the text meanwhile and is freed afterwards.
#pragma once

#include <cstdint>

#include "runtime/string_value.h"

// Frames without typing between two flips of the cursor, less one: it changes every 21 frames.
constexpr int32_t LINE_INPUT_BLINK_FRAMES = 20;
constexpr int32_t LINE_INPUT_BACKGROUND_SLOT = 3;

// Edits text at (x, y) until a line feed or carriage return is typed: backspace removes the
// last byte, every other typed byte is appended. Kerning nonzero prints proportionally. Returns
// at once, text unchanged, before start-up (no renderer).
void text_input_line(RtString* text, int32_t x, int32_t y, int32_t kerning);

// An initially empty line read as an int (leading digits; 0 for none) or as a double.
void text_input_int(int32_t* value, int32_t x, int32_t y, int32_t kerning);
void text_input_float(double* value, int32_t x, int32_t y, int32_t kerning);
