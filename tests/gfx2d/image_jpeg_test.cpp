// The JPEG reader: grey, colour and four-component files, the disk-only rule, and damaged or
// oversized files that must fail without ending the process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx2d/image_jpeg.h"
#include "platform/process.h"
#include "system/archive_finder.h"
#include "system/error_log.h"
#include "tests/gfx2d/image_test_support.h"
#include "tests/support/environment.h"
#include "tests/support/packed_archive_fixture.h"

using namespace image_test;

namespace {

// Repeats one pixel's samples width * height times, so the length of sample must equal the
// component count passed to jpeg_bytes. For example, flat(9, 5, {77}) gives 45 bytes.
std::vector<uint8_t> flat(int width, int height, std::vector<uint8_t> sample) {
    std::vector<uint8_t> all;
    for (int i = 0; i < width * height; ++i) all.insert(all.end(), sample.begin(), sample.end());
    return all;
}

// A single flat colour survives lossy compression almost unchanged, so a small tolerance is enough
// when the result is compared.
std::string colour_jpeg(int width = 16, int height = 8) {
    return jpeg_bytes(width, height, 3, JCS_RGB, flat(width, height, {200, 100, 50}));
}

// ASSERT_NEAR returns from this helper at the first bad component, which avoids a failure per
// pixel, but the calling test still carries on.
void expect_near_everywhere(const RgbaImage& image, uint32_t expected, int tolerance) {
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const uint32_t p = pixel(image, x, y);
            for (int c = 0; c < 4; ++c) {
                const int got = int(p >> (8 * c) & 255), want = int(expected >> (8 * c) & 255);
                ASSERT_NEAR(got, want, tolerance) << "component " << c << " at " << x << "," << y;
            }
        }
    }
}

}  // namespace

TEST(ImageJpeg, ColourGreyAndFourComponentFilesLoad) {
    ScratchFolder folder;
    ScratchFolder::write("c.jpg", colour_jpeg(16, 8));
    ScratchFolder::write("g.jpg", jpeg_bytes(9, 5, 1, JCS_GRAYSCALE, flat(9, 5, {77})));
    ScratchFolder::write("k.jpg", jpeg_bytes(8, 8, 4, JCS_CMYK, flat(8, 8, {10, 60, 120, 240})));
    RgbaImage image;
    ASSERT_EQ(image_read_jpeg(&image, "c.jpg"), 1);
    EXPECT_EQ(image.width, 16);
    EXPECT_EQ(image.height, 8);
    EXPECT_EQ(image.has_alpha, 0);
    expect_near_everywhere(image, rgba(200, 100, 50, 255), 4);

    ASSERT_EQ(image_read_jpeg(&image, "g.jpg"), 1);
    EXPECT_EQ(image.width, 9);
    EXPECT_EQ(image.height, 5);
    EXPECT_EQ(image.has_alpha, 0);
    const uint32_t g = pixel(image, 4, 2) & 255;
    EXPECT_NEAR(int(g), 77, 2);
    // The level may be off by up to 2 after compression, so the decoded value itself becomes the
    // reference. Tolerance 0 then demands that red, green and blue are identical and that each
    // pixel matches.
    expect_near_everywhere(image, rgba(g, g, g, 255), 0);

    RgbaImage four;
    ASSERT_EQ(image_read_jpeg(&four, "k.jpg"), 1);
    EXPECT_EQ(four.has_alpha, 1);
    // The four stored components come back in order as the four bytes of the pixel, the last one
    // as alpha, with no conversion from CMYK to RGB.
    expect_near_everywhere(four, rgba(10, 60, 120, 240), 4);
}

TEST(ImageJpeg, OnlyExistingDiskFilesAreRead) {
    ScratchFolder folder;
    const std::string bytes = colour_jpeg();
    // The archive entry and the memory file below hold the same valid JPEG bytes, so a refusal
    // must come from where the data lives and not from its content.
    PackedArchiveFixture archive("host.bin", {{"1.jpg", bytes}});
    char name[ARCHIVE_NAME_MAX];
    ASSERT_EQ(archive_finder_lookup(media_finder, "photos/1.jpg", name, true), 1);
    ASSERT_TRUE(memory_file_name_is(name));
    MemoryFile memory(bytes);
    std::filesystem::create_directory("folder.jpg");
    RgbaImage image;
    // The 1 x 1 size is a marker: the JPEG is 16 x 8, so a width still at 1 shows that a failed
    // read did not resize the image.
    ASSERT_TRUE(image_resize(&image, 1, 1));
    // The cast is needed because a braced list must have one element type, and the char array
    // would otherwise not agree with the string literals.
    for (const char* n : {static_cast<const char*>(name), memory.name(), "folder.jpg", "missing.jpg", ""}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(image_read_jpeg(&image, n), 0);
        EXPECT_EQ(image.width, 1);
    }
    EXPECT_EQ(image_read_jpeg(&image, nullptr), 0);
    // Names are found without regard to case, as for the other readers.
    ScratchFolder::write("Photo.JPG", bytes);
    EXPECT_EQ(image_read_jpeg(&image, "photo.jpg"), 1);
}

