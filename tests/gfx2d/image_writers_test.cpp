// The image writers: the format chosen by the name, the BMP layout byte by byte, round trips
// through the readers, and names that cannot be written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gfx2d/image_bmp.h"
#include "gfx2d/image_jpeg.h"
#include "gfx2d/image_png.h"
#include "gfx2d/image_writers.h"
#include "tests/gfx2d/image_test_support.h"
#include "tests/support/acl_saves.h"
#include "tests/support/failed_saves.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/link_saves.h"
#include "tests/support/private_saves.h"
#include "tests/support/special_targets.h"

using namespace image_test;

namespace {

constexpr int32_t kKey = 0x8000ff;

uint32_t le32_at(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(s[at + i])) << (8 * i);
    return v;
}
uint32_t le16_at(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8;
}

RgbaImage sample(int width = 3, int height = 2) {
    return make_image(width, height, [](int x, int y) {
        return x == 1 && y == 0 ? rgba(9, 9, 9, 128) : rgba(x * 80, y * 100, 40, 255);
    });
}

enum Format { kBmp, kPng, kJpeg };

Format format_of(const std::string& bytes) {
    if (bytes.compare(0, 2, "BM") == 0) return kBmp;
    if (bytes.compare(1, 3, "PNG") == 0) return kPng;
    EXPECT_EQ(bytes.compare(0, 2, "\xff\xd8"), 0);
    return kJpeg;
}

}  // namespace

