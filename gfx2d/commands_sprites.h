// The language's sprite commands: loading images into sprite numbers, drawing whole sprites and
// animation frames, sizes, collisions, grabs, saves and the sprite-related render switches.
// Thin wrappers over the one renderer (engine_renderer); before start-up (no renderer) every
// command does nothing and returns 0.
//
// Sprite numbers outside the table (below 0 or above 0xFFFF) are error 7 and change nothing.
#pragma once

#include <cstdint>

#include "runtime/string_value.h"

// Clears the error word and deletes sprite s, then loads the file (through the media finder)
// with the renderer's colour key. An empty name leaves the sprite deleted without an error; a
// name not found or not readable is error 3.
void cmd_sprite_load(const RtString& name, int32_t s);
// The same, the image taken as a height map and uploaded as a normal map; an empty name is
// error 3 too.
void cmd_sprite_load_normal_map(const RtString& name, int32_t s);
// cmd_sprite_load, then the animation frame size when the sprite holds an image.
void cmd_anim_load(const RtString& name, int32_t s, int32_t frame_width, int32_t frame_height);
// Stores the frame size only for a sprite that holds an image.
void cmd_anim_frame_size_set(int32_t s, int32_t frame_width, int32_t frame_height);

void cmd_sprite_draw(int32_t s, int32_t x, int32_t y);
void cmd_sprite_draw_stretched(int32_t s, int32_t x, int32_t y, int32_t w, int32_t h);
void cmd_sprite_draw_rotated(int32_t s, int32_t x, int32_t y, double angle);
void cmd_sprite_draw_rotozoom(int32_t s, int32_t x, int32_t y, double angle, double zoom);
// Stretched to trunc(zoom x image size), grown or shrunk about the sprite's centre.
void cmd_sprite_draw_zoomed(int32_t s, int32_t x, int32_t y, double zoom_x, double zoom_y);
void cmd_anim_frame_draw(int32_t s, int32_t frame, int32_t x, int32_t y);
void cmd_anim_frame_draw_rotated(int32_t s, int32_t frame, int32_t x, int32_t y, double angle,
                                 double zoom);
void cmd_anim_frame_draw_stretched(int32_t s, int32_t frame, int32_t x, int32_t y, int32_t w,
                                   int32_t h);

// Pixel-precise overlap tests: 1 when solid pixels touch, else 0.
int32_t cmd_sprite_collide(int32_t s1, int32_t x1, int32_t y1, int32_t s2, int32_t x2,
                           int32_t y2);
int32_t cmd_anim_frame_collide(int32_t s1, int32_t f1, int32_t x1, int32_t y1, int32_t s2,
                               int32_t f2, int32_t x2, int32_t y2);

// The image size; (0, 0) for a free sprite. Out-pointers may be null.
void cmd_sprite_size(int32_t s, int32_t* width, int32_t* height);
// The sprite number truncated toward zero, the sizes as doubles.
void cmd_sprite_size_float(double s, double* width, double* height);
// The GL texture name of the sprite, 0 when none.
int32_t cmd_sprite_texture(int32_t s);
// The highest free program sprite number, -1 when all are used.
int32_t cmd_sprite_free_number();
// The rectangle of the picture drawn so far into sprite s; returns 1.
int32_t cmd_sprite_grab(int32_t s, int32_t x, int32_t y, int32_t w, int32_t h);
// Clears the error word; writes sprite s in the format the name's extension chooses. 0 and
// error 3 when it cannot be written.
int32_t cmd_sprite_save(const RtString& name, int32_t s);

// Every sprite image out to the texture swap file (flag 0) or back from it (any other flag,
// the file deleted afterwards). 1 when that succeeded, else 0.
int32_t cmd_textures_swap(int32_t flag);

// Linear (nonzero) or nearest (0) filtering for later sprite drawing.
void cmd_smoothing_set(int32_t flag);
// Alpha test: pixels of alpha at or below the threshold are not drawn; 1.0 or more switches it
// off.
void cmd_alpha_test_set(double threshold);
// The colour (0xBBGGRR) becomes the drawing, sprite-loading and font colour key.
void cmd_colour_key_set(int32_t colour);
