// Image sizing and the in-place image operations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "gfx2d/image_ops.h"
#include "tests/gfx2d/image_test_support.h"

using namespace image_test;

TEST(ImageBuffer, ResizeReusesLargeEnoughBuffersAndZeroesThem) {
    RgbaImage image;
    EXPECT_EQ(image.has_alpha, 1);
    ASSERT_TRUE(image_resize(&image, 4, 4));
    EXPECT_EQ(image.capacity, 64);
    std::memset(image.pixels, 0xab, 64);
    image.has_alpha = 0;
    uint8_t* buffer = image.pixels;
    ASSERT_TRUE(image_resize(&image, 2, 3));
    EXPECT_EQ(image.pixels, buffer);
    EXPECT_EQ(image.capacity, 64);
    EXPECT_EQ(image.has_alpha, 0);
    for (int i = 0; i < 24; ++i) ASSERT_EQ(image.pixels[i], 0);
    ASSERT_TRUE(image_resize(&image, 5, 4));
    EXPECT_EQ(image.capacity, 80);
    EXPECT_EQ(image.has_alpha, 1);
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.height, 4);
}

TEST(ImageBuffer, ImpossibleSizesFailAndLeaveTheImageEmpty) {
    EXPECT_TRUE(image_size_valid(0, 0));
    EXPECT_TRUE(image_size_valid(16384, 32767));
    EXPECT_FALSE(image_size_valid(32768, 16384));
    EXPECT_FALSE(image_size_valid(-1, 4));
    EXPECT_FALSE(image_size_valid(INT32_MAX, INT32_MAX));
    RgbaImage image;
    ASSERT_TRUE(image_resize(&image, 2, 2));
    EXPECT_FALSE(image_resize(&image, 65536, 65536));
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.capacity, 0);
    EXPECT_FALSE(image_resize(&image, -3, 2));
}

TEST(ImageFillTransparent, TransparentPixelsTakeTheMeanOfOpaqueInnerNeighbours) {
    // 5 x 5: opaque red in the inner 3 x 3 except the centre; (0, 0) transparent with only border
    // neighbours opaque besides (1, 1).
    RgbaImage image = make_image(5, 5, [](int x, int y) {
        const bool inner = x > 0 && x < 4 && y > 0 && y < 4;
        if (x == 2 && y == 2) return rgba(9, 9, 9, 0);
        return inner ? rgba(255, 0, 0, 255) : rgba(0, 200, 0, 255);
    });
    set_pixel(&image, 4, 4, rgba(50, 50, 50, 0));   // corner: neighbours (3, 3) red, rest border
    set_pixel(&image, 0, 2, rgba(50, 50, 50, 0));   // edge: (1, 1..3) red
    set_pixel(&image, 1, 1, rgba(0, 0, 90, 255));
    image_fill_transparent_rgb(&image);
    EXPECT_EQ(pixel(image, 2, 2), rgba((7 * 255) / 8, 0, 90 / 8, 0));
    EXPECT_EQ(pixel(image, 4, 4), rgba(255, 0, 0, 0));
    EXPECT_EQ(pixel(image, 0, 2), rgba(2 * 255 / 3, 0, 90 / 3, 0));
    EXPECT_EQ(pixel(image, 0, 0), rgba(0, 200, 0, 255));  // opaque pixels are left alone
}

TEST(ImageFillTransparent, OnlyBorderNeighboursGiveBlack) {
    // 3 x 3 with a transparent centre: every neighbour lies on the border.
    RgbaImage image = make_image(3, 3, [](int x, int y) {
        return x == 1 && y == 1 ? rgba(10, 20, 30, 0) : rgba(255, 255, 255, 255);
    });
    image_fill_transparent_rgb(&image);
    EXPECT_EQ(pixel(image, 1, 1), 0u);
    // A transparent border pixel whose opaque neighbours are all on the border.
    RgbaImage strip = make_image(4, 1, [](int x, int) { return rgba(200, 100, 0, x == 0 ? 0 : 255); });
    image_fill_transparent_rgb(&strip);
    EXPECT_EQ(pixel(strip, 0, 0), 0u);
    // Filled pixels never count for the next: a transparent pair next to one opaque pixel.
    RgbaImage row = make_image(6, 3, [](int x, int y) { return rgba(60, 0, 0, y == 1 && x == 1 ? 255 : 0); });
    image_fill_transparent_rgb(&row);
    EXPECT_EQ(pixel(row, 2, 1), rgba(60, 0, 0, 0));
    EXPECT_EQ(pixel(row, 3, 1), 0u);
    RgbaImage empty;
    image_fill_transparent_rgb(&empty);
}

