// Saving pictures: PNG through libpng, JPEG through libjpeg and the engine's own 24-bit BMP,
// chosen by the name's extension. "mem://" names are never written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx2d/image_buffer.h"

// A name longer than 4 characters ending in ".png" (any case) is written as PNG, one ending in
// ".jpg" as JPEG (the image's pixels are left with red and blue exchanged), anything else as a
// 24-bit bottom-up BMP in which every pixel that is not fully opaque takes the colour 0x8000ff.
// 1 when the file was written, 0 when it could not be created or the library failed.
uint8_t image_write_file(const char* name, RgbaImage* image);

// width x height pixels of 4 bytes (R, G, B, A), rows from the top, as an 8-bit RGBA PNG.
int png_write_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height);

// width x height pixels of 4 bytes (blue, green, red, unused), rows from the top, as an RGB JPEG
// of quality 80, baseline.
int jpeg_write_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height);

// The PNG writer's output callbacks (library types kept out of this header).
struct png_struct_def;
void png_write_data_callback(png_struct_def* png, uint8_t* data, size_t count);
void png_flush_callback(png_struct_def* png);
