// RgbaImage storage: sizing, reuse of a large enough buffer, and release.
#include "gfx2d/image_buffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "runtime/engine_assert.h"
#include "system/error_log.h"

// Manages the heap buffer behind an RgbaImage and limits how much decoding may be done to fill
// one. Each buffer has a single owner: moves and image_take pass it on or copy its bytes, and
// image_destroy frees it. Before decoding, a reader calls image_read_size_allowed, which checks
// the size and then charges the pixels to the innermost ImageDecodeAllowance. Open allowances form
// a stack, headed by open_allowance and linked through outer_.
RgbaImage::~RgbaImage() { image_destroy(this); }

RgbaImage::RgbaImage(RgbaImage&& other) noexcept
    : has_alpha(other.has_alpha),
      width(other.width),
      height(other.height),
      pixels(other.pixels),
      capacity(other.capacity) {
    // With the pointer cleared first, image_destroy frees nothing and just resets the source to
    // the empty image.
    other.pixels = nullptr;
    image_destroy(&other);
}

RgbaImage& RgbaImage::operator=(RgbaImage&& other) noexcept {
    if (this != &other) {
        // This image is empty from here on, so the swaps leave other empty. Without the self test,
        // a self-move would free its own pixels.
        image_destroy(this);
        std::swap(has_alpha, other.has_alpha);
        std::swap(width, other.width);
        std::swap(height, other.height);
        std::swap(pixels, other.pixels);
        std::swap(capacity, other.capacity);
    }
    return *this;
}

bool image_size_valid(int64_t width, int64_t height) {
    if (width < 0 || height < 0) return false;
    // This also keeps a zero height out of the division below.
    if (width == 0 || height == 0) return true;
    // Checked by division so that no product can overflow.
    return width <= IMAGE_MAX_BYTES / 4 / height;
}

bool image_resize(RgbaImage* image, int32_t width, int32_t height) {
    if (!image_size_valid(width, height)) {
        image_destroy(image);
        return false;
    }
    const int64_t bytes = int64_t(width) * height * 4;
    // A 0 x 5 image needs 0 bytes, so it allocates nothing and pixels may stay null; the memset is
    // skipped for it too.
    if (image->capacity < bytes) {
        // Freeing first avoids holding both buffers at once, and leaves the image already empty if
        // calloc fails.
        image_destroy(image);
        image->pixels = static_cast<uint8_t*>(std::calloc(size_t(bytes), 1));
        if (!image->pixels) return false;
        image->capacity = int32_t(bytes);
    } else if (bytes > 0) {
        std::memset(image->pixels, 0, size_t(bytes));
    }
    image->width = width;
    image->height = height;
    return true;
}

void image_release_tail(RgbaImage* image, int64_t keep) {
    if (!image->pixels || keep <= 0 || keep >= image->capacity) return;
    // A large block shrinks in place, its tail's pages going back; a failure leaves it whole.
    if (void* p = std::realloc(image->pixels, size_t(keep))) {
        image->pixels = static_cast<uint8_t*>(p);
        // A later image_resize compares against this smaller capacity and allocates anew if it
        // needs more.
        image->capacity = int32_t(keep);
    }
}

void image_destroy(RgbaImage* image) {
    std::free(image->pixels);
    image->pixels = nullptr;
    image->has_alpha = 1;
    image->width = 0;
    image->height = 0;
    image->capacity = 0;
}

bool image_read_size_allowed(const char* format, const char* name, int64_t width, int64_t height) {
    if (width >= 1 && height >= 1 && width <= IMAGE_READ_MAX_SIDE &&
        height <= IMAGE_READ_MAX_SIDE && width * height * 4 <= IMAGE_READ_BUDGET) {
        return image_decode_charge(format, name, width * height);
    }
    char line[1200];
    std::snprintf(line, sizeof line,
                  "%s %.1024s: %lld x %lld pixels is more than an image may hold\n", format, name ? name : "", static_cast<long long>(width),
                  static_cast<long long>(height));
    error_log_append(line);
    return false;
}

namespace {

ImageDecodeAllowance* open_allowance = nullptr;

}  // namespace

ImageDecodeAllowance::ImageDecodeAllowance(int64_t units) : left_(units), outer_(open_allowance) {
    open_allowance = this;
}

ImageDecodeAllowance::~ImageDecodeAllowance() {
    // Allowances must close in reverse order of opening, or outer_ would restore the wrong one.
    QX_ASSERT(open_allowance == this);
    open_allowance = outer_;
}

bool image_decode_charge(const char* format, const char* name, int64_t units) {
    ImageDecodeAllowance* allowance = open_allowance;
    // With 100 left, a charge of 60 leaves 40; 50 is then refused and the 40 remain, so a later
    // charge of 40 still passes.
    if (!allowance || units <= allowance->left_) {
        if (allowance) allowance->left_ -= units;
        return true;
    }
    allowance->refused_ = true;
    char line[1200];
    std::snprintf(line, sizeof line,
                  "%s %.1024s: decoding needs %lld units of work, more than the %lld left\n",
                  format, name ? name : "", static_cast<long long>(units),
                  static_cast<long long>(allowance->left_));
    error_log_append(line);
    return false;
}

void image_take(RgbaImage* image, RgbaImage* picture) {
    const int64_t bytes = int64_t(picture->width) * picture->height * 4;
    // Testing capacity first makes image_resize take its reuse path. The two images must be
    // distinct, because that path zeroes the buffer before the copy.
    if (image->capacity >= bytes && image_resize(image, picture->width, picture->height)) {
        if (bytes > 0) std::memcpy(image->pixels, picture->pixels, size_t(bytes));
        image_destroy(picture);
        return;
    }
    *image = std::move(*picture);
}
