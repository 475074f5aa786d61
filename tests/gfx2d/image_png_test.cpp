// The PNG reader: colour types and depths with their transformations, transparency, the colour
// key, and damaged, cut-off and oversized files that must fail and leave the image as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx2d/image_png.h"
#include "system/archive_finder.h"
#include "tests/gfx2d/image_test_support.h"
#include "tests/support/packed_archive_fixture.h"

using namespace image_test;

namespace {

// Builds PNG files in memory, runs them through the reader and compares size, alpha flag and
// pixels with hand-computed values. Bytes come from a PngSpec or a per-pixel colour function, go
// into a file of the scratch folder or a MemoryFile, and are read back by name, so a test creates
// its ScratchFolder before writing. Failure tests read into an image of known contents and check
// that it survived. The lower-level calls that open, read rows and close take no handle: they work
// on one open file at a time, shared between calls.
constexpr int32_t kKey = 0x8000ff;

// The row holds the packed bytes as PNG stores them, so its length depends on depth and channels:
// three 4-bit palette pixels are 12 bits and need two bytes.
PngSpec one_row(int colour_type, int depth, int width, std::vector<uint8_t> row) {
    PngSpec spec;
    spec.colour_type = colour_type;
    spec.bit_depth = depth;
    spec.width = width;
    spec.height = 1;
    spec.rows = {row};
    return spec;
}

// Red sits in the low byte, green above it, then blue. Blue is fixed at 0x7f while the key has
// 0x80, so no gradient pixel can turn transparent by accident. Keep x at most 6 and y at most 5,
// or the products outgrow their byte and spill into the next channel.
uint32_t gradient(int x, int y) { return uint32_t(x * 40) | uint32_t(y * 50) << 8 | 0x7f0000u; }

// An image with known contents, to show that a failed read leaves it alone.
struct Untouched {
    RgbaImage image = make_image(2, 2, [](int x, int y) { return rgba(x, y, 7, 9); });
    uint8_t* pixels;
    Untouched() {
        image.has_alpha = 0;
        pixels = image.pixels;
    }
    // Comparing the pointer as well as the contents also catches a reader that swaps the buffer
    // before it fails.
    void check() const {
        EXPECT_EQ(image.has_alpha, 0);
        EXPECT_EQ(image.width, 2);
        EXPECT_EQ(image.height, 2);
        EXPECT_EQ(image.pixels, pixels);
        EXPECT_EQ(pixel(image, 1, 1), rgba(1, 1, 7, 9));
    }
};

// Reuses the name t.png, so a second call replaces the file of the first.
uint8_t read_png_bytes(RgbaImage* image, const std::string& bytes, int32_t key = kKey) {
    ScratchFolder::write("t.png", bytes);
    return image_read_png(image, "t.png", key);
}

}  // namespace

TEST(ImagePng, RgbLoadsOpaqueWithTheColourKeyTransparent) {
    ScratchFolder folder;
    const std::string bytes = rgb_png(3, 2, [](int x, int y) {
        // The key pixel is red 255, green 0, blue 128. Read with the key it becomes 0 in all four
        // channels, not just in alpha.
        return x == 1 && y == 1 ? uint32_t(kKey) : gradient(x, y);
    });
    RgbaImage image;
    ASSERT_EQ(read_png_bytes(&image, bytes), 1);
    EXPECT_EQ(image.has_alpha, 0);
    ASSERT_EQ(image.width, 3);
    ASSERT_EQ(image.height, 2);
    EXPECT_EQ(pixel(image, 0, 0), gradient(0, 0) | 0xff000000u);
    EXPECT_EQ(pixel(image, 2, 1), gradient(2, 1) | 0xff000000u);
    EXPECT_EQ(pixel(image, 1, 1), 0u);
    // A key of -1 matches no pixel, so the same spot now keeps its colour and is opaque.
    ASSERT_EQ(read_png_bytes(&image, bytes, -1), 1);
    EXPECT_EQ(pixel(image, 1, 1), uint32_t(kKey) | 0xff000000u);
}

