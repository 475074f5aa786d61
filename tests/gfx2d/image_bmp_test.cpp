// The BMP reader: every supported pixel form and header, row order, colour key, and files that
// are cut short, oversized or of another kind.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "gfx2d/image_bmp.h"
#include "system/archive_finder.h"
#include "tests/gfx2d/image_test_support.h"
#include "tests/support/packed_archive_fixture.h"

using namespace image_test;

namespace {

constexpr int32_t kKey = 0x8000ff;
// 0xBBGGRR colours of the test pictures; components 0 or 255 survive 5-5-5 exactly.
const uint32_t kColours[4] = {0x0000ff, 0x00ff00, 0xff0000, 0xffffff};

struct BmpForm {
    int bits;
    int info_size;
    bool top_down;
};

int colour_count(int bits) { return bits == 1 ? 2 : 4; }
int picture_index(int x, int y, int bits) { return (x * 7 + y * 3) % colour_count(bits); }

// "BM", the file header and a 40-byte info header: the size field as given, the pixels at
// offset, the compression, and the rest of the info header zero. A negative height is top-down.
std::string bmp_header40(uint32_t file_size, uint32_t offset, int width, int height, int bits,
                         uint32_t compression = 0) {
    std::string file = "BM";
    put32(&file, file_size);
    put32(&file, 0);
    put32(&file, offset);
    put32(&file, 40);
    put32(&file, uint32_t(width));
    put32(&file, uint32_t(height));
    put16(&file, 1);
    put16(&file, uint32_t(bits));
    put32(&file, compression);
    for (int i = 0; i < 5; ++i) put32(&file, 0);
    return file;
}

// A whole file in the given form of the picture picture_index() describes.
std::string bmp_file(int width, int height, const BmpForm& form) {
    const int bits = form.bits;
    std::string palette;
    if (bits <= 8) {
        for (int i = 0; i < (1 << bits); ++i) {
            const uint32_t c = i < colour_count(bits) ? kColours[i] : 0;
            palette += char(c >> 16 & 255);
            palette += char(c >> 8 & 255);
            palette += char(c & 255);
            if (form.info_size == 40) palette += char(0);
        }
    }
    const int row_bytes = ((width * bits + 7) / 8 + 3) / 4 * 4;
    std::string rows;
    for (int s = 0; s < height; ++s) {
        const int y = form.top_down ? s : height - 1 - s;
        std::string row(size_t(row_bytes), '\0');
        for (int x = 0; x < width; ++x) {
            const int index = picture_index(x, y, bits);
            const uint32_t c = kColours[index];
            const uint8_t r = uint8_t(c), g = uint8_t(c >> 8), b = uint8_t(c >> 16);
            if (bits == 1) {
                row[x / 8] = char(uint8_t(row[x / 8]) | index << (7 - x % 8));
            } else if (bits == 4) {
                row[x / 2] = char(uint8_t(row[x / 2]) | index << (x % 2 == 0 ? 4 : 0));
            } else if (bits == 8) {
                row[x] = char(index);
            } else if (bits == 16) {
                const uint32_t v = uint32_t(r >> 3) << 10 | uint32_t(g >> 3) << 5 | (b >> 3);
                row[2 * x] = char(v & 255);
                row[2 * x + 1] = char(v >> 8);
            } else {
                const int n = bits / 8;
                row[n * x] = char(b);
                row[n * x + 1] = char(g);
                row[n * x + 2] = char(r);
                if (n == 4) row[n * x + 3] = char(0x5a);  // ignored
            }
        }
        rows += row;
    }
    const uint32_t offset = uint32_t(14 + form.info_size + palette.size());
    const uint32_t size = uint32_t(offset + rows.size());
    if (form.info_size == 40) {
        return bmp_header40(size, offset, width, form.top_down ? -height : height, bits) +
               palette + rows;
    }
    std::string file = "BM";
    put32(&file, size);
    put32(&file, 0);
    put32(&file, offset);
    put32(&file, uint32_t(form.info_size));
    put16(&file, uint32_t(width));
    put16(&file, uint32_t(height));
    put16(&file, 1);
    put16(&file, uint32_t(bits));
    return file + palette + rows;
}

// The 24-bit 3 x 2 picture spelt out byte by byte: rows of 9 pixel bytes and 3 fill bytes,
// bottom row first.
std::string literal_3x2() {
    const std::string file = bmp_header40(54 + 24, 54, 3, 2, 24);
    const unsigned char rows[24] = {
        // bottom row: blue, green, red pixels (stored B, G, R)
        255, 0, 0, 0, 255, 0, 0, 0, 255, 0xee, 0xee, 0xee,
        // top row: (1, 2, 3), key colour (255, 0, 128), white
        3, 2, 1, 128, 0, 255, 255, 255, 255, 0xee, 0xee, 0xee};
    return file + std::string(reinterpret_cast<const char*>(rows), sizeof rows);
}

void expect_picture(const RgbaImage& image, int width, int height, int bits) {
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    EXPECT_EQ(image.has_alpha, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t c = kColours[picture_index(x, y, bits)];
            ASSERT_EQ(pixel(image, x, y), c | 0xff000000u) << "at " << x << "," << y;
        }
    }
}

