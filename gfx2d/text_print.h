// Printing text with a font slot: one textured quad per character, built into the renderer's
// text vertex buffer and drawn as a single triangle strip in the current colour and blending.
#pragma once

#include <cstdint>

#include "gfx2d/renderer.h"

// The printed width in pixels: the glyph advances (proportional) or length x cell width
// (fixed), times the slot's size factor, truncated toward zero.
int32_t font_text_width(const OpenGLVeviveve* renderer, int32_t n, const char* text,
                        int32_t proportional);

// Prints text with its top-left corner at (ceil(x), ceil(y)) and depth z. scale applies the
// slot's size factor to the glyph size and the fixed advance. Bytes select glyphs modulo the
// font's glyph count. Returns 0; an empty text leaves the vertex buffer untouched.
int32_t font_print_text(OpenGLVeviveve* renderer, int32_t n, const char* text, float x, float y,
                        float z, int32_t proportional, int32_t scale);
