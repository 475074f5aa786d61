// The language's text and font commands over the renderer's 32 font slots and current_font.
// Before start-up (no renderer) every command does nothing and returns 0.
#pragma once

#include <cstdint>

#include "runtime/string_value.h"

// Prints with the current font, its top-left corner at (x, y), scaled by the font's factor;
// kerning nonzero spaces proportionally.
void cmd_text_print(const RtString& text, double x, double y, int32_t kerning);
// The printed width in pixels, size factor applied.
int32_t cmd_text_width(const RtString& text, int32_t kerning);

// Font n (0..31) becomes current with size factor `factor`; any other number is error 7 and
// changes nothing.
void cmd_font_select(int32_t font, double factor);
int32_t cmd_font_current();
// Clears the error word. Font numbers outside 0..31 are error 7. An empty name frees the slot
// (no error, current font unchanged). Otherwise the font becomes current at factor 1.0 and the
// image file (through the media finder) is loaded into it; a name not found or not readable is
// error 3 and leaves the built-in font (factor 4.0) in the slot.
void cmd_font_load(const RtString& name, int32_t font);
// The current font's cell size times its size factor.
void cmd_font_cell_size_float(double* width, double* height);
// The same truncated toward zero.
void cmd_font_cell_size(int32_t* width, int32_t* height);
// The highest slot without a font, -1 when all hold one.
int32_t cmd_font_free_slot();