// The data offset field of the file header.
uint32_t load_offset(const std::string& file) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(file[size_t(10 + i)]);
    return v;
}
void store_offset(std::string* file, uint32_t offset) {
    for (int i = 0; i < 4; ++i) (*file)[size_t(10 + i)] = char(offset >> (8 * i) & 255);
}

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += char(v);
    return out;
}

// A non-empty image, to show that a failed read empties it.
void prefill(RgbaImage* image) {
    ASSERT_TRUE(image_resize(image, 2, 2));
    image->has_alpha = 0;
}

void expect_emptied(const RgbaImage& image) {
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.capacity, 0);
    EXPECT_EQ(image.has_alpha, 1);
}

}  // namespace

TEST(ImageBmp, EveryPixelFormHeaderAndRowOrderDecodes) {
    ScratchFolder folder;
    const BmpForm forms[] = {
        {1, 40, false}, {1, 40, true},  {4, 40, false},  {4, 40, true},  {8, 40, false},
        {8, 40, true},  {16, 40, false}, {16, 40, true}, {24, 40, false}, {24, 40, true},
        {32, 40, false}, {32, 40, true}, {1, 12, false}, {4, 12, false}, {8, 12, false},
        {24, 12, false},
    };
    for (const BmpForm& form : forms) {
        SCOPED_TRACE("bits " + std::to_string(form.bits) + " header " +
                     std::to_string(form.info_size) + (form.top_down ? " top-down" : ""));
        // 33 pixels wide: every form needs fill bytes at the end of its rows.
        ScratchFolder::write("p.bmp", bmp_file(33, 3, form));
        RgbaImage image;
        ASSERT_EQ(image_read_bmp(&image, "p.bmp", kKey), 1);
        expect_picture(image, 33, 3, form.bits);
    }
}

TEST(ImageBmp, RowSizesRoundUpToFourBytes) {
    ScratchFolder folder;
    // 3 x 2 at 24 bits: 12-byte rows.
    ScratchFolder::write("a.bmp", literal_3x2());
    RgbaImage image;
    ASSERT_EQ(image_read_bmp(&image, "a.bmp", -1), 1);
    EXPECT_EQ(pixel(image, 0, 1), rgba(0, 0, 255, 255));
    EXPECT_EQ(pixel(image, 2, 1), rgba(255, 0, 0, 255));
    EXPECT_EQ(pixel(image, 0, 0), rgba(1, 2, 3, 255));
    EXPECT_EQ(pixel(image, 1, 0), rgba(255, 0, 128, 255));
    // One byte less than two 12-byte rows is a cut-off file.
    ScratchFolder::write("b.bmp", literal_3x2().substr(0, 54 + 23));
    EXPECT_EQ(image_read_bmp(&image, "b.bmp", -1), 0);
    // 1 bit, 33 wide: 8-byte rows; 4 bits, 4 wide: 4-byte rows.
    EXPECT_EQ(bmp_file(33, 2, {1, 40, false}).size(), 14u + 40 + 8 + 16);
    EXPECT_EQ(bmp_file(4, 2, {4, 40, false}).size(), 14u + 40 + 64 + 8);
    ScratchFolder::write("c.bmp", bmp_file(4, 2, {4, 40, false}));
    ASSERT_EQ(image_read_bmp(&image, "c.bmp", -1), 1);
    expect_picture(image, 4, 2, 4);
}

