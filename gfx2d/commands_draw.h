// The language's drawing commands: the frame background and clear colour, pixels, lines,
// rectangles, pixel reads, the polygon batch and the screen save. Before start-up (no renderer)
// every command does nothing and returns 0.
#pragma once

#include <cstdint>

#include "gfx2d/renderer.h"
#include "runtime/string_value.h"

// Removes the frame background (slot 0), then sets the clear colour (0xBBGGRR; -1 stops
// clearing).
void cmd_clear_colour_set(int32_t colour);
// The picture drawn so far becomes the frame background.
void cmd_background_grab();
// Clears the error word; the image file (through the media finder) becomes the frame background
// and is drawn at once. Not found or not readable: error 3, no background and a black clear.
void cmd_background_load(const RtString& name);

void cmd_line_draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour);
void cmd_pixel_draw(int32_t x, int32_t y, int32_t colour);
// A colour equal to the colour key fills with alpha 0.
void cmd_rect_fill(int32_t x, int32_t y, int32_t w, int32_t h, int32_t colour);
// The colour (0xBBGGRR) at drawing point (x, y).
int32_t cmd_pixel_read(int32_t x, int32_t y);

// The polygon batch: sprite -1 untextured; mode 0 fan, 1 triangles, 2 strip. u and v are pixels
// of the sprite's image.
void cmd_polygon_begin(int32_t sprite, int32_t mode);
void cmd_polygon_vertex(double x, double y, double u, double v, int32_t colour);
void cmd_polygon_next_strip();
void cmd_polygon_end();

// Clears the error word; writes the whole drawing area. 0 and error 3 when it cannot be written.
int32_t cmd_screen_save(const RtString& name);

void cmd_2d_no_effect();

// Draws the tiles of background slot k laid out as background_draw lays them, but mixed in
// with the current blend mode and colour (white at the global alpha) instead of opaque. An
// empty slot draws nothing. Texturing is off afterwards.
void background_draw_blended(OpenGLVeviveve* renderer, int32_t k);
