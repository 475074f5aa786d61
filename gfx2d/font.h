// Bitmap fonts: the renderer's 32 font slots, each a 256-entry glyph table, a size factor and
// the texture of sprite 0xFFE0 + n; the built-in outlined font and fonts loaded from images.
// A font image is a grid of glyph cells, 16 to a row; character c sits in column c % 16 and row
// c / 16. Images narrower than tall hold 16 rows (256 glyphs), others 8 rows (128 glyphs).
#pragma once

#include <cstdint>

#include "gfx2d/image_buffer.h"
#include "gfx2d/renderer.h"

// The three things that share font number n, as held in the renderer.
struct FontSlot {
    FontGlyph* glyphs;    // 256 entries
    float* size_factor;   // 1.0 for a loaded font, 4.0 for the built-in one
    int32_t sprite;       // SPRITE_FONT_BASE + n
};
// Slot n (0..31; not checked).
FontSlot font_slot(OpenGLVeviveve* renderer, int32_t n);

// The glyph grid of a font image of w x h pixels.
struct FontGrid {
    int32_t cell_width;    // w / 16
    int32_t cell_height;   // h / 16 or h / 8
    int32_t rows;          // 16 or 8
    int32_t glyph_count;   // 256 or 128
};
FontGrid font_grid(int32_t width, int32_t height);

// The built-in glyph bits: 96 words for characters 32..127; bit r * 5 + c is the pixel in column
// c (0..4) of row r (0..5) of a 5 x 6 glyph.
extern const uint32_t font_builtin_bits[96];

// Fills image with the built-in font: 128 x 64, 8 x 8 cells, white glyphs with a one-pixel
// outline of (8, 8, 8) on transparent black; characters 0..31 empty. False only when memory
// cannot be had (image left empty).
bool font_builtin_image(RgbaImage* image);

// Slot n becomes the built-in font (fixed 8-pixel advances, size factor 4.0, nearest filtering).
void font_install_builtin(OpenGLVeviveve* renderer, int32_t n);

// Loads an already resolved name (disk path or "mem://" block; BMP, then PNG) into slot n with
// the renderer's font colour key and measures the glyphs for proportional printing. The size
// factor becomes 1.0 even when the load fails; a failed load leaves slot n free.
bool font_load_image(OpenGLVeviveve* renderer, int32_t n, const char* name);

// The cell size of slot n in pixels, before the size factor.
void font_cell_size(const OpenGLVeviveve* renderer, int32_t n, int32_t* cell_width,
                    int32_t* cell_height);

// The highest slot whose font image is narrower than 16 pixels (empty), or -1.
int32_t font_free_slot(const OpenGLVeviveve* renderer);
