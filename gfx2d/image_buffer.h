// The one in-memory picture format, RgbaImage: R, G, B, A bytes per pixel, rows from the top,
// no gaps between rows. Every reader fills one and every texture upload starts from one.
#pragma once

#include <cstdint>

struct RgbaImage {
    uint8_t has_alpha = 1;       // 0: the source had no alpha (255 except colour-keyed pixels)
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* pixels = nullptr;   // width * height * 4 bytes; null when empty
    int32_t capacity = 0;        // bytes held by pixels

    RgbaImage() = default;
    ~RgbaImage();
    RgbaImage(RgbaImage&& other) noexcept;
    RgbaImage& operator=(RgbaImage&& other) noexcept;
    RgbaImage(const RgbaImage&) = delete;
    RgbaImage& operator=(const RgbaImage&) = delete;
};

// The largest pixel buffer an image may hold: its byte count must fit the signed 32-bit capacity.
constexpr int64_t IMAGE_MAX_BYTES = INT32_MAX;

// True when a w x h image is possible: both sides 0 or more and w * h * 4 within IMAGE_MAX_BYTES.
bool image_size_valid(int64_t width, int64_t height);

// Makes the image w x h with every byte zero. A buffer too small for w * h * 4 bytes is freed
// first (has-alpha back to 1) and a new one of exactly that size is made; a large enough one is
// reused and has-alpha keeps its value. False, with the image left empty, for an impossible size
// or when memory cannot be had.
bool image_resize(RgbaImage* image, int32_t width, int32_t height);

// Frees the pixels and leaves the empty image (has-alpha 1, 0 x 0, no buffer).
void image_destroy(RgbaImage* image);

// True when the colour r | g << 8 | b << 16 is the colour key; the key -1 matches nothing.
inline bool colour_key_matches(uint8_t r, uint8_t g, uint8_t b, int32_t key) {
    return key != -1 && (int32_t(r) | int32_t(g) << 8 | int32_t(b) << 16) == key;
}
