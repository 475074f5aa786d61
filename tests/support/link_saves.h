// Saves through symbolic links, for every writer that replaces a file: a link to a file only its
// owner may read and write, a link that leads nowhere yet, and a link to a link to a file in a
// folder below. Each save must replace the file at the end of the links, keep its mode and every
// link, and leave nothing else behind.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/scratch_folder.h"

namespace qx_test {

// Runs in the current folder, in a folder "links" of its own, removed afterwards. save writes the
// file whose name it is given (ending in ext); expected is what it writes there.
inline void expect_saves_through_links(const std::string& ext,
                                       const std::function<void(const std::string&)>& save,
                                       const std::string& expected) {
    namespace fs = std::filesystem;
    const fs::perms owner_only = fs::perms::owner_read | fs::perms::owner_write;
    const fs::perms group_reads = owner_only | fs::perms::group_read;
    fs::create_directories("links/sub");
    {
        SCOPED_TRACE("a link to a file of mode 600");
        ScratchFolder::write("links/aim" + ext, "old bytes\n");
        fs::permissions("links/aim" + ext, owner_only);
        fs::create_symlink("aim" + ext, "links/link" + ext);
        save("links/link" + ext);
        EXPECT_EQ(fs::read_symlink("links/link" + ext), "aim" + ext);
        EXPECT_EQ(ScratchFolder::read("links/aim" + ext), expected);
        EXPECT_EQ(fs::status("links/aim" + ext).permissions(), owner_only);
    }
    {
        SCOPED_TRACE("a link that leads nowhere yet");
        fs::create_symlink("made" + ext, "links/dangling" + ext);
        save("links/dangling" + ext);
        EXPECT_EQ(fs::read_symlink("links/dangling" + ext), "made" + ext);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("links/made" + ext)));
        EXPECT_EQ(ScratchFolder::read("links/made" + ext), expected);
    }
    {
        SCOPED_TRACE("a link to a link");
        ScratchFolder::write("links/sub/deep" + ext, "old bytes\n");
        fs::permissions("links/sub/deep" + ext, group_reads);
        fs::create_symlink("../sub/deep" + ext, "links/sub/inner" + ext);
        fs::create_symlink("sub/inner" + ext, "links/outer" + ext);
        save("links/outer" + ext);
        EXPECT_EQ(fs::read_symlink("links/outer" + ext), "sub/inner" + ext);
        EXPECT_EQ(fs::read_symlink("links/sub/inner" + ext), "../sub/deep" + ext);
        EXPECT_EQ(ScratchFolder::read("links/sub/deep" + ext), expected);
        EXPECT_EQ(fs::status("links/sub/deep" + ext).permissions(), group_reads);
    }
    EXPECT_EQ(ScratchFolder::listing_of("links"), "aim" + ext + "|dangling" + ext + "|link" + ext +
                                                      "|made" + ext + "|outer" + ext + "|sub|");
    EXPECT_EQ(ScratchFolder::listing_of("links/sub"), "deep" + ext + "|inner" + ext + "|");
    std::error_code ignored;
    fs::remove_all("links", ignored);
}

}  // namespace qx_test
