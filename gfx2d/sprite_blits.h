// Sprite blits: a sprite's whole image or one frame of an animation sprite, drawn at its own
// size, stretched to a rectangle, or rotated and zoomed about its centre, with the current blend
// mode, global alpha and alpha test.
#pragma once

#include <cstdint>

#include "gfx2d/renderer.h"

// Positions and sizes are pixels of the 2D coordinate system, angles degrees (positive turns
// counter-clockwise on the screen). A sprite number outside the table is error 7 and draws
// nothing; a free sprite draws nothing; the frame draws need a nonzero frame size.
void renderer_draw_sprite(OpenGLVeviveve* renderer, int32_t sprite, int32_t x, int32_t y);
// Negative sizes mirror the picture.
void renderer_draw_sprite_stretched(OpenGLVeviveve* renderer, int32_t sprite, int32_t x,
                                    int32_t y, int32_t w, int32_t h);
// Turns about the centre of the unzoomed sprite placed at (x, y).
void renderer_draw_sprite_rotated(OpenGLVeviveve* renderer, int32_t sprite, int32_t x,
                                  int32_t y, float angle, float zoom);
// Frames are frame-size cells laid out left to right, top to bottom over the image.
void renderer_draw_anim_frame(OpenGLVeviveve* renderer, int32_t sprite, int32_t frame,
                              int32_t x, int32_t y);
void renderer_draw_anim_frame_rotated(OpenGLVeviveve* renderer, int32_t sprite, int32_t frame,
                                      int32_t x, int32_t y, float angle, float zoom);
// Reaches 0.1 pixel past w and h, so that the frame's last row and column are covered.
void renderer_draw_anim_frame_stretched(OpenGLVeviveve* renderer, int32_t sprite, int32_t frame,
                                        int32_t x, int32_t y, int32_t w, int32_t h);

// The texture rectangle of frame n: left, right, bottom and top texture coordinates.
struct FrameCoords {
    float u_left, u_right, v_bottom, v_top;
    float du;  // frame width over texture width
};
FrameCoords sprite_frame_coords(const SpriteRecord& s, int32_t frame);
