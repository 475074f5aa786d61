// Saving pictures to image files: a sprite's pixels or the whole screen, in the format the
// name's extension chooses (PNG, JPEG, else BMP).
#pragma once

#include <cstdint>

#include "gfx2d/renderer.h"

// Writes sprite n's image. 0 for a free sprite (no file made) or a file that cannot be written.
uint8_t sprite_save_file(OpenGLVeviveve* renderer, int32_t n, const char* name);

// Writes the whole drawing area, upright, through a scratch sprite that is freed again. 0 when
// no sprite number is free or the file cannot be written.
uint8_t screen_save_file(OpenGLVeviveve* renderer, const char* name);
