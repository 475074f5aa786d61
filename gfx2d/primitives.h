// The untextured 2D primitives: pixel, line, filled rectangle, the per-frame clear colour, and
// reading one pixel of the picture being drawn.
#pragma once

#include <cstdint>

#include "gfx2d/renderer.h"

// Colours are 0xBBGGRR. A primitive in the drawing colour key gets alpha 0 (invisible under
// normal blending); any other takes the renderer's global alpha. Texturing is off afterwards.
void renderer_draw_pixel(OpenGLVeviveve* renderer, int32_t x, int32_t y, int32_t colour);
// Both end pixels included.
void renderer_draw_line(OpenGLVeviveve* renderer, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        int32_t colour);
// Covers x .. x + w - 1 and y .. y + h - 1; a negative size runs left or up from x or y
// inclusive.
void renderer_fill_rect(OpenGLVeviveve* renderer, int32_t x, int32_t y, int32_t w, int32_t h,
                        int32_t colour);
// -1 stops clearing the colour buffer at frame start; any other colour becomes the clear colour
// and clears at once.
void renderer_set_clear_colour(OpenGLVeviveve* renderer, int32_t colour);
// The colour at drawing point (x, y) of the window (through the orientation) or of the current
// off-screen target, as 0xBBGGRR.
int32_t renderer_read_pixel(OpenGLVeviveve* renderer, int32_t x, int32_t y);
// The colour key as the framebuffer stores it, bytes red, green, blue, 0 from the top down
// (0xRRGGBB00); 0 when the key is 0. Draws the key at (4, 4) and then the old colour back, both
// with blending off (the blend switch is put back afterwards).
int32_t colour_key_displayed(OpenGLVeviveve* renderer);