TEST(ImageNormalMap, FlatMapsPointStraightUpAndSlopesTilt) {
    RgbaImage flat = make_image(4, 3, [](int x, int y) { return rgba(1, 2, 90, uint32_t(x + y * 4)); });
    image_height_to_normal_map(&flat);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel(flat, x, y), rgba(127, 127, 255, uint32_t(x + y * 4)));
    EXPECT_EQ(flat.capacity, 48);

    // One column of height 255 at x = 2 in a black 5 x 5 map.
    RgbaImage ridge = make_image(5, 5, [](int x, int) { return rgba(0, 0, x == 2 ? 255 : 0, 255); });
    image_height_to_normal_map(&ridge);
    const uint32_t left = pixel(ridge, 1, 2), right = pixel(ridge, 3, 2);
    EXPECT_LT(left & 255, 127u);
    EXPECT_GT(right & 255, 127u);
    EXPECT_EQ(left >> 8 & 255, 127u);  // no slope along the column
    // sx = -4 beside the ridge: s = sqrt(17), o = 1 / s.
    const double o = 1.0 / double(float(std::sqrt(17.0)));
    EXPECT_EQ(left & 255, uint32_t(int((-4 * o + 1) * 0.5 * 255)));
    EXPECT_EQ(left >> 16 & 255, uint32_t(int((o + 1) * 0.5 * 255)));
    // The edges wrap: column 0 sees column 4 as its left neighbour, so it is flat here.
    EXPECT_EQ(pixel(ridge, 0, 0), rgba(127, 127, 255, 255));

    RgbaImage empty;
    image_height_to_normal_map(&empty);
    EXPECT_EQ(empty.pixels, nullptr);
}

// The map as a second buffer computed from the untouched heights, the way it was made before
// the conversion worked in place.
RgbaImage normal_map_into_new_buffer(const RgbaImage& image) {
    const int64_t w = image.width, h = image.height;
    RgbaImage out;
    EXPECT_TRUE(image_resize(&out, image.width, image.height));
    const uint8_t* in = image.pixels;
    auto height_at = [&](int64_t x, int64_t y) { return double(in[(y * w + x) * 4 + 2]); };
    for (int64_t y = 0; y < h; ++y) {
        const int64_t next = (y + 1) % h, prev = (y - 1 + h) % h;
        for (int64_t x = 0; x < w; ++x) {
            const int64_t left = (x - 1 + w) % w, right = (x + 1) % w;
            const double a = height_at(left, next), b = height_at(x, next);
            const double c = height_at(right, next), d = height_at(left, prev);
            const double e = height_at(x, prev), f = height_at(right, prev);
            const double g = height_at(left, y), k = height_at(right, y);
            const double sx = (a + d + 2 * g - c - f - 2 * k) / 255.0;
            const double sy = (a + 2 * b + c - d - 2 * e - f) / 255.0;
            const float s = float(std::sqrt(sx * sx + sy * sy + 1.0));
            const double o = 1.0 / double(s);
            uint8_t* p = out.pixels + (y * w + x) * 4;
            p[0] = uint8_t(int((sx * o + 1.0) * 0.5 * 255.0));
            p[1] = uint8_t(int((sy * o + 1.0) * 0.5 * 255.0));
            p[2] = uint8_t(int((o + 1.0) * 0.5 * 255.0));
            p[3] = in[(y * w + x) * 4 + 3];
        }
    }
    return out;
}

TEST(ImageNormalMap, InPlaceGivesTheMapOfTheUntouchedHeights) {
    const struct {
        int w, h;
    } sizes[] = {{1, 1}, {1, 5}, {5, 1}, {2, 2}, {3, 2}, {2, 3}, {17, 9}, {64, 33}};
    uint32_t v = 99;
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.w) + " x " + std::to_string(size.h));
        RgbaImage image = make_image(size.w, size.h, [&](int, int) {
            v = v * 1103515245u + 12345u;
            return v >> 3;
        });
        const RgbaImage want = normal_map_into_new_buffer(image);
        image_height_to_normal_map(&image);
        EXPECT_EQ(std::memcmp(image.pixels, want.pixels, size_t(size.w) * size.h * 4), 0);
    }
}

TEST(ImageDoubleSize, EachPixelBecomesATwoByTwoBlock) {
    RgbaImage one = make_image(1, 1, [](int, int) { return rgba(1, 2, 3, 4); });
    one.has_alpha = 0;
    image_double_size(&one);
    ASSERT_EQ(one.width, 2);
    ASSERT_EQ(one.height, 2);
    EXPECT_EQ(one.has_alpha, 1);  // the buffer had to grow
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(pixel(one, x, y), rgba(1, 2, 3, 4));

    RgbaImage image = make_image(3, 2, [](int x, int y) { return rgba(x, y, 0, 255); });
    image_double_size(&image);
    ASSERT_EQ(image.width, 6);
    ASSERT_EQ(image.height, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(pixel(image, x, y), rgba(x / 2, y / 2, 0, 255));

    RgbaImage empty;
    image_double_size(&empty);
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.pixels, nullptr);
}