TEST(ImageWriters, TheNameChoosesTheFormat) {
    ScratchFolder folder;
    const std::pair<const char*, Format> cases[] = {
        {"a.png", kPng},   {"b.PNG", kPng},  {"c.pNg", kPng},  {"d.jpg", kJpeg},
        {"e.JpG", kJpeg},  {"f.jpeg", kBmp}, {"g.bmp", kBmp},  {"h", kBmp},
        {".png", kBmp},    {".jpg", kBmp},   {"i.png.txt", kBmp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        RgbaImage image = sample();
        ASSERT_EQ(image_write_file(c.first, &image), 1);
        EXPECT_EQ(format_of(ScratchFolder::read(c.first)), c.second);
    }
}

TEST(ImageWriters, BmpIsTwentyFourBitBottomUpWithTransparentPixelsInTheKeyColour) {
    ScratchFolder folder;
    RgbaImage image = sample(3, 2);
    ASSERT_EQ(image_write_file("s.bmp", &image), 1);
    const std::string bytes = ScratchFolder::read("s.bmp");
    ASSERT_EQ(bytes.size(), 54u + 2 * 12);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(le32_at(bytes, 2), 54u + 24);
    EXPECT_EQ(le32_at(bytes, 6), 0u);
    EXPECT_EQ(le32_at(bytes, 10), 54u);
    EXPECT_EQ(le32_at(bytes, 14), 40u);
    EXPECT_EQ(le32_at(bytes, 18), 3u);
    EXPECT_EQ(le32_at(bytes, 22), 2u);
    EXPECT_EQ(le16_at(bytes, 26), 1u);
    EXPECT_EQ(le16_at(bytes, 28), 24u);
    EXPECT_EQ(le32_at(bytes, 30), 0u);
    EXPECT_EQ(le32_at(bytes, 34), 0u);
    EXPECT_EQ(le32_at(bytes, 38), 10000u);
    EXPECT_EQ(le32_at(bytes, 42), 10000u);
    EXPECT_EQ(le32_at(bytes, 46), 0u);
    EXPECT_EQ(le32_at(bytes, 50), 0u);
    // First stored row is the bottom row (y = 1): B, G, R per pixel, then fill.
    const std::string bottom = bytes.substr(54, 12);
    EXPECT_EQ(bottom.substr(0, 9), std::string("\x28\x64\x00\x28\x64\x50\x28\x64\xa0", 9));
    // The top row's half-transparent pixel is written in 0x8000ff.
    EXPECT_EQ(bytes.substr(66 + 3, 3), std::string("\x80\x00\xff", 3));

    // Loaded back with the default key, that pixel is transparent again.
    RgbaImage back;
    ASSERT_EQ(image_read_bmp(&back, "s.bmp", kKey), 1);
    EXPECT_EQ(pixel(back, 1, 0), 0u);
    EXPECT_EQ(pixel(back, 0, 1), rgba(0, 100, 40, 255));
    EXPECT_EQ(pixel(back, 2, 0), rgba(160, 0, 40, 255));
}

TEST(ImageWriters, PngRoundTripKeepsEveryByte) {
    ScratchFolder folder;
    RgbaImage image = make_image(7, 5, [](int x, int y) { return rgba(x * 30, y * 50, x ^ y, x * y * 9); });
    ASSERT_EQ(image_write_file("r.png", &image), 1);
    RgbaImage back;
    ASSERT_EQ(image_read_png(&back, "r.png", kKey), 1);
    EXPECT_EQ(back.has_alpha, 1);
    ASSERT_EQ(back.width, 7);
    ASSERT_EQ(back.height, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(pixel(back, x, y), pixel(image, x, y));
}

TEST(ImageWriters, JpegDropsAlphaKeepsColoursAndLeavesTheImageSwapped) {
    ScratchFolder folder;
    RgbaImage image = make_image(16, 16, [](int, int) { return rgba(220, 120, 30, 7); });
    ASSERT_EQ(image_write_file("p.jpg", &image), 1);
    EXPECT_EQ(pixel(image, 5, 5), rgba(30, 120, 220, 7));
    RgbaImage back;
    ASSERT_EQ(image_read_jpeg(&back, "p.jpg"), 1);
    EXPECT_EQ(back.has_alpha, 0);
    const uint32_t p = pixel(back, 8, 8);
    EXPECT_NEAR(int(p & 255), 220, 4);
    EXPECT_NEAR(int(p >> 8 & 255), 120, 4);
    EXPECT_NEAR(int(p >> 16 & 255), 30, 4);
    EXPECT_EQ(p >> 24, 255u);
}

TEST(ImageWriters, MemoryNamesAndUncreatableFilesFailForEveryFormat) {
    ScratchFolder folder;
    MemoryFile memory("existing block");
    const std::string memory_name = memory.name();
    for (const std::string& name :
         {memory_name, memory_name + ".png", memory_name + ".jpg", std::string("mem://x.bmp"),
          std::string("no/such/folder/x.png"), std::string("no/such/folder/x.jpg"),
          std::string("no/such/folder/x.bmp")}) {
        SCOPED_TRACE(name);
        RgbaImage image = sample();
        EXPECT_EQ(image_write_file(name.c_str(), &image), 0);
    }
    EXPECT_EQ(folder.listing(), "");
    RgbaImage image = sample();
    EXPECT_EQ(image_write_file(nullptr, &image), 0);
    EXPECT_EQ(png_write_file(nullptr, image.pixels, 3, 2), 0);
    EXPECT_EQ(jpeg_write_file(nullptr, image.pixels, 3, 2), 0);
}

TEST(ImageWriters, AnExistingFileOrEmptyFolderOfTheNameIsReplaced) {
    ScratchFolder folder;
    for (const char* name : {"x.bmp", "x.png"}) {
        SCOPED_TRACE(name);
        std::filesystem::create_directory(name);
        RgbaImage image = sample();
        ASSERT_EQ(image_write_file(name, &image), 1);
        EXPECT_TRUE(std::filesystem::is_regular_file(name));
    }
    ScratchFolder::write("old.jpg", std::string(100000, 'z'));
    RgbaImage image = sample();
    ASSERT_EQ(image_write_file("old.jpg", &image), 1);
    EXPECT_LT(ScratchFolder::read("old.jpg").size(), 10000u);
}

TEST(ImageWriters, EmptyImagesFailAsPngAndJpegWithoutLeavingAFile) {
    ScratchFolder folder;
    RgbaImage empty;
    EXPECT_EQ(image_write_file("e.png", &empty), 0);
    EXPECT_EQ(image_write_file("e.jpg", &empty), 0);
    EXPECT_EQ(folder.listing(), "");
    ASSERT_EQ(image_write_file("e.bmp", &empty), 1);
    EXPECT_EQ(ScratchFolder::read("e.bmp").size(), 54u);
}

namespace {

// A picture that no format squeezes much: its files run to tens of kilobytes.
RgbaImage noise(int side, uint32_t seed) {
    return make_image(side, side, [&seed](int, int) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) | 0xFF000000u;
    });
}

}  // namespace