TEST(ImagePng, ColourTypesAndDepthsComeOutAsEightBitPixels) {
    ScratchFolder folder;
    struct Case {
        const char* what;
        PngSpec spec;
        uint8_t has_alpha;
        std::vector<uint32_t> expected;
    };
    PngSpec palette = one_row(PNG_COLOR_TYPE_PALETTE, 8, 3, {0, 1, 2});
    palette.palette = {{10, 20, 30}, {255, 0, 128}, {1, 2, 3}};
    // Two indices share a byte, high half first: 0x01 gives 0 and 1, 0x20 gives 2 and an unused
    // half.
    PngSpec palette4 = one_row(PNG_COLOR_TYPE_PALETTE, 4, 3, {0x01, 0x20});
    palette4.palette = palette.palette;
    PngSpec palette_alpha = palette;
    palette_alpha.palette_alpha = {255, 64};  // entry 2 stays opaque
    // Low grey depths are stretched to the full range: 0x1b is 00 01 10 11 in bits, giving 0, 85,
    // 170 and 255, and 0xa0 starts 1 0 1, giving white, black, white. Samples of 16 bits keep
    // their high byte, so 0x12ab becomes 0x12. The key clears palette entry 1 only when there is
    // no alpha; with four channels the key colour stays as stored.
    const Case cases[] = {
        {"RGBA", one_row(PNG_COLOR_TYPE_RGB_ALPHA, 8, 2, {1, 2, 3, 4, 255, 0, 128, 0}), 1,
         {rgba(1, 2, 3, 4), rgba(255, 0, 128, 0)}},
        {"grey 8", one_row(PNG_COLOR_TYPE_GRAY, 8, 2, {0, 200}), 0,
         {rgba(0, 0, 0, 255), rgba(200, 200, 200, 255)}},
        {"grey 2", one_row(PNG_COLOR_TYPE_GRAY, 2, 4, {0x1b}), 0,
         {rgba(0, 0, 0, 255), rgba(85, 85, 85, 255), rgba(170, 170, 170, 255),
          rgba(255, 255, 255, 255)}},
        {"grey 1", one_row(PNG_COLOR_TYPE_GRAY, 1, 3, {0xa0}), 0,
         {rgba(255, 255, 255, 255), rgba(0, 0, 0, 255), rgba(255, 255, 255, 255)}},
        {"RGB 16", one_row(PNG_COLOR_TYPE_RGB, 16, 1, {0x12, 0xab, 0x34, 0xcd, 0x56, 0xef}), 0,
         {rgba(0x12, 0x34, 0x56, 255)}},
        {"RGBA 16", one_row(PNG_COLOR_TYPE_RGB_ALPHA, 16, 1, {1, 9, 2, 9, 3, 9, 4, 9}), 1,
         {rgba(1, 2, 3, 4)}},
        {"palette", palette, 0, {rgba(10, 20, 30, 255), 0, rgba(1, 2, 3, 255)}},
        {"palette 4 bits", palette4, 0, {rgba(10, 20, 30, 255), 0, rgba(1, 2, 3, 255)}},
        {"palette with tRNS", palette_alpha, 1,
         {rgba(10, 20, 30, 255), rgba(255, 0, 128, 64), rgba(1, 2, 3, 255)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new image for each case matters, because a reused buffer can keep its old has_alpha,
        // as the next test shows.
        RgbaImage image;
        ASSERT_EQ(read_png_bytes(&image, png_bytes(c.spec)), 1);
        EXPECT_EQ(image.has_alpha, c.has_alpha);
        ASSERT_EQ(image.width, int(c.expected.size()));
        ASSERT_EQ(image.height, 1);
        for (size_t x = 0; x < c.expected.size(); ++x) EXPECT_EQ(pixel(image, int(x), 0), c.expected[x]);
    }
}

TEST(ImagePng, FourChannelsKeepTheHasAlphaOfAReusedBuffer) {
    ScratchFolder folder;
    RgbaImage image;
    ASSERT_TRUE(image_resize(&image, 4, 4));
    image.has_alpha = 0;
    ASSERT_EQ(read_png_bytes(&image, png_bytes(one_row(PNG_COLOR_TYPE_RGB_ALPHA, 8, 1, {1, 2, 3, 4}))), 1);
    EXPECT_EQ(image.has_alpha, 0);
    // The 4 x 4 buffer of 64 bytes is kept although one pixel needs only 4.
    EXPECT_EQ(image.capacity, 64);
}

TEST(ImagePng, InterlacedFilesGiveTheSamePicture) {
    ScratchFolder folder;
    PngSpec spec;
    // Nine columns go past the 8 x 8 pattern of PNG interlacing and seven rows fall short of it,
    // so uneven passes are covered too.
    spec.width = 9;
    spec.height = 7;
    for (int y = 0; y < spec.height; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < spec.width; ++x) {
            row.push_back(uint8_t(x * 20));
            row.push_back(uint8_t(y * 30));
            row.push_back(uint8_t(x + y));
        }
        spec.rows.push_back(row);
    }
    RgbaImage plain, interlaced;
    ASSERT_EQ(read_png_bytes(&plain, png_bytes(spec)), 1);
    spec.interlaced = true;
    ASSERT_EQ(read_png_bytes(&interlaced, png_bytes(spec)), 1);
    ASSERT_EQ(interlaced.width, 9);
    EXPECT_EQ(0, std::memcmp(plain.pixels, interlaced.pixels, 9 * 7 * 4));
}

TEST(ImagePng, GreyWithAlphaAndDamagedFilesFailLeavingTheImage) {
    ScratchFolder folder;
    PngSpec grey_key = one_row(PNG_COLOR_TYPE_GRAY, 8, 2, {0, 5});
    grey_key.grey_key = 5;
    const std::string good = rgb_png(4, 4, gradient);
    std::string bad_crc = good;
    // Counting back from the end, 12 bytes are the end chunk and 4 the checksum of the data chunk,
    // so 20 lands in the last four data bytes.
    bad_crc[bad_crc.size() - 20] ^= 0x40;  // inside the image data
    std::string bad_start = good;
    bad_start[0] = 'x';
    std::string not_png = good;
    not_png[3] = 'X';
    const std::pair<const char*, std::string> cases[] = {
        {"grey with alpha", png_bytes(one_row(PNG_COLOR_TYPE_GRAY_ALPHA, 8, 1, {1, 2}))},
        {"grey with tRNS", png_bytes(grey_key)},
        {"damaged image data", bad_crc},
        {"first signature byte", bad_start},
        {"not PNG", not_png},
        {"BMP", "BM" + std::string(60, '\0')},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        Untouched before;
        EXPECT_EQ(read_png_bytes(&before.image, c.second), 0);
        before.check();
        // The same bytes are read again through a memory name, so both sources must refuse them
        // alike.
        MemoryFile memory(c.second);
        EXPECT_EQ(image_read_png(&before.image, memory.name(), kKey), 0);
        before.check();
    }
    Untouched before;
    EXPECT_EQ(image_read_png(&before.image, "missing.png", kKey), 0);
    EXPECT_EQ(image_read_png(&before.image, "", kKey), 0);
    EXPECT_EQ(image_read_png(&before.image, nullptr, kKey), 0);
    before.check();
    // The reader still works after all those failures.
    RgbaImage image;
    EXPECT_EQ(read_png_bytes(&image, good), 1);
}

TEST(ImagePng, EveryCutOffPrefixFails) {
    ScratchFolder folder;
    const std::string whole = rgb_png(6, 5, gradient);
    for (size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        const std::string cut = whole.substr(0, n);
        // The end chunk is never read, so only a cut inside it may still load.
        const bool complete = n >= whole.size() - 12;
        Untouched before;
        const uint8_t result = read_png_bytes(&before.image, cut);
        if (!complete) {
            EXPECT_EQ(result, 0);
            before.check();
        }
        MemoryFile memory(cut);
        RgbaImage image;
        // For cuts inside the end chunk neither outcome is demanded, only that file and memory
        // agree.
        EXPECT_EQ(image_read_png(&image, memory.name(), kKey), result);
    }
}

TEST(ImagePng, SizesTooLargeToHoldFailBeforeDecoding) {
    ScratchFolder folder;
    // Signature and header of a 100000 x 100000 RGB image, then the start of its data.
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &bytes, append_to_string, nullptr);
    png_set_IHDR(png, info, 100000, 100000, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Writes the signature and header without needing any pixel rows, which a picture of this size
    // could not supply.
    png_write_info(png, info);
    png_destroy_write_struct(&png, &info);
    // The chunk claims 16 bytes, and 20 zeros supply them plus a 4-byte checksum. It must fit in
    // the file, since a chunk longer than the file is refused for that reason instead of the
    // picture's size. The explicit length 8 keeps the leading zero bytes in the string.
    bytes += std::string("\0\0\0\x10IDAT", 8) + std::string(20, '\0');
    int32_t w = 0, h = 0, row = 0, channels = 0;
    ScratchFolder::write("huge.png", bytes);
    ASSERT_EQ(png_open_read("huge.png", &w, &h, &row, &channels), 1);  // the header itself is sound
    EXPECT_EQ(w, 100000);
    png_close_read();
    Untouched before;
    EXPECT_EQ(image_read_png(&before.image, "huge.png", kKey), 0);
    before.check();
}

TEST(ImagePng, ReadsAnArchiveEntryThroughItsMemoryName) {
    ScratchFolder folder;
    PackedArchiveFixture archive("host.bin", {{"Tile.PNG", rgb_png(5, 3, gradient)}});
    char name[ARCHIVE_NAME_MAX];
    // The name asked for differs from the entry in case and has a folder in front, yet finds it.
    // What comes back in name is a memory file name that the reader takes like a path.
    ASSERT_EQ(archive_finder_lookup(media_finder, "Media/tile.png", name, true), 1);
    ASSERT_TRUE(memory_file_name_is(name));
    RgbaImage image;
    ASSERT_EQ(image_read_png(&image, name, kKey), 1);
    ASSERT_EQ(image.width, 5);
    EXPECT_EQ(pixel(image, 4, 2), gradient(4, 2) | 0xff000000u);
}

TEST(ImagePng, AnOpenReadThatWasNeverClosedIsReleasedByTheNext) {
    ScratchFolder folder;
    ScratchFolder::write("a.png", rgb_png(3, 3, gradient));
    ScratchFolder::write("b.png", rgb_png(2, 5, gradient));
    int32_t w = 0, h = 0, row = 0, channels = 0;
    ASSERT_EQ(png_open_read("a.png", &w, &h, &row, &channels), 1);
    EXPECT_EQ(row, 9);
    EXPECT_EQ(channels, 3);
    // Opens the second file without closing the first; the sizes and rows that follow must all
    // belong to b.png.
    ASSERT_EQ(png_open_read("b.png", &w, &h, &row, &channels), 1);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 5);
    // The caller provides both arrays from the reported sizes, as png_read_rows is given no
    // lengths: here 6 bytes by 5 rows, and 5 row pointers for it to fill.
    std::vector<uint8_t> buffer(size_t(row) * h);
    std::vector<uint8_t*> rows(static_cast<size_t>(h));
    EXPECT_EQ(png_read_rows(buffer.data(), rows.data()), 1);
    EXPECT_EQ(rows[4], buffer.data() + 4 * row);
    // Byte 4 * 6 + 3 = 27 is the red of pixel (1, 4), which is 40.
    EXPECT_EQ(buffer[4 * row + 3], uint8_t(gradient(1, 4)));
    png_close_read();
    png_close_read();  // closing twice is harmless
}