TEST(ImageBmp, SixteenBitsAreFiveFiveFiveWithTheTopBitIgnored) {
    ScratchFolder folder;
    std::string file = bmp_file(2, 1, {16, 40, false});
    const size_t data = file.size() - 4;
    const uint32_t v = 0x8000u | 16u << 10 | 8u << 5 | 1u;
    file[data] = char(v & 255);
    file[data + 1] = char(v >> 8);
    ScratchFolder::write("s.bmp", file);
    RgbaImage image;
    ASSERT_EQ(image_read_bmp(&image, "s.bmp", -1), 1);
    EXPECT_EQ(pixel(image, 0, 0), rgba(16 * 255 / 31, 8 * 255 / 31, 255 / 31, 255));
}

TEST(ImageBmp, ColourKeyPixelsBecomeTransparentBlack) {
    ScratchFolder folder;
    ScratchFolder::write("k.bmp", literal_3x2());
    RgbaImage image;
    ASSERT_EQ(image_read_bmp(&image, "k.bmp", kKey), 1);
    EXPECT_EQ(image.has_alpha, 0);
    EXPECT_EQ(pixel(image, 1, 0), 0u);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            if (!(x == 1 && y == 0)) {
                EXPECT_EQ(pixel(image, x, y) >> 24, 255u);
            }
        }
    }
    // Another key spares that pixel and takes the one that matches it.
    ASSERT_EQ(image_read_bmp(&image, "k.bmp", 0x030201), 1);
    EXPECT_EQ(pixel(image, 1, 0), rgba(255, 0, 128, 255));
    EXPECT_EQ(pixel(image, 0, 0), 0u);
    // A palette entry in the key colour is keyed too.
    std::string indexed = bmp_file(2, 1, {8, 40, false});
    indexed[14 + 40] = char(128);  // entry 0 becomes blue 128, green 0, red 255
    indexed[14 + 40 + 1] = 0;
    indexed[14 + 40 + 2] = char(255);
    ScratchFolder::write("i.bmp", indexed);
    ASSERT_EQ(image_read_bmp(&image, "i.bmp", kKey), 1);
    EXPECT_EQ(pixel(image, 0, 0), 0u);
}

