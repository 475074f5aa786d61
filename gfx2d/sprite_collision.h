// Pixel-precise sprite collision: rectangles first, then the alpha channels of the sprites'
// textures, read back from GL once per sprite and kept as masks in the renderer.
#pragma once

#include <cstdint>

#include "gfx2d/renderer.h"

// Builds sprite s's alpha mask (one byte per texel of its texture, rows bottom-up) when it has
// none. The mask stays null when memory cannot be had. The binding is left on s's texture.
void sprite_alpha_mask(OpenGLVeviveve* renderer, int32_t s);

// True when some pixel of [left, right) x [top, bottom) is solid (alpha not 0) in both sprites,
// s1 drawn with its top-left corner at (x1, y1) and s2 at (x2, y2). Pixels outside a sprite's
// texture are never solid.
bool alpha_mask_overlap(OpenGLVeviveve* renderer, int32_t s1, int32_t x1, int32_t y1, int32_t s2,
                        int32_t x2, int32_t y2, int32_t left, int32_t top, int32_t right,
                        int32_t bottom);

// 1 when the two whole sprites touch with solid pixels, else 0. Rectangles meeting only along
// an edge do not collide.
uint8_t sprite_collide(OpenGLVeviveve* renderer, int32_t s1, int32_t s2, int32_t x1, int32_t y1,
                       int32_t x2, int32_t y2);

// The same for frame f1 of s1 at (x1, y1) and frame f2 of s2 at (x2, y2); a sprite without a
// frame size takes part with its whole image.
uint8_t anim_frame_collide(OpenGLVeviveve* renderer, int32_t s1, int32_t f1, int32_t x1,
                           int32_t y1, int32_t s2, int32_t f2, int32_t x2, int32_t y2);
