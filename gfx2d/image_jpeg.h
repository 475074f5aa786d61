// The JPEG reader over libjpeg: greyscale, colour and four-component files from disk.
#pragma once

#include <cstdint>

#include "gfx2d/image_buffer.h"
#include "runtime/engine_limits.h"

// The block units of one scan (JPEG_MAX_SCAN_WORK): mcus MCUs of blocks_per_mcu blocks each,
// the decoder restarting every restart_interval MCUs (0: never).
int64_t jpeg_scan_work(int64_t mcus, int64_t blocks_per_mcu, bool arithmetic,
                       int64_t restart_interval);

// What a file's markers say its scans will cost: their number and their block units together,
// each scan sized from the frame header as the decoder sizes it.
struct JpegScanPlan {
    int scans = 0;
    int64_t work = 0;
};
// Walks the markers of the whole file (entropy-coded data skipped) up to its end marker. False
// when they cannot be followed (no frame before a scan, a scan naming no component of the
// frame, a segment running past the end); the decoder then judges the file, its scans still
// counted as each one starts.
bool jpeg_scan_plan(const uint8_t* data, int64_t size, JpegScanPlan* plan);

// Reads the disk file name into image: grey as (g, g, g, 255), three components with alpha 255
// (has-alpha 0), four components copied with the fourth as alpha. No colour key. "mem://" names
// fail. 1 on success; 0 on failure, with the image unchanged.
uint8_t image_read_jpeg(RgbaImage* image, const char* name);

// Decodes the whole file into a new malloc'd buffer of width * height * components bytes, rows
// from the top, each width * components bytes long; the caller frees it. 1 on success, 0 for a
// missing file, a folder, a "mem://" name, a damaged file or an image too large to hold.
int jpeg_read_file(const char* name, int32_t* width, int32_t* height, int32_t* components,
                   uint8_t** buffer);
