// The one in-memory picture format, RgbaImage: R, G, B, A bytes per pixel, rows from the top,
// no gaps between rows. Every reader fills one and every texture upload starts from one.
#pragma once

#include <cstdint>

#include "runtime/engine_limits.h"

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

// True when a w x h image is possible: both sides 0 or more and w * h * 4 within IMAGE_MAX_BYTES.
bool image_size_valid(int64_t width, int64_t height);

// True when a reader may decode a w x h picture (sides 1 or more), which charges its w * h pixels
// to an open decoding allowance. Otherwise appends "<format> <name>: <w> x <h> pixels is more
// than an image may hold\n" to the error log, or the line of image_decode_charge.
bool image_read_size_allowed(const char* format, const char* name, int64_t width, int64_t height);

// The decoding a caller lets the readers do while it is open, in work units (a pixel of a
// picture a reader starts to decode, a block unit of a JPEG's scans), charged before the work
// is done, so that a caller reading many files bounds their work by counting, not by time.
// Allowances nest; the innermost is charged. Main thread only.
class ImageDecodeAllowance {
public:
    explicit ImageDecodeAllowance(int64_t units);
    ~ImageDecodeAllowance();
    ImageDecodeAllowance(const ImageDecodeAllowance&) = delete;
    ImageDecodeAllowance& operator=(const ImageDecodeAllowance&) = delete;

    int64_t left() const { return left_; }
    // True once a charge was refused.
    bool refused() const { return refused_; }

private:
    friend bool image_decode_charge(const char*, const char*, int64_t);
    int64_t left_;
    bool refused_ = false;
    ImageDecodeAllowance* outer_;
};

// Charges units of decoding to the open allowance: true when there is none or it has them left.
// Otherwise nothing is charged, the allowance is marked refused, and "<format> <name>: decoding
// needs <units> units of work, more than the <left> left\n" goes to the error log.
bool image_decode_charge(const char* format, const char* name, int64_t units);

// Hands a finished picture to image as image_resize would have sized it: a buffer large enough is
// reused (has-alpha kept) and the pixels copied in; otherwise image takes over picture's buffer.
// picture is left empty.
void image_take(RgbaImage* image, RgbaImage* picture);

// Makes the image w x h with every byte zero. A buffer too small for w * h * 4 bytes is freed
// first (has-alpha back to 1) and a new one of exactly that size is made; a large enough one is
// reused and has-alpha keeps its value. False, with the image left empty, for an impossible size
// or when memory cannot be had.
bool image_resize(RgbaImage* image, int32_t width, int32_t height);

// Gives back the pixel buffer from byte keep on, for a caller that takes a picture apart from
// its last row up and has finished with the rest (a large buffer shrinks in place). Size and
// has-alpha stay; only the first keep bytes may be used afterwards, and the caller destroys
// the image when done.
void image_release_tail(RgbaImage* image, int64_t keep);

// Frees the pixels and leaves the empty image (has-alpha 1, 0 x 0, no buffer).
void image_destroy(RgbaImage* image);

// True when the colour r | g << 8 | b << 16 is the colour key; the key -1 matches nothing.
inline bool colour_key_matches(uint8_t r, uint8_t g, uint8_t b, int32_t key) {
    return key != -1 && (int32_t(r) | int32_t(g) << 8 | int32_t(b) << 16) == key;
}

// One opaque pixel of a source without alpha: (r, g, b, 255), or (0, 0, 0, 0) for the key.
inline void opaque_pixel_put(uint8_t* out, uint8_t r, uint8_t g, uint8_t b, int32_t key) {
    const bool keyed = colour_key_matches(r, g, b, key);
    out[0] = keyed ? 0 : r;
    out[1] = keyed ? 0 : g;
    out[2] = keyed ? 0 : b;
    out[3] = keyed ? 0 : 255;
}
