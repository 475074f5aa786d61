// What a file may make the image readers hold and do: sides up to the largest a sprite keeps and
// pixels within a fixed budget, refused before anything is allocated and logged; progressive
// JPEGs with a bounded number of scans; and pictures decoded straight into the image giving the
// same pixels as the decoded buffers of the glue.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gfx2d/image_bmp.h"
#include "gfx2d/image_jpeg.h"
#include "gfx2d/image_png.h"
#include "platform/process.h"
#include "system/error_log.h"
#include "tests/gfx2d/hostile_image_files.h"
#include "tests/gfx2d/image_test_support.h"

using namespace image_test;
using namespace hostile_image;

namespace {

std::vector<uint8_t> noise(int width, int height, int components) {
    std::vector<uint8_t> samples(size_t(width) * height * components);
    uint32_t v = 12345;
    for (uint8_t& s : samples) {
        v = v * 1103515245u + 12345u;
        s = uint8_t(v >> 16);
    }
    return samples;
}

// A JPEG whose frame header declares width x height over the data of a small picture.
std::string jpeg_declaring(int width, int height) {
    std::string bytes = jpeg_bytes(24, 24, 3, JCS_RGB, noise(24, 24, 3), 90);
    const size_t sof = bytes.find("\xff\xc0");
    EXPECT_NE(sof, std::string::npos);
    const char size[4] = {char(height >> 8), char(height & 255), char(width >> 8),
                          char(width & 255)};
    bytes.replace(sof + 5, 4, size, 4);
    return bytes;
}

// A PNG header declaring width x height RGB, then the start of its data.
std::string png_declaring(int width, int height) {
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &bytes, append_to_string, nullptr);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes + std::string("\0\0\0\x10IDAT", 8) + std::string(20, '\0');
}

// A 24-bit BMP header declaring width x height, with no pixel data after it.
std::string bmp_declaring(int width, int height) {
    std::string bytes = "BM";
    put32(&bytes, 54);
    put32(&bytes, 0);
    put32(&bytes, 54);
    put32(&bytes, 40);
    put32(&bytes, uint32_t(width));
    put32(&bytes, uint32_t(height));
    put16(&bytes, 1);
    put16(&bytes, 24);
    for (int i = 0; i < 6; ++i) put32(&bytes, 0);
    return bytes;
}

// A progressive JPEG with the given number of successive-approximation levels per AC band: a DC
// scan per component, then for each of the 63 bands of each component one first scan and
// levels - 1 refinements, 3 + 3 * 63 * levels scans in all.
std::string progressive_jpeg(int levels) {
    const int w = 16, h = 16;
    std::vector<jpeg_scan_info> scans;
    for (int c = 0; c < 3; ++c) scans.push_back({1, {c}, 0, 0, 0, 0});
    for (int c = 0; c < 3; ++c) {
        for (int band = 1; band <= 63; ++band) {
            scans.push_back({1, {c}, band, band, 0, levels - 1});
            for (int al = levels - 2; al >= 0; --al) {
                scans.push_back({1, {c}, band, band, al + 1, al});
            }
        }
    }
    return jpeg_bytes(w, h, 3, JCS_RGB, noise(w, h, 3), 95, &scans);
}

}  // namespace

TEST(ImageReadLimits, SidesAndPixelBytesWithinTheLimits) {
    const struct {
        int64_t w, h;
        bool allowed;
    } cases[] = {
        {1, 1, true},
        {IMAGE_READ_MAX_SIDE, 1, true},
        {1, IMAGE_READ_MAX_SIDE, true},
        {IMAGE_READ_MAX_SIDE, IMAGE_READ_BUDGET / 4 / IMAGE_READ_MAX_SIDE, true},
        {IMAGE_READ_MAX_SIDE + 1, 1, false},
        {1, IMAGE_READ_MAX_SIDE + 1, false},
        {IMAGE_READ_MAX_SIDE, IMAGE_READ_BUDGET / 4 / IMAGE_READ_MAX_SIDE + 1, false},
        {IMAGE_READ_MAX_SIDE, IMAGE_READ_MAX_SIDE, false},
        {0, 5, false},
        {5, -1, false},
        {int64_t(1) << 40, int64_t(1) << 40, false},
    };
    ScratchFolder folder;
    LogHere log(folder);
    for (const auto& c : cases) {
        EXPECT_EQ(image_read_size_allowed("PNG", "x.png", c.w, c.h), c.allowed)
            << c.w << " x " << c.h;
    }
    EXPECT_EQ(log.text().find("PNG x.png: 16385 x 1 pixels is more than an image may hold\n"), 0u);
}

