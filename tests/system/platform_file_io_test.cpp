// The platform file service: path rules, case-insensitive reads, opens without sharing.
#include "platform/file_io.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/file_test_folder.h"

namespace {

// Reads the file in one call of at most 256 bytes, so the tests keep their contents shorter than
// that. A refused open gives "<refused>", which keeps it apart from an empty file or a failed
// read, both of which give an empty string.
std::string read_all(const std::string& path) {
    PlatformFile f = platform_file_open(path.c_str(), PLATFORM_OPEN_READ);
    if (f == PLATFORM_FILE_NONE) return "<refused>";
    char buffer[256];
    int64_t n = platform_file_read(f, buffer, sizeof buffer);
    EXPECT_EQ(platform_file_close(f), 1);
    return std::string(buffer, static_cast<size_t>(n < 0 ? 0 : n));
}

TEST(PlatformFileIo, NormalisesSeparatorsAndNeverCutsLongNames) {
    char out[PLATFORM_PATH_MAX];
    ASSERT_TRUE(platform_path_normalise("Media\\photos\\2.jpg", out, sizeof out));
    EXPECT_STREQ(out, "Media/photos/2.jpg");
    EXPECT_EQ(platform_path_normalised("a\\b/c\\"), "a/b/c/");
    char small[8];
    // Eight characters need nine bytes with the terminator, one more than the buffer has. The
    // result is then false and an empty string, not the first seven characters, since a cut name
    // could point at another file.
    EXPECT_FALSE(platform_path_normalise("abcdefgh", small, sizeof small));
    EXPECT_STREQ(small, "");
    // As many characters as the limit leaves no room for the terminator, so normalising fails, and
    // a write open must refuse the name too instead of creating a file under a shortened one.
    const std::string too_long(PLATFORM_PATH_MAX, 'a');
    EXPECT_FALSE(platform_path_normalise(too_long.c_str(), out, sizeof out));
    EXPECT_EQ(platform_file_open(too_long.c_str(), PLATFORM_OPEN_WRITE), PLATFORM_FILE_NONE);
}

TEST(PlatformFileIo, ReadsFindNamesWithoutRegardToCaseInEveryComponent) {
    FileTestFolder dir;
    std::filesystem::create_directories(dir / "Media/Photos");
    dir.write("Media/blocks.png", "B");
    dir.write("Media/Photos/2.JPG", "P");
    dir.write("Media/colours.PNG", "C");
    // Each of these three lookups differs in case from the name on disk, in the extension, in the
    // folders or in both, and the second uses backslashes as well.
    EXPECT_EQ(read_all(dir / "Media/blocks.PNG"), "B");
    EXPECT_EQ(read_all(dir / "media\\PHOTOS\\2.jpg"), "P");
    EXPECT_EQ(read_all(dir / "MEDIA/colours.png"), "C");
    EXPECT_EQ(read_all(dir / "Media/missing.png"), "<refused>");

    char real[PLATFORM_PATH_MAX];
    EXPECT_TRUE(platform_path_resolve((dir / "media/photos/2.jpg").c_str(), real, sizeof real));
    EXPECT_EQ(std::string(real), dir / "Media/Photos/2.JPG");
    // With no match the buffer still receives the path as it was asked for: "media" stays in lower
    // case although the folder "Media" exists.
    EXPECT_FALSE(platform_path_resolve((dir / "media/nothing").c_str(), real, sizeof real));
    EXPECT_EQ(std::string(real), dir / "media/nothing");

    EXPECT_TRUE(platform_path_is_file((dir / "MEDIA/BLOCKS.PNG").c_str()));
    EXPECT_FALSE(platform_path_is_file((dir / "media/photos").c_str()));
    EXPECT_TRUE(platform_path_is_folder((dir / "media/photos").c_str()));
    EXPECT_FALSE(platform_path_is_folder((dir / "Media/blocks.png").c_str()));
    // A folder is no file to read.
    EXPECT_EQ(platform_file_open((dir / "Media").c_str(), PLATFORM_OPEN_READ), PLATFORM_FILE_NONE);
}

TEST(PlatformFileIo, WritesUseTheExactName) {
    FileTestFolder dir;
    dir.write("Score.txt", "old");
    // Only the case differs from the existing file, and a write open does not go looking for it: a
    // second file appears beside the first. This needs a file system that tells the two names
    // apart.
    PlatformFile f = platform_file_open((dir / "score.txt").c_str(), PLATFORM_OPEN_WRITE);
    ASSERT_NE(f, PLATFORM_FILE_NONE);
    EXPECT_EQ(platform_file_write(f, "new", 3), 3);
    EXPECT_EQ(platform_file_close(f), 1);
    EXPECT_EQ(dir.read("Score.txt"), "old");
    EXPECT_EQ(dir.read("score.txt"), "new");
}

TEST(PlatformFileIo, WriteTruncatesAppendEndsAndSeeksMoveThePointer) {
    FileTestFolder dir;
    const std::string path = dir / "data.bin";
    dir.write("data.bin", "0123456789");
    PlatformFile f = platform_file_open(path.c_str(), PLATFORM_OPEN_APPEND);
    ASSERT_NE(f, PLATFORM_FILE_NONE);
    // An append open starts at the end, so "AB" lands at offsets 10 and 11. The seek back to 1 is
    // honoured for the next write, which replaces the "1" in place and leaves the size at 12.
    EXPECT_EQ(platform_file_write(f, "AB", 2), 2);
    EXPECT_EQ(platform_file_seek(f, 1, PLATFORM_SEEK_START), 1);
    EXPECT_EQ(platform_file_write(f, "x", 1), 1);
    EXPECT_EQ(platform_file_size(f), 12);
    EXPECT_EQ(platform_file_seek(f, -1, PLATFORM_SEEK_START), -1);
    platform_file_close(f);
    EXPECT_EQ(dir.read("data.bin"), "0x23456789AB");

    f = platform_file_open(path.c_str(), PLATFORM_OPEN_WRITE);
    ASSERT_NE(f, PLATFORM_FILE_NONE);
    EXPECT_EQ(platform_file_size(f), 0);
    platform_file_close(f);
    EXPECT_EQ(platform_file_close(PLATFORM_FILE_NONE), 0);

    // A write open holds only what is written after it, whether the file was missing, empty
    // (left untruncated) or held more than is written.
    for (const char* before : {static_cast<const char*>(nullptr), "", "0123456789"}) {
        // A null entry leaves the file missing, while "" creates it with no content. With the ten
        // digits, a missed truncation would show as "ab23456789".
        std::filesystem::remove(path);
        if (before) dir.write("data.bin", before);
        f = platform_file_open(path.c_str(), PLATFORM_OPEN_WRITE);
        ASSERT_NE(f, PLATFORM_FILE_NONE);
        EXPECT_EQ(platform_file_write(f, "ab", 2), 2);
        platform_file_close(f);
        EXPECT_EQ(dir.read("data.bin"), "ab");
    }
}

TEST(PlatformFileIo, WritersHaveAFileAloneAndOpenFilesCannotBeDeleted) {
    FileTestFolder dir;
    dir.write("locked.txt", "x");
    const std::string path = dir / "locked.txt";
    // This handle stays open through the checks that follow: it lets another reader in, but it
    // blocks both kinds of writer and also deletion.
    PlatformFile first = platform_file_open(path.c_str(), PLATFORM_OPEN_READ);
    ASSERT_NE(first, PLATFORM_FILE_NONE);
    EXPECT_EQ(read_all(path), "x");  // readers share
    EXPECT_EQ(platform_file_open(path.c_str(), PLATFORM_OPEN_WRITE), PLATFORM_FILE_NONE);
    EXPECT_EQ(platform_file_open(path.c_str(), PLATFORM_OPEN_APPEND), PLATFORM_FILE_NONE);
    EXPECT_FALSE(platform_path_remove(path.c_str()));
    EXPECT_EQ(dir.read("locked.txt"), "x");  // the refused write open did not truncate it
    platform_file_close(first);

    // Append is accepted now that the reader is closed. The roles are then reversed: one open
    // writer turns readers away as well, until it closes.
    PlatformFile writer = platform_file_open(path.c_str(), PLATFORM_OPEN_APPEND);
    ASSERT_NE(writer, PLATFORM_FILE_NONE);
    EXPECT_EQ(read_all(path), "<refused>");
    EXPECT_FALSE(platform_path_remove(path.c_str()));
    platform_file_close(writer);
    EXPECT_EQ(read_all(path), "x");
    EXPECT_TRUE(platform_path_remove(path.c_str()));
    EXPECT_FALSE(platform_path_is_file(path.c_str()));

    // Removal covers an empty folder as well as a file.
    std::filesystem::create_directory(dir / "empty");
    EXPECT_TRUE(platform_path_remove((dir / "empty").c_str()));
    EXPECT_FALSE(platform_path_is_folder((dir / "empty").c_str()));
}

TEST(PlatformFileIo, KnowsTheExecutable) {
    const std::string path = platform_module_path();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(platform_path_is_file(path.c_str()));
    const std::string folder = platform_module_folder();
    ASSERT_FALSE(folder.empty());
    // The folder keeps its closing slash, so a file name can be appended directly, and it is an
    // exact prefix of the module path.
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(path.compare(0, folder.size(), folder), 0);
}

}  // namespace