// A save whose writes fail part-way (here at a file-size limit, as on a full disk) fails and
// leaves the picture it was to replace byte for byte, whatever the format and however the writer
// fails: a short write, or a library error that jumps back. Nothing else is left in the folder.
TEST(ImageWriters, ASaveThatFailsPartWayLeavesTheOldPictureWhole) {
    ScratchFolder folder;
    for (const char* name : {"old.bmp", "old.png", "old.jpg"}) {
        SCOPED_TRACE(name);
        RgbaImage before = noise(24, 1);
        ASSERT_EQ(image_write_file(name, &before), 1);
        const std::string old_bytes = ScratchFolder::read(name);
        RgbaImage after = noise(256, 2);
        {
            FileSizeLimit limit(old_bytes.size() + 1000);
            EXPECT_EQ(image_write_file(name, &after), 0);
        }
        EXPECT_EQ(ScratchFolder::read(name), old_bytes);
        EXPECT_EQ(folder.listing(), std::string(name) + "|");
        std::filesystem::remove(name);
    }
}

// Each writer's save of one picture, as a save case over an old file.
std::vector<qx_test::SaveCase> picture_save_cases() {
    std::vector<qx_test::SaveCase> cases;
    for (const std::string name : {"x.bmp", "x.png", "x.jpg"}) {
        const auto save = [](const std::string& path) -> std::optional<bool> {
            RgbaImage image = noise(24, 5);
            return image_write_file(path.c_str(), &image) == 1;
        };
        EXPECT_EQ(save(name), true);
        cases.push_back({name, "the old picture", ScratchFolder::read(name), nullptr, save});
        std::filesystem::remove(name);
    }
    return cases;
}

// A save whose flush or close of the new file fails is no save either: 0, the old picture kept.
// Nor is one that cannot examine the old picture or the new file, or read or give the ACL.
TEST(ImageWriters, AFailedFlushOrCloseKeepsTheOldPicture) {
    ScratchFolder folder;
    qx_test::expect_failed_saves_keep_the_old_file(picture_save_cases());
    qx_test::expect_failed_saves_keep_the_old_file(
        picture_save_cases(), {{FileCall::fstatat, EIO}, {FileCall::fstatat, ELOOP},
                               {FileCall::fstatat, EACCES}, {FileCall::fstat, EIO},
                               {FileCall::acl_get_fd, EIO}});
    qx_test::expect_failed_saves_keep_the_old_file(
        picture_save_cases(),
        {{FileCall::acl_get_fd, EIO}, {FileCall::acl_set_fd, EIO}, {FileCall::acl_set_fd, EPERM}},
        "u::rw-,u:7104:r--,g::---,m::r--,o::---");
}

// The new picture gives nobody else access while it is written, and once saved has the old
// picture's permissions or a new file's.
TEST(ImageWriters, ANewPictureGivesOthersNothingUntilItIsSaved) {
    ScratchFolder folder;
    qx_test::expect_new_files_give_others_nothing(picture_save_cases());
}

// Saves resolve links as the system does, keep to the folder they opened and keep the ACL.
TEST(ImageWriters, SavesResolveLinksOnceAndKeepTheirFolderAndAcl) {
    SharedScratchFolder folder;
    qx_test::expect_saves_resolve_link_chains_as_the_system(picture_save_cases());
    qx_test::expect_saves_keep_to_their_folder(picture_save_cases());
    if (::geteuid() != 0) GTEST_SKIP() << "saves by other users need root to run";
    ASSERT_EQ(::chmod(".", 0777), 0);
    qx_test::expect_saves_keep_access_acls(picture_save_cases());
    qx_test::expect_saves_follow_folder_links_as_the_system_guards(picture_save_cases());
}

