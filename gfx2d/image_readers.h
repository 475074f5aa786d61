// The picture readers in one table, and the one call that tries them in a loader's order until
// one reads the file.
#pragma once

#include <cstdint>

#include "gfx2d/image_buffer.h"

enum ImageReaderId : uint8_t {
    IMAGE_READER_BMP,
    IMAGE_READER_PNG,
    IMAGE_READER_JPEG,
    IMAGE_READER_COUNT
};

// One reader: 1 with a complete image, 0 for a file it cannot read. Readers of formats without
// alpha turn pixels of exactly the colour key into transparent black; the JPEG reader takes none.
struct ImageReader {
    const char* format;
    uint8_t (*read)(RgbaImage* image, const char* name, int32_t colour_key);
};

// Indexed by ImageReaderId. Not const: a test puts recording readers in to see the order.
extern ImageReader image_readers[IMAGE_READER_COUNT];

// The readers a loader tries, first to last.
struct ImageReaderOrder {
    uint8_t count;
    ImageReaderId readers[IMAGE_READER_COUNT];
};

// Sprites, backgrounds, the image-to-array command and model-set textures.
constexpr ImageReaderOrder IMAGE_READERS_PICTURE = {
    3, {IMAGE_READER_BMP, IMAGE_READER_PNG, IMAGE_READER_JPEG}};
// Font images: no JPEG.
constexpr ImageReaderOrder IMAGE_READERS_FONT = {
    2, {IMAGE_READER_BMP, IMAGE_READER_PNG, IMAGE_READER_COUNT}};

// Reads name with each reader of order in turn, handing each the colour key (-1 none), until
// one succeeds. 1 with the image read; 0 when every reader failed or name is null.
uint8_t image_read_first(RgbaImage* image, const char* name, int32_t colour_key,
                         const ImageReaderOrder& order);