TEST(ImageJpeg, DamagedFilesFailAndTheProgramGoesOn) {
    ScratchFolder folder;
    const std::string good = colour_jpeg(32, 32);
    std::string no_start = good;
    no_start[1] = 0;  // not a start-of-image marker
    // The frame header of a 65000 x 65000 picture.
    std::string huge = good;
    const size_t sof = huge.find("\xff\xc0");
    // Without this check a missing marker would go unnoticed: npos + 5 wraps round to 4, and the
    // replace would overwrite bytes near the start of the file.
    ASSERT_NE(sof, std::string::npos);
    // After the marker come two length bytes and one precision byte, so height and width start at
    // offset 5, two big-endian bytes each. 0xfde8 is 65000; three bytes per pixel would need
    // 12,675,000,000 bytes, more than 32 bits can count.
    huge.replace(sof + 5, 4, std::string("\xfd\xe8\xfd\xe8", 4));
    const std::pair<const char*, std::string> cases[] = {
        {"header cut short", good.substr(0, 100)},
        {"two bytes", good.substr(0, 2)},
        {"no start marker", no_start},
        {"PNG", rgb_png(2, 2, [](int, int) { return 0u; })},
        {"huge", huge},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        ScratchFolder::write("bad.jpg", c.second);
        RgbaImage image;
        ASSERT_TRUE(image_resize(&image, 3, 3));
        EXPECT_EQ(image_read_jpeg(&image, "bad.jpg"), 0);
        EXPECT_EQ(image.width, 3);
    }
    // Data cut off inside the scan: the library fills the rest and carries on.
    for (size_t n = good.size() / 2; n < good.size(); n += 37) {
        ScratchFolder::write("cut.jpg", good.substr(0, n));
        RgbaImage image;
        // Either result is accepted for a cut file, but a reported success must carry the full
        // width from the header.
        if (image_read_jpeg(&image, "cut.jpg")) {
            EXPECT_EQ(image.width, 32);
        }
    }
    RgbaImage image;
    ScratchFolder::write("good.jpg", good);
    // Reading an intact file last shows that the earlier failures left no state behind that blocks
    // a later decode.
    EXPECT_EQ(image_read_jpeg(&image, "good.jpg"), 1);
}

TEST(ImageJpeg, UnsupportedComponentCountsAreLoggedAndFail) {
    ScratchFolder folder;
    qx_test::SavedEnvironment saved({"TMPDIR"});  // the test points it at its own folder
    platform_env_set("TMPDIR", folder.path().c_str());
    ScratchFolder::write("two.jpg", jpeg_bytes(8, 8, 2, JCS_UNKNOWN, flat(8, 8, {1, 2})));
    int32_t w = 0, h = 0, n = 0;
    uint8_t* decoded = nullptr;
    // Decoding itself succeeds with two components; it is image_read_jpeg, further down, that
    // turns the count away.
    ASSERT_EQ(jpeg_read_file("two.jpg", &w, &h, &n, &decoded), 1);
    EXPECT_EQ(n, 2);
    // The caller owns the decoded buffer and releases it with free, not delete.
    std::free(decoded);
    RgbaImage image;
    ASSERT_TRUE(image_resize(&image, 1, 1));
    EXPECT_EQ(image_read_jpeg(&image, "two.jpg"), 0);
    EXPECT_EQ(image.width, 1);
    // The whole log is compared, so one extra line from an earlier step would also fail the test.
    EXPECT_EQ(ScratchFolder::read(error_log_path()), "JPEG: Channels: 2 not supported!\n");
}

TEST(ImageJpeg, TheDecodedBufferHoldsRowsOfWidthTimesComponents) {
    ScratchFolder folder;
    std::vector<uint8_t> samples;
    // The change from 0 to 255 falls at row 8, on the edge of an 8 x 8 JPEG block, so the sharp
    // step causes no ringing inside a block.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) samples.push_back(y < 8 ? 0 : 255);
    ScratchFolder::write("rows.jpg", jpeg_bytes(24, 16, 1, JCS_GRAYSCALE, samples));
    int32_t w = 0, h = 0, n = 0;
    uint8_t* decoded = nullptr;
    ASSERT_EQ(jpeg_read_file("rows.jpg", &w, &h, &n, &decoded), 1);
    EXPECT_EQ(w, 24);
    EXPECT_EQ(h, 16);
    EXPECT_EQ(n, 1);
    // Samples are addressed as row * width + column with no padding between rows: row 3, column 5
    // is index 77, and row 12 below is index 293 of 384.
    EXPECT_LT(decoded[3 * 24 + 5], 16);    // top half dark
    EXPECT_GT(decoded[12 * 24 + 5], 240);  // bottom half light
    std::free(decoded);
}