// A save over an old picture gives the bytes a save under a new name gives, keeps the old
// file's permissions and leaves no other file behind; a save to a link replaces what the link
// leads to and keeps the link.
TEST(ImageWriters, ASaveOverAnOldPictureReplacesItWhole) {
    ScratchFolder folder;
    namespace fs = std::filesystem;
    for (const std::string ext : {".bmp", ".png", ".jpg"}) {
        SCOPED_TRACE(ext);
        RgbaImage image = noise(40, 3);
        ASSERT_EQ(image_write_file(("fresh" + ext).c_str(), &image), 1);
        image = noise(40, 3);
        ScratchFolder::write("over" + ext, std::string(100000, 'o'));
        fs::permissions("over" + ext, fs::perms::owner_read | fs::perms::owner_write |
                                          fs::perms::group_read);
        ASSERT_EQ(image_write_file(("over" + ext).c_str(), &image), 1);
        EXPECT_EQ(ScratchFolder::read("over" + ext), ScratchFolder::read("fresh" + ext));
        EXPECT_EQ(fs::status("over" + ext).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

        EXPECT_EQ(folder.listing(), "fresh" + ext + "|over" + ext + "|");

        qx_test::expect_saves_through_links(
            ext,
            [](const std::string& name) {
                RgbaImage picture = noise(40, 3);
                ASSERT_EQ(image_write_file(name.c_str(), &picture), 1);
            },
            ScratchFolder::read("fresh" + ext));
        for (const char* stem : {"fresh", "over"}) fs::remove(stem + ext);
    }
}

TEST(ImageWriters, SavesWriteToCharacterDevicesAndRefuseOtherNodes) {
    ScratchFolder folder;
    for (const std::string ext : {".bmp", ".png", ".jpg"}) {
        SCOPED_TRACE(ext);
        qx_test::expect_saves_leave_special_files(ext, [](const std::string& name) {
            RgbaImage picture = noise(40, 3);
            return std::optional<bool>(image_write_file(name.c_str(), &picture) == 1);
        });
    }
}

// BMP and PNG saves replace what the name finds under another spelling, once the new file stands
// under the exact name; a failed save leaves that file too. A JPEG save writes its exact name only,
// and only where a file can stand.
TEST(ImageWriters, AnotherSpellingOfTheNameGoesOnlyWithASuccessfulBmpOrPngSave) {
    ScratchFolder folder;
    for (const char* ext : {"bmp", "png"}) {
        SCOPED_TRACE(ext);
        const std::string upper = std::string("CASE.") + (ext[0] == 'b' ? "BMP" : "PNG");
        const std::string lower = std::string("case.") + ext;
        ScratchFolder::write(upper, "the old picture");
        RgbaImage image = noise(64, 4);
        {
            FileSizeLimit limit(512);
            EXPECT_EQ(image_write_file(lower.c_str(), &image), 0);
        }
        EXPECT_EQ(folder.listing(), upper + "|");
        EXPECT_EQ(ScratchFolder::read(upper), "the old picture");
        ASSERT_EQ(image_write_file(lower.c_str(), &image), 1);
        EXPECT_EQ(folder.listing(), lower + "|");
        std::filesystem::remove(lower);
    }
    ScratchFolder::write("CASE.JPG", "the old picture");
    RgbaImage image = noise(64, 4);
    ASSERT_EQ(image_write_file("case.jpg", &image), 1);
    EXPECT_EQ(folder.listing(), "CASE.JPG|case.jpg|");
    // Nor does a JPEG save take the place of a folder, empty or not.
    std::filesystem::create_directory("folder.jpg");
    image = noise(64, 4);
    EXPECT_EQ(image_write_file("folder.jpg", &image), 0);
    EXPECT_TRUE(std::filesystem::is_directory("folder.jpg"));
    EXPECT_EQ(folder.listing(), "CASE.JPG|case.jpg|folder.jpg|");
}
