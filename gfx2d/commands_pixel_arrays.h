// Moving pixels between sprites, image files and the language's int arrays. One element is one
// pixel, red in the low byte, then green, blue and alpha in the top byte; elements run row by
// row from the image's top row.
#pragma once

#include <cstdint>

#include "runtime/language_array.h"
#include "runtime/string_value.h"

// Sprite s becomes the w x h pixels of a, alpha as given (no colour key). 0 when a's element
// count is not w * h or the upload fails; an empty array (w * h = 0) ends the program with the
// bounds report (error 9). 1 on success.
int32_t cmd_sprite_from_array(RtArray* a, int32_t s, int32_t w, int32_t h);

// a becomes a one-dimensional array of sprite s's image pixels. 0, with a untouched, for a free
// sprite or when the pixels cannot be read; 1 on success.
int32_t cmd_sprite_to_array(RtArray* a, int32_t s);

// Reads the image file (through the media finder; BMP and PNG with the renderer's colour key,
// then JPEG) into a, its size into width and height. Transparent pixels of images without alpha
// take their opaque neighbours' colour. Error 3 and 0 when the name is found nowhere; 0 without
// an error when no reader takes the file or the image is empty. Does not clear the error word.
int32_t cmd_image_to_array(const RtString& name, int32_t* width, int32_t* height, RtArray* a);
