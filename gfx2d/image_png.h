// The PNG reader over libpng: 8-bit grey, RGB and RGBA results from a disk file or a "mem://"
// block; palette images load as RGB (or RGBA with transparency), 16-bit ones are cut to 8.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx2d/image_buffer.h"

// Reads name into image. RGB pixels of exactly the colour key (0xBBGGRR, -1 none) become
// (0, 0, 0, 0); has-alpha is 0 unless the file had four channels. 1 on success; 0 for a file it
// cannot read (damaged, cut short, grey with alpha, ...), with the image unchanged.
uint8_t image_read_png(RgbaImage* image, const char* name, int32_t colour_key);

// The decoding steps, around one process-wide read state: only one PNG read is open at a time,
// and opening a new one first releases what an earlier one left.

// Opens the source, reads the header and sets up the transformations. 1 with the row size in
// bytes, the size and the channel count (1, 3 or 4) of the decoded rows; 0 on failure, with the
// state released.
int png_open_read(const char* name, int32_t* width, int32_t* height, int32_t* row_bytes,
                  int32_t* channels);
// Points rows[i] at buffer + i * row bytes and decodes the whole image into them. 1 on success,
// 0 when the library reported an error (the state stays open for png_close_read).
int png_read_rows(uint8_t* buffer, uint8_t** rows);
// Releases the library structures and closes the source.
void png_close_read();

// The callbacks handed to the library (library types kept out of this header).
// The read fails when fewer bytes than asked for are left, and at a chunk header whose length
// runs past the end of the source (logged).
struct png_struct_def;
void png_read_data_callback(png_struct_def* png, uint8_t* destination, size_t count);
void png_error_callback(png_struct_def* png, const char* message);
void png_warning_callback(png_struct_def* png, const char* message);
