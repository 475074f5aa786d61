// Screen orientation and the 2D viewport: the mapping between upright drawing coordinates and
// window pixels, and the orthographic projection that makes one drawing unit one pixel.
#pragma once

#include <cstdint>

#include "gfx2d/renderer.h"

// Window point to drawing point.
void renderer_orient_point(const OpenGLVeviveve* renderer, int32_t x, int32_t y, int32_t* out_x,
                           int32_t* out_y);
// Drawing point to window point.
void renderer_unorient_point(const OpenGLVeviveve* renderer, int32_t x, int32_t y,
                             int32_t* out_x, int32_t* out_y);
void renderer_orient_vector(const OpenGLVeviveve* renderer, int32_t dx, int32_t dy,
                            int32_t* out_dx, int32_t* out_dy);
// Drawing rectangle to a window corner and signed window extents.
void renderer_orient_rect(const OpenGLVeviveve* renderer, int32_t x, int32_t y, int32_t w,
                          int32_t h, int32_t* out_x, int32_t* out_y, int32_t* out_w,
                          int32_t* out_h);
// Maps the drawing rectangle to the GL viewport of the window (through the screen orientation)
// or of the current target, and loads the projection matrix with the matching turn (the identity
// on a target), leaving it the current matrix for the caller's projection to multiply onto.
void renderer_load_oriented_viewport(OpenGLVeviveve* renderer, int32_t x, int32_t y, int32_t w,
                                     int32_t h);
// w or h <= 0 selects the whole drawing area (or the current target).
void renderer_set_viewport(OpenGLVeviveve* renderer, int32_t x, int32_t y, int32_t w, int32_t h);
// A copy in one static record, overwritten by each call.
const ViewportRecord* renderer_get_viewport(const OpenGLVeviveve* renderer);
void renderer_set_screen_size(OpenGLVeviveve* renderer, int32_t width, int32_t height);
void renderer_mult_ortho(float left, float right, float bottom, float top, float near_plane,
                         float far_plane);
