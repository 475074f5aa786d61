// The PNG and JPEG readers decode straight into RGBA. Each picture is checked against the decoded
// rows of the plain glue widened one pixel at a time, as the readers did before, over every PNG
// colour type and depth, transparency, interlacing, the colour key and the JPEG colour spaces:
// the same result, has-alpha and bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "gfx2d/image_jpeg.h"
#include "gfx2d/image_png.h"
#include "tests/gfx2d/image_test_support.h"
#include "tests/support/scratch_folder.h"

using namespace image_test;

namespace {

constexpr int32_t kKey = 0x8000ff;

uint32_t next_noise(uint32_t* v) {
    *v = *v * 1103515245u + 12345u;
    return *v >> 16;
}

// The picture widened from n-channel rows as the readers widened them: grey (g, g, g, 255),
// three channels with alpha 255 or (0, 0, 0, 0) for the key (-1 none), four copied.
RgbaImage widened(const std::vector<uint8_t*>& rows, int w, int h, int n, int32_t key) {
    RgbaImage image;
    EXPECT_TRUE(image_resize(&image, w, h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* in = rows[size_t(y)] + x * n;
            uint32_t want = n == 1   ? rgba(in[0], in[0], in[0], 255)
                            : n == 3 ? rgba(in[0], in[1], in[2], 255)
                                     : rgba(in[0], in[1], in[2], in[3]);
            if (n == 3 && colour_key_matches(in[0], in[1], in[2], key)) want = 0;
            set_pixel(&image, x, y, want);
        }
    }
    if (n != 4) image.has_alpha = 0;
    return image;
}

// What image_read_png gave before: the glue's rows, widened.
uint8_t png_read_before(RgbaImage* image, const char* name, int32_t key) {
    int32_t w = 0, h = 0, row = 0, n = 0;
    if (!png_open_read(name, &w, &h, &row, &n)) return 0;
    std::vector<uint8_t> buffer(size_t(row) * h);
    std::vector<uint8_t*> rows(size_t(h), nullptr);
    const int ok = png_read_rows(buffer.data(), rows.data());
    png_close_read();
    if (!ok) return 0;
    *image = widened(rows, w, h, n, key);
    return 1;
}

// What image_read_jpeg gave before: the glue's buffer, widened.
uint8_t jpeg_read_before(RgbaImage* image, const char* name) {
    int32_t w = 0, h = 0, n = 0;
    uint8_t* buffer = nullptr;
    if (!jpeg_read_file(name, &w, &h, &n, &buffer)) return 0;
    const bool supported = n == 1 || n == 3 || n == 4;
    if (supported) {
        std::vector<uint8_t*> rows;
        for (int y = 0; y < h; ++y) rows.push_back(buffer + int64_t(y) * w * n);
        *image = widened(rows, w, h, n, -1);
    }
    std::free(buffer);
    return supported ? 1 : 0;
}

// A w x h PNG of the type and depth, samples from noise with the key colour (and a grey that
// looks like one) scattered in; palette files carry 2^depth entries, the key among them.
std::string noise_png(int type, int depth, bool trns, bool interlaced, int w = 13, int h = 7) {
    PngSpec spec;
    spec.width = w;
    spec.height = h;
    spec.colour_type = type;
    spec.bit_depth = depth;
    spec.interlaced = interlaced;
    const int channels = type == PNG_COLOR_TYPE_GRAY         ? 1
                         : type == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                         : type == PNG_COLOR_TYPE_PALETTE    ? 1
                         : type == PNG_COLOR_TYPE_RGB        ? 3
                                                             : 4;
    const int bytes_per_sample = depth == 16 ? 2 : 1;
    uint32_t v = uint32_t(type * 97 + depth * 13 + trns);
    for (int y = 0; y < h; ++y) {
        std::vector<uint8_t> row(size_t((w * channels * depth + 7) / 8));
        for (uint8_t& b : row) b = uint8_t(next_noise(&v));
        if (type == PNG_COLOR_TYPE_RGB && (y % 2 == 0)) {
            // Pixel y / 2 in the key colour, high bytes only at 16 bits.
            uint8_t* p = row.data() + size_t(y / 2) * 3 * bytes_per_sample;
            const uint8_t key[3] = {0xff, 0x00, 0x80};
            for (int c = 0; c < 3; ++c) p[c * bytes_per_sample] = key[c];
        }
        if (type == PNG_COLOR_TYPE_GRAY && depth == 8) row[size_t(y)] = 0x20;
        spec.rows.push_back(row);
    }
    if (type == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < (1 << depth); ++i) {
            spec.palette.push_back(png_color{uint8_t(next_noise(&v)), uint8_t(next_noise(&v)),
                                             uint8_t(next_noise(&v))});
        }
        spec.palette[1] = png_color{0xff, 0x00, 0x80};
        if (trns) spec.palette_alpha = {0, 128, 255};
        spec.palette_alpha.resize(std::min<size_t>(spec.palette_alpha.size(), 1u << depth));
    } else if (trns && type == PNG_COLOR_TYPE_GRAY) {
        spec.grey_key = 1;
    } else if (trns && type == PNG_COLOR_TYPE_RGB) {
        spec.rgb_key = 0x030201;
    }
    return png_bytes(spec);
}

