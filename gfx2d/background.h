// Background pictures: images of screen size or larger kept in the renderer's 8 background slots
// as grids of square texture tiles, screen grabs into a slot, and a rectangle of the current
// picture grabbed into a sprite. Slot 0 is the frame background that every frame start draws.
#pragma once

#include <cstdint>

#include "gfx2d/renderer.h"

// Loads an already resolved image name (disk path or "mem://" block; BMP, PNG, then JPEG, no
// colour key) into slot k as tiles of min(GL_MAX_TEXTURE_SIZE, 512) pixels. A picture needing
// more than 8 tiles a way keeps its top-left 8 x 8 tiles. 1 on success; 0 when no reader
// accepts the file or the image is empty (slot untouched), or when a tile upload fails (the
// tiles made so far stay).
int32_t background_load_file(OpenGLVeviveve* renderer, int32_t k, const char* name);

// Copies the window's current picture (the current read buffer) into slot k. Tiles of the right
// size are reused; tiles beyond the new grid keep their textures but fall outside its counts.
void background_grab_screen(OpenGLVeviveve* renderer, int32_t k);

// Draws slot k opaque at the top left of the drawing area (nearest filtering); blending is off
// afterwards. An empty slot changes no GL state.
void background_draw(OpenGLVeviveve* renderer, int32_t k);
// The tiles of slot k, unscaled from the top left, under whatever blend state is set.
void background_draw_tiles(OpenGLVeviveve* renderer, int32_t k);

// Deletes slot k's tile textures and empties it; a negative k does nothing.
void background_clear(OpenGLVeviveve* renderer, int32_t k);

// Copies the rectangle (x, y, w, h) of the current picture, in drawing coordinates, into sprite
// s, upright in every orientation. Without framebuffer alpha the pixels in the displayed colour
// key become transparent (none while the key is -1). A size of 0 or less deletes the sprite; sizes beyond the largest
// sprite side are cut to it. Returns 1; a number outside the table is error 7 and changes
// nothing.
int32_t sprite_from_screen_rect(OpenGLVeviveve* renderer, int32_t s, int32_t x, int32_t y,
                                int32_t w, int32_t h);

// The framebuffer alpha-bit count that decides how sprite grabs read the picture: queried from
// GL on the first grab and kept. A value of -1 asks GL again on the next grab (a new context);
// other values stand in for the framebuffer's.
void screen_grab_set_alpha_bits(int32_t bits);
