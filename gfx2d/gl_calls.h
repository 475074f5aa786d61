// Plain GL calls for code outside the renderers (the frame, tests), which includes no GL header.
// Each needs a current context.
#pragma once

#include <cstdint>

void gl_clear_buffers(bool colour, bool depth);
void gl_clear_colour_set(float red, float green, float blue, float alpha);
int32_t gl_max_texture_size();
// Reads a rectangle of the current read buffer as RGBA bytes, rows from the bottom (GL order).
void gl_read_pixels_rgba(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out);
void gl_finish();
// The current GL viewport: x, y, width, height.
void gl_viewport_get(int32_t out[4]);
// GL_NO_ERROR (0) or the first pending error.
uint32_t gl_error();
