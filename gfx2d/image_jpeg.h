// The JPEG reader over libjpeg: greyscale, colour and four-component files from disk.
#pragma once

#include <cstdint>

#include "gfx2d/image_buffer.h"
#include "runtime/engine_limits.h"

// Reads the disk file name into image: grey as (g, g, g, 255), three components with alpha 255
// (has-alpha 0), four components copied with the fourth as alpha. No colour key. "mem://" names
// fail. 1 on success; 0 on failure, with the image unchanged.
uint8_t image_read_jpeg(RgbaImage* image, const char* name);

// Decodes the whole file into a new malloc'd buffer of width * height * components bytes, rows
// from the top, each width * components bytes long; the caller frees it. 1 on success, 0 for a
// missing file, a folder, a "mem://" name, a damaged file or an image too large to hold.
int jpeg_read_file(const char* name, int32_t* width, int32_t* height, int32_t* components,
                   uint8_t** buffer);
