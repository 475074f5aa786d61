// Sprites from images and files, and a sprite's pixels read back out of its texture.
#pragma once

#include <cstdint>

#include "gfx2d/image_buffer.h"
#include "gfx2d/renderer.h"

// The largest image side a sprite holds: GL_MAX_TEXTURE_SIZE, and never more than the 16-bit
// record fields can describe (16384). Larger images keep their top-left part of that size.
int32_t sprite_max_side();

// Makes the whole image (up to sprite_max_side on each side) the content of sprite n. Font
// sprites (0xFFE0 and up) get nearest filtering and no mip-mapped copy; program sprites get the
// mip-mapped copy and, with normal_map, normal-map pixels. An off-screen target drawing into n
// keeps drawing into the new texture. 1 on success; 0 with sprite n deleted for an empty image
// or a failed upload. A number outside the table is error 7 and changes nothing.
uint8_t sprite_set_image(OpenGLVeviveve* renderer, int32_t n, const RgbaImage* image,
                         uint8_t normal_map);

// Reads the (already resolved) file name with the BMP, then the PNG, then the JPEG reader into
// sprite n. colour_key (0xBBGGRR, -1 none) marks transparent pixels of images without alpha,
// whose colours are then filled from their opaque neighbours. 1 on success; 0 with sprite n
// deleted otherwise. A number outside the table is error 7 and changes nothing.
uint8_t sprite_load_file(OpenGLVeviveve* renderer, int32_t n, const char* name,
                         int32_t colour_key, uint8_t normal_map);

// Sprite n's image pixels into image, top row first. 0 for a free number (image unchanged) or
// when memory cannot be had; 1 otherwise. Ends a current off-screen target. Reads through a
// framebuffer, or straight from the texture when no framebuffer can be made.
uint8_t sprite_read_pixels(OpenGLVeviveve* renderer, int32_t n, RgbaImage* image);