// Each refusal of a file that begins as a BMP writes one line naming the file and the cause, on
// disk and in memory alike; a file of another kind, or none, fails without a line.
TEST(ImageBmp, FilesItCannotReadFailEmptyTheImageAndSayWhy) {
    ScratchFolder folder;
    LogHere log(folder);
    std::string v5 = bmp_file(2, 2, {24, 40, false});
    v5[14] = char(124);
    std::string v4 = v5;
    v4[14] = char(108);
    std::string two_bits = bmp_file(2, 2, {24, 40, false});
    two_bits[28] = 2;
    std::string zero_width = bmp_file(2, 2, {24, 40, false});
    zero_width.replace(18, 4, std::string(4, '\0'));
    std::string negative_width = bmp_file(2, 2, {24, 40, false});
    negative_width.replace(18, 4, std::string(4, '\xff'));
    std::string zero_height = bmp_file(2, 2, {24, 40, false});
    zero_height.replace(22, 4, std::string(4, '\0'));
    std::string core_zero_width = bmp_file(2, 2, {24, 12, false});
    core_zero_width.replace(18, 2, std::string(2, '\0'));
    std::string lowest_height = bmp_file(2, 2, {24, 40, false});
    lowest_height.replace(22, 4, std::string("\0\0\0\x80", 4));
    // Sizes whose pixel data would need gigabytes, in a file of a few bytes.
    std::string huge = bmp_file(2, 2, {24, 40, false});
    huge.replace(18, 8, std::string("\xff\xff\xff\x7f\xff\xff\xff\x7f", 8));
    std::string large = bmp_file(2, 2, {24, 40, false});
    large.replace(18, 8, std::string("\x00\x40\x00\x00\x00\x40\x00\x00", 8));  // 16384 x 16384
    std::string far_pixels = bmp_file(2, 2, {8, 40, false});
    far_pixels.replace(10, 4, std::string("\xff\xff\xff\x7f", 4));  // pixels 2 GB on
    std::string core_far_pixels = bmp_file(2, 2, {24, 12, false});
    core_far_pixels.replace(10, 4, std::string("\x00\x01\x00\x00", 4));  // at 256
    const std::string rows_cut = literal_3x2().substr(0, 54 + 23);
    std::string codes_cut = bmp_header40(0, 54 + 8, 4, 2, 8, 1) + std::string(8, '\0');
    codes_cut += bytes({4, 1, 0, 0});  // one row of four, then nothing
    const struct {
        const char* what;
        std::string file;
        const char* line;  // "" for none
    } cases[] = {
        {"124-byte header", v5, "an info header of 124 bytes is not supported"},
        {"108-byte header", v4, "an info header of 108 bytes is not supported"},
        {"2 bits per pixel", two_bits, "2 bits per pixel is not supported"},
        {"width 0", zero_width, "0 x 2 pixels is no picture"},
        {"width -1", negative_width, "-1 x 2 pixels is no picture"},
        {"height 0", zero_height, "2 x 0 pixels is no picture"},
        {"width 0, 12-byte header", core_zero_width, "0 x 2 pixels is no picture"},
        {"height INT32_MIN", lowest_height, "2 x 2147483648 pixels is more than an image may hold"},
        {"huge size", huge, "2147483647 x 2147483647 pixels is more than an image may hold"},
        {"large size", large, "16384 x 16384 pixels is more than an image may hold"},
        {"pixels past the end", far_pixels, "the file ends before its pixel data at 2147483647"},
        {"pixels past the end, 12-byte header", core_far_pixels,
         "the file ends before its pixel data at 256"},
        {"BM only", "BM", "the file ends inside its headers"},
        {"cut in the info header", bmp_file(2, 2, {24, 40, false}).substr(0, 30),
         "the file ends inside its headers"},
        {"cut in the 40-byte palette", bmp_file(2, 2, {8, 40, false}).substr(0, 54 + 100),
         "the file ends inside its palette"},
        {"cut in the 12-byte palette", bmp_file(2, 2, {8, 12, false}).substr(0, 26 + 100),
         "the file ends inside its palette"},
        {"cut in the rows", rows_cut, "the file ends inside its pixel rows"},
        {"cut in the run-length codes", codes_cut, "the file ends inside its run-length codes"},
        {"PNG file", rgb_png(2, 2, [](int, int) { return 0u; }), ""},
        {"empty file", "", ""},
        {"B only", "B", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder::write("bad.bmp", c.file);
        MemoryFile memory(c.file);
        for (const std::string& name : {std::string("bad.bmp"), std::string(memory.name())}) {
            error_log_delete();
            RgbaImage image;
            prefill(&image);
            EXPECT_EQ(image_read_bmp(&image, name.c_str(), kKey), 0);
            expect_emptied(image);
            EXPECT_EQ(log.text(), *c.line ? "BMP " + name + ": " + c.line + "\n" : "");
        }
    }
    error_log_delete();
    RgbaImage image;
    prefill(&image);
    EXPECT_EQ(image_read_bmp(&image, "missing.bmp", kKey), 0);
    expect_emptied(image);
    EXPECT_EQ(image_read_bmp(&image, "", kKey), 0);
    EXPECT_EQ(image_read_bmp(&image, nullptr, kKey), 0);
    EXPECT_EQ(log.text(), "");
}

// Pixels stand at the data offset when bytes lie between the palette and them, in both header
// forms; an offset that points into the headers reads the pixels right after them.
TEST(ImageBmp, PixelsAreReadFromTheDataOffset) {
    ScratchFolder folder;
    for (const BmpForm& form : {BmpForm{24, 12, false}, BmpForm{24, 40, false},
                                BmpForm{8, 12, false}, BmpForm{8, 40, false},
                                BmpForm{4, 12, false}, BmpForm{32, 40, true}}) {
        SCOPED_TRACE("bits " + std::to_string(form.bits) + " header " +
                     std::to_string(form.info_size));
        const std::string plain = bmp_file(3, 2, form);
        const uint32_t offset = load_offset(plain);
        for (const uint32_t gap : {1u, 4u, 1000u}) {
            SCOPED_TRACE(gap);
            std::string spaced = plain;
            spaced.insert(offset, std::string(gap, '\xaa'));
            store_offset(&spaced, offset + gap);
            ScratchFolder::write("g.bmp", spaced);
            RgbaImage image;
            ASSERT_EQ(image_read_bmp(&image, "g.bmp", kKey), 1);
            expect_picture(image, 3, 2, form.bits);
        }
        // Without a palette, an offset short of the pixels changes nothing.
        for (const uint32_t early : {0u, 14u, offset - 1}) {
            if (form.bits <= 8) break;
            std::string file = plain;
            store_offset(&file, early);
            ScratchFolder::write("e.bmp", file);
            RgbaImage image;
            ASSERT_EQ(image_read_bmp(&image, "e.bmp", kKey), 1) << early;
            expect_picture(image, 3, 2, form.bits);
        }
    }
    // The 1 x 1 red picture of 24 bits with a 12-byte header and four bytes before its pixels.
    std::string red = "BM";
    put32(&red, 14 + 12 + 4 + 4);
    put32(&red, 0);
    put32(&red, 14 + 12 + 4);
    put32(&red, 12);
    put16(&red, 1);
    put16(&red, 1);
    put16(&red, 1);
    put16(&red, 24);
    red += std::string("\xaa\xaa\xaa\xaa", 4);
    red += std::string("\0\0\xff\0", 4);
    ScratchFolder::write("red.bmp", red);
    RgbaImage image;
    ASSERT_EQ(image_read_bmp(&image, "red.bmp", -1), 1);
    EXPECT_EQ(pixel(image, 0, 0), rgba(255, 0, 0, 255));
}

TEST(ImageBmp, EveryCutOffPrefixFailsOnDiskAndInMemory) {
    ScratchFolder folder;
    for (const BmpForm& form : {BmpForm{8, 40, false}, BmpForm{4, 12, false}}) {
        const std::string whole = bmp_file(5, 3, form);
        for (size_t n = 0; n < whole.size(); ++n) {
            SCOPED_TRACE(n);
            const std::string cut = whole.substr(0, n);
            ScratchFolder::write("cut.bmp", cut);
            RgbaImage image;
            EXPECT_EQ(image_read_bmp(&image, "cut.bmp", kKey), 0);
            MemoryFile memory(cut);
            EXPECT_EQ(image_read_bmp(&image, memory.name(), kKey), 0);
        }
    }
}

TEST(ImageBmp, IndexesBeyondTheStoredPaletteReadAsBlack) {
    ScratchFolder folder;
    // An 8-bit file whose palette holds two entries; the pixels use indexes 1 and 200.
    std::string file = bmp_header40(0, 54 + 8, 2, 1, 8);
    file += std::string("\0\0\0\0\x10\x20\x30\0", 8);
    file += std::string("\x01\xc8\0\0", 4);
    ScratchFolder::write("p.bmp", file);
    RgbaImage image;
    ASSERT_EQ(image_read_bmp(&image, "p.bmp", -1), 1);
    EXPECT_EQ(pixel(image, 0, 0), rgba(0x30, 0x20, 0x10, 255));
    EXPECT_EQ(pixel(image, 1, 0), rgba(0, 0, 0, 255));
}

TEST(ImageBmp, ReadsAnArchiveEntryThroughItsMemoryName) {
    ScratchFolder folder;
    PackedArchiveFixture archive("host.bin", {{"sprite.bmp", bmp_file(7, 4, {24, 40, true})}});
    char name[ARCHIVE_NAME_MAX];
    ASSERT_EQ(archive_finder_lookup(media_finder, "Media/sprite.bmp", name, true), 1);
    ASSERT_TRUE(memory_file_name_is(name));
    RgbaImage image;
    ASSERT_EQ(image_read_bmp(&image, name, kKey), 1);
    expect_picture(image, 7, 4, 24);
}

TEST(ImageBmp, ReusesALargeEnoughBuffer) {
    ScratchFolder folder;
    ScratchFolder::write("big.bmp", bmp_file(8, 8, {24, 40, false}));
    ScratchFolder::write("small.bmp", bmp_file(3, 2, {24, 40, false}));
    RgbaImage image;
    ASSERT_EQ(image_read_bmp(&image, "big.bmp", kKey), 1);
    ASSERT_EQ(image_read_bmp(&image, "small.bmp", kKey), 1);
    EXPECT_EQ(image.capacity, 8 * 8 * 4);
    expect_picture(image, 3, 2, 24);
}

namespace {

// Palette entry i of the run-length files: blue i * 16, green 255 - i * 16, red i.
uint32_t rle_colour(int i) { return rgba(uint32_t(i), uint32_t(255 - i * 16), uint32_t(i * 16), 255); }

// A 40-byte-header file with a 16-entry palette and the given compression, then data as stored.
std::string coded_file(int width, int height, int bits, uint32_t compression,
                       const std::string& data) {
    std::string palette;
    for (int i = 0; i < 16; ++i) palette += std::string{char(i * 16), char(255 - i * 16), char(i), 0};
    return bmp_header40(uint32_t(54 + palette.size() + data.size()), uint32_t(54 + palette.size()),
                        width, height, bits, compression) +
           palette + data;
}

// A 32-bit or 16-bit file of bmp_file's picture stored with bit-field masks.
std::string with_masks(int bits, uint32_t red, uint32_t green, uint32_t blue) {
    std::string file = bmp_file(5, 2, {bits, 40, false});
    std::string masks;
    put32(&masks, red);
    put32(&masks, green);
    put32(&masks, blue);
    file.insert(54, masks);
    file[10] = char(54 + 12);
    file[30] = 3;
    return file;
}

}  // namespace

TEST(ImageBmp, RunLengthCodesDecodeToTheirPixels) {
    ScratchFolder folder;
    struct Case {
        const char* what;
        int bits;
        std::string codes;
        std::vector<std::string> rows;  // from the top, palette indexes in hex, '.' untouched
    } cases[] = {
        {"8 bits: runs, absolute runs with and without a pad byte, a move, the right edge",
         8,
         bytes({3, 1, 0, 3, 2, 3, 4, 0, 0, 0,               // bottom row: run of 3, absolute 3
                2, 5, 0, 2, 2, 1, 2, 6, 0, 0,               // run of 2, move 2 right 1 up, run
                0, 4, 1, 2, 3, 4, 4, 8, 0, 1}),             // absolute 4, run past the edge, end
         {"123488", "....66", "55....", "111234"}},
        {"4 bits: alternating runs, absolute runs padded to 16 bits, a move",
         4,
         bytes({5, 0x12, 0, 0,                               // bottom row
                0, 5, 0x34, 0x56, 0x70, 0, 0, 0,             // absolute 5 in 3 bytes and a pad
                2, 0xab, 0, 2, 1, 0, 2, 0xcd, 0, 1}),         // run, move right, run, end
         {"ab.cd", "34567", "12121"}},
        {"a stream that reaches the last row needs no end code",
         8, bytes({2, 9, 0, 0, 1, 3, 0, 0}), {"3.", "99"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int width = int(c.rows[0].size()), height = int(c.rows.size());
        const std::string file = coded_file(width, height, c.bits, c.bits == 8 ? 1 : 2, c.codes);
        for (bool memory : {false, true}) {
            ScratchFolder::write("r.bmp", file);
            MemoryFile block(file);
            RgbaImage image;
            prefill(&image);
            ASSERT_EQ(image_read_bmp(&image, memory ? block.name() : "r.bmp", -1), 1);
            ASSERT_EQ(image.width, width);
            ASSERT_EQ(image.height, height);
            EXPECT_EQ(image.has_alpha, 0);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const char ch = c.rows[size_t(y)][size_t(x)];
                    const uint32_t want = ch == '.' ? 0u : rle_colour(std::stoi(std::string(1, ch), nullptr, 16));
                    EXPECT_EQ(pixel(image, x, y), want) << "at " << x << "," << y;
                }
        }
        // Cut anywhere before its end, the stream is a broken file.
        for (size_t n = 0; n < c.codes.size(); ++n) {
            SCOPED_TRACE(n);
            MemoryFile cut(coded_file(width, height, c.bits, c.bits == 8 ? 1 : 2, c.codes.substr(0, n)));
            RgbaImage image;
            EXPECT_EQ(image_read_bmp(&image, cut.name(), -1), 0);
        }
    }
    // The colour key applies to decoded runs.
    MemoryFile keyed(coded_file(2, 1, 8, 1, bytes({1, 2, 1, 3, 0, 1})));
    RgbaImage image;
    ASSERT_EQ(image_read_bmp(&image, keyed.name(), 2 | (255 - 32) << 8 | 32 << 16), 1);
    EXPECT_EQ(pixel(image, 0, 0), 0u);
    EXPECT_EQ(pixel(image, 1, 0), rle_colour(3));
}

TEST(ImageBmp, CompressionsItCannotDecodeFailWithALogLine) {
    ScratchFolder folder;
    LogHere log(folder);
    const std::string codes = bytes({2, 1, 0, 1});
    const struct {
        const char* what;
        std::string file;
        const char* line;
    } refused[] = {
        {"8-bit codes at 4 bits", coded_file(2, 1, 4, 1, codes), "compression 1 at 4 bits"},
        {"4-bit codes at 8 bits", coded_file(2, 1, 8, 2, codes), "compression 2 at 8 bits"},
        {"embedded JPEG", coded_file(2, 1, 24, 4, std::string(8, '\0')), "compression 4 at 24 bits"},
        {"unknown code", coded_file(2, 1, 8, 77, std::string(4, '\0')), "compression 77 at 8 bits"},
        {"bit fields at 8 bits", coded_file(2, 1, 8, 3, std::string(4, '\0')), "compression 3 at 8 bits"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        ScratchFolder::write("c.bmp", c.file);
        error_log_delete();
        RgbaImage image;
        prefill(&image);
        EXPECT_EQ(image_read_bmp(&image, "c.bmp", -1), 0);
        expect_emptied(image);
        EXPECT_EQ(log.text(), "BMP c.bmp: " + std::string(c.line) + " per pixel is not supported\n");
    }
    // Masks that overlap or are not one run of bits.
    const struct {
        std::string file;
        const char* masks;
    } bad_masks[] = {
        {with_masks(16, 0xF800, 0x0FE0, 0x001F), "0xf800 0xfe0 0x1f"},
        {with_masks(32, 0xFF0000, 0xFF00, 0xFF0000), "0xff0000 0xff00 0xff0000"},
        {with_masks(16, 0xF801, 0x07E0, 0x001E), "0xf801 0x7e0 0x1e"},
        {with_masks(32, 0xFF0000, 0xF0F0, 0xFF), "0xff0000 0xf0f0 0xff"},
    };
    for (const auto& c : bad_masks) {
        SCOPED_TRACE(c.masks);
        ScratchFolder::write("c.bmp", c.file);
        error_log_delete();
        RgbaImage image;
        prefill(&image);
        EXPECT_EQ(image_read_bmp(&image, "c.bmp", -1), 0);
        expect_emptied(image);
        EXPECT_EQ(log.text(), "BMP c.bmp: bit-field masks " + std::string(c.masks) +
                                  " overlap or are not contiguous\n");
    }
    // Bit fields whose masks the header leaves no room for.
    std::string short_masks = with_masks(16, 0xF800, 0x07E0, 0x001F);
    short_masks.erase(54 + 8, 4);
    short_masks[10] = char(54 + 8);
    ScratchFolder::write("c.bmp", short_masks);
    error_log_delete();
    RgbaImage image;
    EXPECT_EQ(image_read_bmp(&image, "c.bmp", -1), 0);
    EXPECT_EQ(log.text(), "BMP c.bmp: compression 3 at 16 bits per pixel is not supported\n");

    // Masks that describe the plain layouts decode as the uncompressed file does.
    for (const int bits : {16, 32}) {
        SCOPED_TRACE(bits);
        ScratchFolder::write("m.bmp", bits == 16 ? with_masks(16, 0x7C00, 0x03E0, 0x001F)
                                                 : with_masks(32, 0xFF0000, 0xFF00, 0xFF));
        RgbaImage image;
        ASSERT_EQ(image_read_bmp(&image, "m.bmp", kKey), 1);
        expect_picture(image, 5, 2, bits);
    }
}

namespace {

struct Masks {
    uint32_t red, green, blue;
};

// A 3 x 2 file of the given bits with bit-field masks, pixel i holding the raw channel values
// values[i] (each at most its mask's largest value) placed by the masks.
std::string bit_field_file(int bits, Masks m, const std::vector<std::array<uint32_t, 3>>& values) {
    const int width = 3, height = 2;
    const int row_bytes = (width * bits / 8 + 3) / 4 * 4;
    // Top-down rows (a negative height), compression 3: bit fields.
    std::string file =
        bmp_header40(uint32_t(54 + 12 + row_bytes * height), 54 + 12, width, -height, bits, 3);
    put32(&file, m.red);
    put32(&file, m.green);
    put32(&file, m.blue);
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            const auto& v = values[size_t(y * width + x)];
            const uint32_t p = v[0] << __builtin_ctz(m.red) | v[1] << __builtin_ctz(m.green) |
                               v[2] << __builtin_ctz(m.blue);
            if (bits == 16) {
                put16(&row, p);
            } else {
                put32(&row, p);
            }
        }
        row.resize(size_t(row_bytes), '\0');
        file += row;
    }
    return file;
}

}  // namespace

TEST(ImageBmp, BitFieldMasksDecodeToTheColoursWritten) {
    ScratchFolder folder;
    const struct {
        const char* what;
        int bits;
        Masks masks;
    } layouts[] = {
        {"5-6-5", 16, {0xF800, 0x07E0, 0x001F}},
        {"5-5-5", 16, {0x7C00, 0x03E0, 0x001F}},
        {"blue, green, red at the top", 16, {0x000F, 0x00F0, 0x0F00}},
        {"red, green, blue bytes", 32, {0x0000FF, 0x00FF00, 0xFF0000}},
        {"bytes in the top three", 32, {0xFF000000, 0x00FF0000, 0x0000FF00}},
        {"10-10-10", 32, {0x3FF00000, 0x000FFC00, 0x000003FF}},
    };
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.what);
        const uint32_t most[3] = {l.masks.red >> __builtin_ctz(l.masks.red),
                                  l.masks.green >> __builtin_ctz(l.masks.green),
                                  l.masks.blue >> __builtin_ctz(l.masks.blue)};
        // Black, the three primaries, white and one colour between.
        const std::vector<std::array<uint32_t, 3>> values = {
            {0, 0, 0},       {most[0], 0, 0},
            {0, most[1], 0}, {0, 0, most[2]},
            {most[0], most[1], most[2]}, {most[0] / 3, most[1] / 2, most[2] * 2 / 3}};
        ScratchFolder::write("f.bmp", bit_field_file(l.bits, l.masks, values));
        RgbaImage image;
        ASSERT_EQ(image_read_bmp(&image, "f.bmp", -1), 1);
        EXPECT_EQ(image.has_alpha, 0);
        for (int i = 0; i < 6; ++i) {
            const auto& v = values[size_t(i)];
            EXPECT_EQ(pixel(image, i % 3, i / 3),
                      rgba(v[0] * 255 / most[0], v[1] * 255 / most[1], v[2] * 255 / most[2], 255))
                << i;
        }
    }
    // The colour key applies to the decoded colour: red 255, green 0, blue 128.
    ScratchFolder::write("k.bmp", bit_field_file(32, {0xFF, 0xFF00, 0xFF0000},
                                                 {{255, 0, 128}, {255, 0, 127}, {0, 0, 0},
                                                  {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));
    RgbaImage image;
    ASSERT_EQ(image_read_bmp(&image, "k.bmp", kKey), 1);
    EXPECT_EQ(pixel(image, 0, 0), 0u);
    EXPECT_EQ(pixel(image, 1, 0), rgba(255, 0, 127, 255));
}
