// Transparent-colour filling, height-to-normal conversion and doubling of RgbaImages.
#include "gfx2d/image_ops.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Works in place in one pass. Cost is at most eight neighbour reads per transparent pixel, and a
// null pixel buffer returns before anything is touched.
void image_fill_transparent_rgb(RgbaImage* image) {
    const int64_t w = image->width;
    const int64_t h = image->height;
    uint8_t* p = image->pixels;
    if (!p) return;
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            uint8_t* pixel = p + (y * w + x) * 4;
            if (pixel[3] != 0) continue;
            int sum[3] = {0, 0, 0};
            int counted = 0;
            for (int64_t ny = y - 1; ny <= y + 1; ++ny) {
                // Rows 1 to h - 2 count, and columns likewise below, so corner pixel (0, 0) can
                // draw only on (1, 1). An image under three pixels wide or high has no countable
                // neighbour, and its transparent pixels all turn black.
                if (ny <= 0 || ny >= h - 1) continue;
                for (int64_t nx = x - 1; nx <= x + 1; ++nx) {
                    if (nx <= 0 || nx >= w - 1 || (nx == x && ny == y)) continue;
                    const uint8_t* n = p + (ny * w + nx) * 4;
                    // Any alpha above 0 counts with full weight: a neighbour of alpha 1 pulls the
                    // mean as much as one of 255.
                    if (n[3] == 0) continue;
                    sum[0] += n[0];
                    sum[1] += n[1];
                    sum[2] += n[2];
                    ++counted;
                }
            }
            for (int c = 0; c < 3; ++c) pixel[c] = counted > 0 ? uint8_t(sum[c] / counted) : 0;
        }
    }
}

void image_height_to_normal_map(RgbaImage* image) {
    const int64_t w = image->width;
    const int64_t h = image->height;
    if (w <= 0 || h <= 0 || !image->pixels) return;
    // Converted in place, a row at a time: the rows a row's result depends on are the one above,
    // already converted by then (its original is kept), itself, and the one below, which is
    // still original except for the last row, whose lower neighbour wraps round to the first.
    const size_t row_bytes = size_t(w) * 4;
    auto* rows = static_cast<uint8_t*>(std::malloc(row_bytes * 3));
    if (!rows) return;
    uint8_t* first = rows;                  // row 0 as it was
    uint8_t* above = rows + row_bytes;      // row y - 1 as it was
    uint8_t* result = rows + 2 * row_bytes;
    uint8_t* p = image->pixels;
    std::memcpy(first, p, row_bytes);
    for (int64_t y = 0; y < h; ++y) {
        uint8_t* row = p + y * int64_t(row_bytes);
        const int64_t next = (y + 1) % h;
        const int64_t prev = (y - 1 + h) % h;
        // With a single row, next equals y and the row is its own neighbour. The last row must use
        // the saved copy, because row 0 in the picture is already converted.
        const uint8_t* below = next > y ? p + next * int64_t(row_bytes) : next == y ? row : first;
        // For row 0 the upper neighbour is the last row, read from the picture while it is still
        // unconverted.
        const uint8_t* upper = prev < y ? above : prev == y ? row : p + prev * int64_t(row_bytes);
        auto height_at = [](const uint8_t* r, int64_t x) { return double(r[x * 4 + 2]); };
        for (int64_t x = 0; x < w; ++x) {
            const int64_t left = (x - 1 + w) % w;
            const int64_t right = (x + 1) % w;
            const double a = height_at(below, left), b = height_at(below, x);
            const double c = height_at(below, right), d = height_at(upper, left);
            const double e = height_at(upper, x), f = height_at(upper, right);
            const double g = height_at(row, left), k = height_at(row, right);
            // Sobel weights 1, 2, 1, left minus right here and below minus above next; each slope
            // lies within -4 to 4.
            const double sx = (a + d + 2 * g - c - f - 2 * k) / 255.0;
            const double sy = (a + 2 * b + c - d - 2 * e - f) / 255.0;
            // The added 1 keeps s at least 1, so the division is defined. Flat ground gives (127,
            // 127, 255); left heights 0 and right heights 255 give sx = -4, o = 0.2425 and (3,
            // 127, 158).
            const float s = float(std::sqrt(sx * sx + sy * sy + 1.0));
            const double o = 1.0 / double(s);
            uint8_t* pixel = result + x * 4;
            pixel[0] = uint8_t(int((sx * o + 1.0) * 0.5 * 255.0));
            pixel[1] = uint8_t(int((sy * o + 1.0) * 0.5 * 255.0));
            pixel[2] = uint8_t(int((o + 1.0) * 0.5 * 255.0));
            pixel[3] = row[x * 4 + 3];
        }
        // The original row must be saved before the result overwrites it, as the next row reads it
        // as its upper neighbour.
        std::memcpy(above, row, row_bytes);
        std::memcpy(row, result, row_bytes);
    }
    std::free(rows);
}

void image_double_size(RgbaImage* image) {
    const int64_t w = image->width;
    const int64_t h = image->height;
    if (w <= 0 || h <= 0 || !image->pixels || !image_size_valid(2 * w, 2 * h)) return;
    const int64_t w2 = 2 * w;
    auto* doubled = static_cast<uint8_t*>(std::malloc(size_t(w2 * 2 * h * 4)));
    if (!doubled) return;
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            const uint8_t* pixel = image->pixels + (y * w + x) * 4;
            for (int64_t dy = 0; dy < 2; ++dy) {
                // In an image 3 wide, pixel (1, 0) lands at byte offsets 8 and 32: columns 2 and 3
                // of rows 0 and 1.
                uint8_t* out = doubled + ((2 * y + dy) * w2 + 2 * x) * 4;
                std::memcpy(out, pixel, 4);
                std::memcpy(out + 4, pixel, 4);
            }
        }
    }
    // The pixel pointer is read again after resizing, and the copy is made only on success.
    if (image_resize(image, int32_t(w2), int32_t(2 * h))) {
        std::memcpy(image->pixels, doubled, size_t(w2 * 2 * h * 4));
    }
    std::free(doubled);
}