// The small hostile file: 633 bytes whose header declares 20000 x 20000 (a 1.6 GB picture).
TEST(ImageReadLimits, ASmallJpegDeclaringAHugePictureIsRefusedAtOnce) {
    ScratchFolder folder;
    LogHere log(folder);
    std::string bytes = jpeg_declaring(20000, 20000);
    ASSERT_GE(bytes.size(), 633u);
    bytes.resize(633);
    ScratchFolder::write("huge.jpg", bytes);

    const int64_t before = peak_kb(true);
    RgbaImage image;
    ASSERT_TRUE(image_resize(&image, 2, 2));
    EXPECT_EQ(image_read_jpeg(&image, "huge.jpg"), 0);
    int32_t w = 0, h = 0, n = 0;
    uint8_t* decoded = nullptr;
    EXPECT_EQ(jpeg_read_file("huge.jpg", &w, &h, &n, &decoded), 0);
    EXPECT_EQ(decoded, nullptr);
    EXPECT_LT(peak_kb(false) - before, 128 * 1024);
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(log.text(), "JPEG huge.jpg: 20000 x 20000 pixels is more than an image may hold\n"
                          "JPEG huge.jpg: 20000 x 20000 pixels is more than an image may hold\n");
}

TEST(ImageReadLimits, EveryReaderRefusesTooLongASideOrTooManyPixels) {
    ScratchFolder folder;
    LogHere log(folder);
    const int over_budget = int(IMAGE_READ_BUDGET / 4 / IMAGE_READ_MAX_SIDE + 1);
    const struct {
        int w, h;
    } sizes[] = {{IMAGE_READ_MAX_SIDE + 1, 1}, {1, IMAGE_READ_MAX_SIDE + 1},
                 {IMAGE_READ_MAX_SIDE, over_budget}};
    std::string want;
    for (const auto& s : sizes) {
        const std::string size = std::to_string(s.w) + " x " + std::to_string(s.h);
        SCOPED_TRACE(size);
        ScratchFolder::write("big.bmp", bmp_declaring(s.w, s.h));
        ScratchFolder::write("big.png", png_declaring(s.w, s.h));
        ScratchFolder::write("big.jpg", jpeg_declaring(s.w, s.h));
        MemoryFile memory(bmp_declaring(s.w, s.h));
        RgbaImage image;
        EXPECT_EQ(image_read_bmp(&image, "big.bmp", -1), 0);
        EXPECT_EQ(image_read_bmp(&image, memory.name(), -1), 0);
        EXPECT_EQ(image_read_png(&image, "big.png", -1), 0);
        EXPECT_EQ(image_read_jpeg(&image, "big.jpg"), 0);
        const std::string tail = ": " + size + " pixels is more than an image may hold\n";
        want += "BMP big.bmp" + tail + "BMP " + memory.name() + tail + "PNG big.png" + tail +
                "JPEG big.jpg" + tail;
    }
    EXPECT_EQ(log.text(), want);
}