void expect_same_decode(const std::function<uint8_t(RgbaImage*)>& now,
                        const std::function<uint8_t(RgbaImage*)>& before) {
    RgbaImage a, b;
    const uint8_t now_result = now(&a);
    ASSERT_EQ(now_result, before(&b));
    if (!now_result) return;
    EXPECT_TRUE(same_picture(a, b));
    // Into an image that already holds a larger buffer (has-alpha 0): the buffer is reused.
    RgbaImage reused = make_image(80, 80, [](int, int) { return 0x01020304u; });
    reused.has_alpha = 0;
    ASSERT_EQ(now(&reused), 1);
    // A reused buffer keeps has-alpha 0, whatever the file; the pixels are the same.
    EXPECT_EQ(reused.width, b.width);
    EXPECT_EQ(reused.height, b.height);
    EXPECT_EQ(reused.capacity, 80 * 80 * 4);
    EXPECT_EQ(reused.has_alpha, 0);
    EXPECT_EQ(std::memcmp(reused.pixels, b.pixels, size_t(b.width) * b.height * 4), 0);
}

TEST(ImageRgbaDecode, EveryPngColourTypeAndDepthDecodesAsBefore) {
    ScratchFolder folder;
    const struct {
        int type;
        std::vector<int> depths;
    } types[] = {
        {PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}},
        {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},
        {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}},
        {PNG_COLOR_TYPE_RGB, {8, 16}},
        {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}},
    };
    int read = 0;
    for (const auto& t : types) {
        for (int depth : t.depths) {
            for (bool trns : {false, true}) {
                if (trns && (t.type & PNG_COLOR_MASK_ALPHA)) continue;
                for (bool interlaced : {false, true}) {
                    for (int32_t key : {kKey, int32_t(0x202020), int32_t(-1)}) {
                        SCOPED_TRACE(testing::Message()
                                     << "type " << t.type << " depth " << depth << " tRNS "
                                     << trns << " interlaced " << interlaced << " key " << key);
                        ScratchFolder::write("p.png", noise_png(t.type, depth, trns, interlaced));
                        RgbaImage probe;
                        read += image_read_png(&probe, "p.png", key);
                        expect_same_decode(
                            [&](RgbaImage* i) { return image_read_png(i, "p.png", key); },
                            [&](RgbaImage* i) { return png_read_before(i, "p.png", key); });
                    }
                }
            }
        }
    }
    // Grey with alpha and grey with tRNS fail (two channels); everything else reads: grey 5
    // depths, palette 4 and RGB 2 with and without tRNS, RGBA 2; each plain and interlaced,
    // with three keys.
    EXPECT_EQ(read, (5 + 4 * 2 + 2 * 2 + 2) * 2 * 3);
}

// A JPEG of the given samples, its colour space and sampling set after the library's defaults.
std::string jpeg_with(int w, int h, int components, J_COLOR_SPACE in, J_COLOR_SPACE stored,
                      int h_samp, int v_samp, bool progressive) {
    uint32_t v = uint32_t(w * 31 + components);
    std::vector<uint8_t> samples(size_t(w) * h * components);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = uint8_t((i / components % w) * 9 + (i / components / w) * 5 +
                             (next_noise(&v) & 31));
    }
    return jpeg_bytes(w, h, components, in, samples, 90, nullptr, [&](jpeg_compress_struct* c) {
        jpeg_set_colorspace(c, stored);
        c->comp_info[0].h_samp_factor = h_samp;
        c->comp_info[0].v_samp_factor = v_samp;
        if (progressive) jpeg_simple_progression(c);
    });
}

TEST(ImageRgbaDecode, EveryJpegColourSpaceAndSamplingDecodesAsBefore) {
    ScratchFolder folder;
    const struct {
        const char* label;
        int components;
        J_COLOR_SPACE in, stored;
        int h_samp, v_samp;
    } spaces[] = {
        {"grey", 1, JCS_GRAYSCALE, JCS_GRAYSCALE, 1, 1},
        {"YCbCr 4:2:0", 3, JCS_RGB, JCS_YCbCr, 2, 2},
        {"YCbCr 4:2:2", 3, JCS_RGB, JCS_YCbCr, 2, 1},
        {"YCbCr 4:4:0", 3, JCS_RGB, JCS_YCbCr, 1, 2},
        {"YCbCr 4:4:4", 3, JCS_RGB, JCS_YCbCr, 1, 1},
        {"RGB", 3, JCS_RGB, JCS_RGB, 1, 1},
        {"CMYK", 4, JCS_CMYK, JCS_CMYK, 1, 1},
        {"YCCK", 4, JCS_CMYK, JCS_YCCK, 2, 2},
    };
    for (const auto& s : spaces) {
        for (bool progressive : {false, true}) {
            for (int w : {1, 17, 64}) {
                const int h = w == 64 ? 33 : w + 4;
                SCOPED_TRACE(testing::Message() << s.label << " progressive " << progressive
                                                << " " << w << " x " << h);
                ScratchFolder::write("j.jpg", jpeg_with(w, h, s.components, s.in, s.stored,
                                                        s.h_samp, s.v_samp, progressive));
                expect_same_decode([](RgbaImage* i) { return image_read_jpeg(i, "j.jpg"); },
                                   [](RgbaImage* i) { return jpeg_read_before(i, "j.jpg"); });
            }
        }
    }
}

}  // namespace
