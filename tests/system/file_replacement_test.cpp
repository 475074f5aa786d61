// Replacing a file whole: INI and line-file saves through symbolic links.
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "system/ini_store.h"
#include "system/line_file.h"
#include "tests/support/link_saves.h"
#include "tests/support/scratch_folder.h"

namespace {

TEST(FileReplacement, IniAndLineFileSavesReplaceWhatTheirLinksLeadTo) {
    ScratchFolder folder;
    qx_test::expect_saves_through_links(
        ".ini",
        [](const std::string& name) {
            ini_open(name.c_str());
            ini_set("s", "k", "v");
            ini_open(RtString());
        },
        "[s]\r\nk=v\r\n");
    qx_test::expect_saves_through_links(
        ".txt",
        [](const std::string& name) {
            line_file_write(name.c_str(), 0, "new");
            line_file_flush();
        },
        "new\r\n");
}

// A chain of links that does not end, and a link another user planted in a sticky folder that
// everyone may write to, are not followed: the save fails and leaves everything as it was.
TEST(FileReplacement, LinksTheSystemWouldNotFollowFailTheSave) {
    namespace fs = std::filesystem;
    ScratchFolder folder;
    fs::create_symlink("loop", "loop");
    EXPECT_FALSE(fs_replace_file("loop", "x", 1));
    EXPECT_TRUE(fs::is_symlink("loop"));
    EXPECT_EQ(folder.listing(), "loop|");
    if (::geteuid() != 0) GTEST_SKIP() << "another user's link needs root to make";
    fs::create_directory("shared");
    fs::permissions("shared", fs::perms::all | fs::perms::sticky_bit);
    ScratchFolder::write("mine", "keep");
    fs::create_symlink("../mine", "shared/planted");
    ASSERT_EQ(::lchown("shared/planted", 4321, 4321), 0);
    EXPECT_FALSE(fs_replace_file("shared/planted", "x", 1));
    EXPECT_EQ(ScratchFolder::read("mine"), "keep");
    EXPECT_EQ(ScratchFolder::listing_of("shared"), "planted|");
    // The same link of this user's own is followed.
    ASSERT_EQ(::lchown("shared/planted", ::geteuid(), ::getegid()), 0);
    EXPECT_TRUE(fs_replace_file("shared/planted", "x", 1));
    EXPECT_EQ(ScratchFolder::read("mine"), "x");
}

}  // namespace
