// The engine's own BMP reader: 12- or 40-byte info headers, uncompressed rows of 1, 4, 8, 16
// (5-5-5), 24 or 32 bits per pixel, bottom-up or top-down, 8- and 4-bit run-length codes, and
// 16- and 32-bit pixels of any red, green and blue bit-field masks, from a disk file or a
// "mem://" block. The pixels start at the file header's data offset when that lies past the
// headers and the palette. A file that begins with "BM" and cannot be read (another header form
// or compression, masks that overlap or are not one run of bits, a file cut short) fails with one
// line in the error log naming it and the cause; a file of another kind fails without one.
#pragma once

#include <cstdint>

#include "gfx2d/image_buffer.h"

// Reads name into image; pixels of exactly the colour key (0xBBGGRR, -1 none) become (0, 0, 0, 0)
// and has-alpha is 0. 1 on success; 0 for a file it cannot read, with the image left empty.
uint8_t image_read_bmp(RgbaImage* image, const char* name, int32_t colour_key);
