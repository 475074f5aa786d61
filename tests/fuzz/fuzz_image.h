// What every image reader promises about a picture it hands back, checked in the fuzz targets.
#pragma once

#include <cstring>

#include "gfx2d/gfx2d_images.h"
#include "tests/fuzz/fuzz_input.h"

// A read that succeeded holds a whole picture within the readers' limits, every byte readable.
inline void fuzz_check_image(const RgbaImage& image, uint8_t result) {
    if (!result) return;
    FUZZ_CHECK(image.width >= 1 && image.height >= 1);
    FUZZ_CHECK(image.width <= IMAGE_READ_MAX_SIDE && image.height <= IMAGE_READ_MAX_SIDE);
    const int64_t bytes = int64_t(image.width) * image.height * 4;
    FUZZ_CHECK(bytes <= IMAGE_READ_BUDGET && bytes <= image.capacity && image.pixels);
    fuzz_touch(image.pixels, size_t(bytes));
}

inline bool fuzz_same_pixels(const RgbaImage& a, const RgbaImage& b) {
    if (a.width != b.width || a.height != b.height) return false;
    const size_t bytes = size_t(a.width) * size_t(a.height) * 4;
    return bytes == 0 || std::memcmp(a.pixels, b.pixels, bytes) == 0;
}

// An image that already holds a buffer: a failed read leaves it as it was; a successful one
// gives the picture read into an empty image, in the reused buffer (capacity and has-alpha 0
// kept, as image_resize keeps them).
template <typename Read>
void fuzz_check_reuse(const RgbaImage& fresh, uint8_t fresh_result, Read read) {
    RgbaImage image;
    const int32_t w = fresh_result ? fresh.width : 3, h = fresh_result ? fresh.height : 2;
    FUZZ_CHECK(image_resize(&image, w, h));
    std::memset(image.pixels, 0x5a, size_t(w) * size_t(h) * 4);
    image.has_alpha = 0;
    const int32_t capacity = image.capacity;
    const uint8_t result = read(&image);
    FUZZ_CHECK(result == fresh_result);
    FUZZ_CHECK(image.capacity == capacity && image.has_alpha == 0);
    if (result) {
        FUZZ_CHECK(fuzz_same_pixels(fresh, image));
    } else {
        FUZZ_CHECK(image.width == 3 && image.height == 2 && image.pixels[23] == 0x5a);
    }
}