// Files at the budget load whole: a 1-bit grey PNG and a flat JPEG of 4096 x 4096, and a 24-bit
// BMP of 16384 x 1024, the longest side. One row more is refused (above).
TEST(ImageReadLimits, PicturesAtTheBudgetLoadWhole) {
    ScratchFolder folder;
    LogHere log(folder);
    PngSpec bits;
    bits.width = 4096;
    bits.height = 4096;
    bits.colour_type = PNG_COLOR_TYPE_GRAY;
    bits.bit_depth = 1;
    for (int y = 0; y < 4096; ++y) bits.rows.push_back(std::vector<uint8_t>(512, uint8_t(y * 37)));
    ScratchFolder::write("bits.png", png_bytes(bits));
    ScratchFolder::write("flat.jpg", jpeg_bytes(4096, 4096, 1, JCS_GRAYSCALE,
                                                std::vector<uint8_t>(4096 * 4096, 128)));
    const int bmp_w = IMAGE_READ_MAX_SIDE, bmp_h = int(IMAGE_READ_BUDGET / 4 / bmp_w);
    std::string bmp = bmp_declaring(bmp_w, bmp_h);
    for (int64_t i = 0; i < int64_t(bmp_w) * bmp_h * 3; ++i) bmp += char(i % 251);
    ScratchFolder::write("long.bmp", bmp);

    RgbaImage png, jpeg, wide;
    ASSERT_EQ(image_read_png(&png, "bits.png", -1), 1);
    ASSERT_EQ(image_read_jpeg(&jpeg, "flat.jpg"), 1);
    ASSERT_EQ(image_read_bmp(&wide, "long.bmp", -1), 1);
    for (const RgbaImage* image : {&png, &jpeg, &wide}) {
        EXPECT_EQ(int64_t(image->width) * image->height * 4, IMAGE_READ_BUDGET);
    }
    int wrong = 0;
    for (int y = 0; y < 4096; y += 7) {
        for (int x = 0; x < 4096; x += 5) {
            const uint8_t g = uint8_t(y * 37) >> (7 - x % 8) & 1 ? 255 : 0;
            wrong += pixel(png, x, y) != rgba(g, g, g, 255);
            wrong += pixel(jpeg, x, y) != rgba(128, 128, 128, 255);
        }
    }
    for (int stored = 0; stored < bmp_h; stored += 13) {
        for (int x = 0; x < bmp_w; x += 11) {
            const int64_t at = (int64_t(stored) * bmp_w + x) * 3;  // rows need no padding
            const uint32_t b = uint32_t(at % 251), g = uint32_t((at + 1) % 251),
                           r = uint32_t((at + 2) % 251);
            wrong += pixel(wide, x, bmp_h - 1 - stored) != rgba(r, g, b, 255);
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(log.text(), "");
}

// 44 bytes each: a header, then a chunk whose length field says 2^31 - 1. The library would
// allocate and clear that much before finding the data missing.
TEST(ImageReadLimits, PngChunksLongerThanTheFileFailAtOnce) {
    ScratchFolder folder;
    LogHere log(folder);
    const char* types[] = {"tEXt", "zTXt", "iTXt", "sPLT", "pCAL", "sCAL", "iCCP", "IDAT"};
    std::string want;
    const int64_t before = peak_kb(true);
    for (const char* type : types) {
        SCOPED_TRACE(type);
        const std::string bytes = png_chunk_claiming_2g(type);
        ASSERT_EQ(bytes.size(), 44u);
        const std::string name = std::string(type) + ".png";
        ScratchFolder::write(name.c_str(), bytes);
        MemoryFile memory(bytes);
        RgbaImage image;
        EXPECT_EQ(image_read_png(&image, name.c_str(), -1), 0);
        EXPECT_EQ(image_read_png(&image, memory.name(), -1), 0);
        EXPECT_EQ(image.pixels, nullptr);
        const std::string tail =
            ": " + std::string(type) + " chunk of 2147483647 bytes is longer than the file\n";
        want += "PNG " + name + tail + "PNG " + memory.name() + tail;
    }
    EXPECT_LT(peak_kb(false) - before, 64 * 1024);
    EXPECT_EQ(log.text(), want);
}

// What the file really holds is read as before: a long text chunk, a compressed one that
// inflates past what a text may grow to (skipped), and a chunk ending exactly at the end of
// the file all leave the picture of the file without them.
TEST(ImageReadLimits, PngChunksTheFileHoldsAreReadWhateverTheirLength) {
    ScratchFolder folder;
    LogHere log(folder);
    const std::string plain =
        rgb_png(9, 5, [](int x, int y) { return uint32_t(x * 997 + y * 71111); });
    ScratchFolder::write("plain.png", plain);
    RgbaImage want;
    ASSERT_EQ(image_read_png(&want, "plain.png", -1), 1);
    const size_t after_header = 8 + 25;
    std::string text = std::string("Comment") + '\0' + std::string(9 << 20, 'x');
    // 16 MiB of zeros compressed, after the keyword and the compression method.
    std::string zeros(16 << 20, '\0');
    uLongf packed_size = compressBound(uLong(zeros.size()));
    std::string packed(packed_size, '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(&packed[0]), &packed_size,
                       reinterpret_cast<const Bytef*>(zeros.data()), uLong(zeros.size())),
              Z_OK);
    packed.resize(packed_size);
    const std::string bomb = std::string("Comment") + '\0' + '\0' + packed;
    const std::string files[] = {
        std::string(plain).insert(after_header, png_chunk("tEXt", text)),
        std::string(plain).insert(after_header, png_chunk("zTXt", bomb)),
        plain.substr(0, plain.size() - 12),  // the end chunk cut off
    };
    for (const std::string& bytes : files) {
        ScratchFolder::write("text.png", bytes);
        MemoryFile memory(bytes);
        RgbaImage image, from_memory;
        ASSERT_EQ(image_read_png(&image, "text.png", -1), 1);
        ASSERT_EQ(image_read_png(&from_memory, memory.name(), -1), 1);
        EXPECT_TRUE(same_picture(image, want));
        EXPECT_TRUE(same_picture(from_memory, want));
    }
    EXPECT_EQ(log.text(), "");
}

// 323 bytes declaring a progressive 4096 x 4096 four-component picture: 64 MiB of pixels, the
// whole budget, and 128 MiB of coefficients. The library's share is what the picture leaves.
TEST(ImageReadLimits, JpegCoefficientsShareTheBudgetWithThePicture) {
    ScratchFolder folder;
    LogHere log(folder);
    ScratchFolder::write("four.jpg", jpeg_progressive_four_components());
    const int64_t before = peak_kb(true);
    RgbaImage image;
    EXPECT_EQ(image_read_jpeg(&image, "four.jpg"), 0);
    int32_t w = 0, h = 0, n = 0;
    uint8_t* decoded = nullptr;
    EXPECT_EQ(jpeg_read_file("four.jpg", &w, &h, &n, &decoded), 0);
    EXPECT_LT(peak_kb(false) - before, 64 * 1024);
    EXPECT_EQ(log.text(), "JPEG four.jpg: decoding needs more memory than an image may hold\n"
                          "JPEG four.jpg: decoding needs more memory than an image may hold\n");
}

// Scans without data still pass over every block: 409 scans of a 4096 x 2560 grey picture stay
// within the scan budget and load (flat grey), one more is refused before any is decoded.
TEST(ImageReadLimits, JpegScansAreBoundedByTheBlocksTheyDecode) {
    ScratchFolder folder;
    LogHere log(folder);
    const int w = 4096, h = 2560;
    const int64_t blocks = int64_t(w / 8) * (h / 8);
    const int within = int(JPEG_MAX_SCAN_WORK / blocks);
    ASSERT_EQ(within, 409);
    ScratchFolder::write("limit.jpg",
                         jpeg_of_markers(0xc2, w, h, {{1, 1, 1}}, jpeg_dc_scans(within)));
    ScratchFolder::write("over.jpg",
                         jpeg_of_markers(0xc2, w, h, {{1, 1, 1}}, jpeg_dc_scans(within + 1)));
    RgbaImage image;
    ASSERT_EQ(image_read_jpeg(&image, "limit.jpg"), 1);
    ASSERT_EQ(image.width, w);
    ASSERT_EQ(image.height, h);
    EXPECT_EQ(image.has_alpha, 0);
    std::vector<uint8_t> grey_row;
    for (int x = 0; x < w; ++x) grey_row.insert(grey_row.end(), {128, 128, 128, 255});
    int other_rows = 0;
    for (int y = 0; y < h; ++y) {
        other_rows += std::memcmp(image.pixels + int64_t(y) * w * 4, grey_row.data(),
                                  grey_row.size()) != 0;
    }
    EXPECT_EQ(other_rows, 0);
    EXPECT_EQ(image_read_jpeg(&image, "over.jpg"), 0);
    EXPECT_EQ(image.width, w);
    EXPECT_EQ(log.text(), "JPEG over.jpg: scans of more than 67108864 block units in all\n");
}

// The decoder's own view of a file's scans: their number and, from the sizes it computed for
// each as it started, their block units.
struct DecoderScans {
    int scans = 0;
    int64_t work = 0;
};

void quiet_message(j_common_ptr, int) {}

DecoderScans decoder_scans(const std::string& bytes) {
    jpeg_decompress_struct codec;
    jpeg_error_mgr errors;
    codec.err = jpeg_std_error(&errors);
    errors.emit_message = quiet_message;
    jpeg_create_decompress(&codec);
    jpeg_mem_src(&codec, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&codec, TRUE);
    codec.buffered_image = TRUE;
    jpeg_start_decompress(&codec);
    DecoderScans seen;
    for (int reached = JPEG_REACHED_SOS; reached == JPEG_REACHED_SOS || reached == JPEG_ROW_COMPLETED ||
                                         reached == JPEG_SCAN_COMPLETED;
         reached = jpeg_consume_input(&codec)) {
        if (codec.input_scan_number == seen.scans) continue;
        seen.scans = codec.input_scan_number;
        seen.work += jpeg_scan_work(int64_t(codec.MCUs_per_row) * codec.MCU_rows_in_scan,
                                    codec.blocks_in_MCU, codec.arith_code,
                                    codec.restart_interval);
    }
    jpeg_destroy_decompress(&codec);
    return seen;
}

// The marker walk sizes every scan as the decoder does: sampled and interleaved components,
// restarts, arithmetic coding, pictures whose sides are no multiple of a block.
TEST(ImageReadLimits, TheMarkerWalkCountsScansAsTheDecoderSizesThem) {
    const auto coded = [](bool arithmetic, bool progressive, unsigned restart_interval) {
        return [=](jpeg_compress_struct* codec) {
            if (progressive) jpeg_simple_progression(codec);
            codec->arith_code = arithmetic ? TRUE : FALSE;
            codec->restart_interval = restart_interval;
        };
    };
    const struct {
        const char* what;
        std::string bytes;
        int scans;
    } cases[] = {
        {"baseline 4:2:0", jpeg_bytes(37, 23, 3, JCS_RGB, noise(37, 23, 3), 90), 1},
        {"progressive, restarts", jpeg_bytes(61, 45, 3, JCS_RGB, noise(61, 45, 3), 90, nullptr,
                                             coded(false, true, 3)), 10},
        {"arithmetic progressive", jpeg_bytes(50, 33, 3, JCS_RGB, noise(50, 33, 3), 90, nullptr,
                                              coded(true, true, 1)), 10},
        {"arithmetic grey", jpeg_bytes(70, 9, 1, JCS_GRAYSCALE, noise(70, 9, 1), 90, nullptr,
                                       coded(true, false, 5)), 1},
        {"four components", jpeg_bytes(19, 40, 4, JCS_CMYK, noise(19, 40, 4)), 1},
        {"many bands", progressive_jpeg(2), 381},
        {"markers, 2 x 1 sampling",
         jpeg_of_markers(0xc2, 100, 30, {{1, 2, 1}, {2, 1, 1}},
                         {JpegScan{{1, 2}, 0, 0, 0, 0}, JpegScan{{1}, 1, 5, 0, 0},
                          JpegScan{{2}, 1, 63, 0, 0}},
                         7),
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto* data = reinterpret_cast<const uint8_t*>(c.bytes.data());
        JpegScanPlan plan;
        ASSERT_TRUE(jpeg_scan_plan(data, int64_t(c.bytes.size()), &plan));
        const DecoderScans seen = decoder_scans(c.bytes);
        EXPECT_EQ(plan.scans, c.scans);
        EXPECT_EQ(seen.scans, c.scans);
        EXPECT_EQ(plan.work, seen.work);
        EXPECT_GT(plan.work, 0);
    }
    // One grey scan of 64 blocks, a restart after each: 64 blocks at 6 and 64 restarts at 5
    // when arithmetic-coded, at 1 and 2 otherwise.
    EXPECT_EQ(jpeg_scan_work(64, 1, true, 1), 64 * 6 + 64 * 5);
    EXPECT_EQ(jpeg_scan_work(64, 1, false, 1), 64 * 1 + 64 * 2);
    EXPECT_EQ(jpeg_scan_work(64, 6, false, 0), 64 * 6);
    JpegScanPlan plan;
    EXPECT_FALSE(jpeg_scan_plan(reinterpret_cast<const uint8_t*>("\xff\xd8\xff\xda\0\x08"), 6,
                                &plan));
}

// A progressive arithmetic-coded file of under 2 KB with a restart after every block: its scans
// of a 2048 x 2048 picture cost 11 units a block, so 94 of them pass the budget. It is refused
// at its markers: its second scan, which the decoder would reject, is never reached.
TEST(ImageReadLimits, AnArithmeticCodedManyScanJpegIsRefusedAtItsHeader) {
    ScratchFolder folder;
    LogHere log(folder);
    const int side = 2048;
    const int64_t per_scan = jpeg_scan_work((side / 8) * (side / 8), 1, true, 1);
    const int over = int(JPEG_MAX_SCAN_WORK / per_scan) + 1;
    ASSERT_EQ(over, 94);
    std::vector<JpegScan> scans = {JpegScan{{1}, 0, 0, 0, 0}, JpegScan{{1}, 1, 63, 0, 14}};
    while (int(scans.size()) < over) scans.push_back(JpegScan{{1}, 1, 63, 0, 0});
    const std::string bytes = jpeg_of_markers(0xca, side, side, {{1, 1, 1}}, scans, 1);
    EXPECT_LT(bytes.size(), 2048u);
    ScratchFolder::write("arith.jpg", bytes);
    RgbaImage image;
    EXPECT_EQ(image_read_jpeg(&image, "arith.jpg"), 0);
    EXPECT_EQ(image.width, 0);
    int32_t w = 0, h = 0, n = 0;
    uint8_t* decoded = nullptr;
    EXPECT_EQ(jpeg_read_file("arith.jpg", &w, &h, &n, &decoded), 0);
    const std::string line = "JPEG arith.jpg: scans of more than 67108864 block units in all\n";
    EXPECT_EQ(log.text(), line + line);
    // One scan fewer, and without the scan the decoder rejects, stays within the budget.
    scans.pop_back();
    scans[1].al = 0;
    JpegScanPlan plan;
    const std::string within = jpeg_of_markers(0xca, side, side, {{1, 1, 1}}, scans, 1);
    ASSERT_TRUE(jpeg_scan_plan(reinterpret_cast<const uint8_t*>(within.data()),
                               int64_t(within.size()), &plan));
    EXPECT_EQ(plan.scans, over - 1);
    EXPECT_EQ(plan.work, (over - 1) * per_scan);
    EXPECT_LE(plan.work, JPEG_MAX_SCAN_WORK);
}

TEST(ImageReadLimits, ProgressiveJpegsWithTooManyScansFail) {
    ScratchFolder folder;
    LogHere log(folder);
    ScratchFolder::write("few.jpg", progressive_jpeg(2));    // 381 scans
    ScratchFolder::write("many.jpg", progressive_jpeg(3));   // 570 scans
    RgbaImage image;
    EXPECT_EQ(image_read_jpeg(&image, "few.jpg"), 1);
    EXPECT_EQ(image.width, 16);
    EXPECT_EQ(image_read_jpeg(&image, "many.jpg"), 0);
    EXPECT_EQ(log.text(), "JPEG many.jpg: more than 500 scans\n");
}

// The pictures read straight into the image against the decoded buffers, widened one pixel at
// a time as the readers did before: exactly the same bytes.
TEST(ImageReadLimits, PicturesDecodedInPlaceMatchTheDecodedBuffers) {
    ScratchFolder folder;
    const struct {
        const char* name;
        std::string bytes;
    } jpegs[] = {
        {"grey.jpg", jpeg_bytes(13, 7, 1, JCS_GRAYSCALE, noise(13, 7, 1))},
        {"colour.jpg", jpeg_bytes(17, 9, 3, JCS_RGB, noise(17, 9, 3))},
        {"cmyk.jpg", jpeg_bytes(8, 5, 4, JCS_CMYK, noise(8, 5, 4))},
    };
    for (const auto& j : jpegs) {
        SCOPED_TRACE(j.name);
        ScratchFolder::write(j.name, j.bytes);
        RgbaImage image;
        ASSERT_EQ(image_read_jpeg(&image, j.name), 1);
        int32_t w = 0, h = 0, n = 0;
        uint8_t* decoded = nullptr;
        ASSERT_EQ(jpeg_read_file(j.name, &w, &h, &n, &decoded), 1);
        ASSERT_EQ(image.width, w);
        ASSERT_EQ(image.height, h);
        for (int64_t i = 0; i < int64_t(w) * h; ++i) {
            const uint8_t* in = decoded + i * n;
            const uint32_t want = n == 1   ? rgba(in[0], in[0], in[0], 255)
                                  : n == 3 ? rgba(in[0], in[1], in[2], 255)
                                           : rgba(in[0], in[1], in[2], in[3]);
            ASSERT_EQ(pixel(image, int(i % w), int(i / w)), want) << i;
        }
        std::free(decoded);
    }

    // PNG: grey, RGB with colour-key pixels, RGBA, interlaced.
    const uint32_t key = 0x8000ff;
    auto colours = [](int x, int y) {
        return (x + y) % 3 == 0 ? 0x8000ffu : uint32_t(x * 40 + y * 7000);
    };
    PngSpec grey;
    grey.width = 5;
    grey.height = 3;
    grey.colour_type = PNG_COLOR_TYPE_GRAY;
    for (int y = 0; y < 3; ++y) grey.rows.push_back({uint8_t(y), 50, 100, 150, uint8_t(200 + y)});
    PngSpec rgba_spec;
    rgba_spec.width = 3;
    rgba_spec.height = 2;
    rgba_spec.colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
    rgba_spec.rows = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                      {13, 14, 15, 0, 255, 0, 128, 0, 0, 0, 0, 255}};
    const std::string pngs[] = {png_bytes(grey), rgb_png(7, 5, colours), png_bytes(rgba_spec)};
    for (const std::string& bytes : pngs) {
        ScratchFolder::write("p.png", bytes);
        RgbaImage image;
        ASSERT_EQ(image_read_png(&image, "p.png", int32_t(key)), 1);
        int32_t w = 0, h = 0, row = 0, channels = 0;
        ASSERT_EQ(png_open_read("p.png", &w, &h, &row, &channels), 1);
        std::vector<uint8_t> buffer(size_t(row) * h);
        std::vector<uint8_t*> rows(static_cast<size_t>(h));
        ASSERT_EQ(png_read_rows(buffer.data(), rows.data()), 1);
        png_close_read();
        SCOPED_TRACE(channels);
        EXPECT_EQ(image.has_alpha, channels == 4 ? 1 : 0);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const uint8_t* in = rows[size_t(y)] + x * channels;
                uint32_t want = channels == 1   ? rgba(in[0], in[0], in[0], 255)
                                : channels == 3 ? rgba(in[0], in[1], in[2], 255)
                                                : rgba(in[0], in[1], in[2], in[3]);
                if (channels == 3 && (want & 0xffffff) == key) want = 0;
                ASSERT_EQ(pixel(image, x, y), want) << x << "," << y;
            }
        }
    }
}
