// 2D material placed in a 3D scene: sprites as camera-facing billboards and text labels at 3D
// points, either printed flat at the point's projected position or built as glyph quads that
// face the camera. Called inside 3D mode, after camera and projection are set.
#pragma once

#include <cstdint>

#include "gfx2d/renderer.h"

// Points the renderer at the 3D engine's projection and view matrices (16 floats each,
// column-major), which the labels read; the matrices must outlive their use. Null pointers
// unlink them, and unlinked matrices read as the identity.
void renderer_link_3d_matrices(OpenGLVeviveve* renderer, const float* projection,
                               const float* view);

// Draws sprite s standing on (x, y, z), facing the camera of the current modelview matrix: half
// its pixel size per unit of scale wide and high. Leaves the normal on the view axis and the
// sprite's texture clamped to its edges. Returns 0.
int32_t renderer_draw_billboard(OpenGLVeviveve* renderer, int32_t s, float x, float y, float z,
                                float scale);

// A text label of font n at (x, y, z), centred on the point and standing on it. Size 0 prints it
// flat on the screen at the point's projected position and depth (nothing when the projection's
// w is 0); any other size builds glyph quads of cell width x size units in the scene, with
// proportional spacing when kerning is set. Face culling and lighting are off meanwhile and
// switched on again afterwards when they were on.
void font_print_3d(OpenGLVeviveve* renderer, int32_t n, const char* text, float x, float y,
                   float z, float size, int32_t kerning);
