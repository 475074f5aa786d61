// Turning an RgbaImage into a GL texture with power-of-two sides (at least 16), the image in its
// lower-left corner, and the hand-filtered mip-mapped copy that 3D drawing can select.
#pragma once

#include <cstdint>

#include "gfx2d/image_buffer.h"

// The texture side for an image side of n pixels: the smallest power of two >= n and >= 16.
// Computed in 64 bits, so any int32 side gets an answer.
int64_t texture_side_for(int64_t n);

// The texels an upload of a w x h picture stores, as it stores them: each side cut to
// GL_MAX_TEXTURE_SIZE and rounded as texture_side_for rounds it; with mipmapped, also the
// mip-mapped copy (square levels from the shorter side down to 1 x 1).
int64_t texture_texels_for(int64_t w, int64_t h, bool mipmapped);

// Uploads the rectangle (x, y, w, h) of image (rows from the top) into *texture: w = 0 means up
// to the right edge, h = 0 up to the bottom edge; w and h are cut to GL_MAX_TEXTURE_SIZE. A
// nonzero *texture is reused under the same name, else a new name is stored there. With
// mipmap_texture, a new mip-mapped copy is always made and its name stored. normal_map turns
// the pixels into a normal map first; nearest selects nearest filtering (else linear).
// 1 on success; 0 for an empty rectangle or when memory cannot be had (names untouched).
uint8_t image_upload_texture(const RgbaImage* image, int32_t x, int32_t y, int32_t w, int32_t h,
                             uint32_t* texture, uint32_t* mipmap_texture, uint8_t normal_map,
                             uint8_t nearest);

// The upload of the rectangle (0, 0, w, h) that uses the image up: its rows move into the
// staging buffer from the last one up, and the image gives back each stretch as it goes, so the
// picture and the staging buffer never both exist whole. The texture is the one
// image_upload_texture makes; the image is left empty, also on failure.
uint8_t image_upload_texture_taking(RgbaImage* image, int32_t w, int32_t h, uint32_t* texture,
                                    uint32_t* mipmap_texture, uint8_t normal_map,
                                    uint8_t nearest);

// Reads mip level `level` of texture `name` as it is stored: rows bottom first, padding
// included. False (image left as it was) for a level that does not exist or when memory cannot
// be had. Leaves the texture bound.
bool texture_read_level(uint32_t name, int32_t level, RgbaImage* image);
