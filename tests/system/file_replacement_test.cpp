// Replacing a file whole: INI and line-file saves through symbolic links, and the temporaries of
// saves whose process was killed.
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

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

// A process id that no process has now: a child's, once it has ended and been waited for.
pid_t ended_process() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST(FileReplacement, ASaveAfterKilledSavesLeavesNoTemporaries) {
    ScratchFolder folder;
    ScratchFolder::write("kept.bin", "old");
    // Saves killed before their commit, each in a process of its own, with a megabyte written.
    for (int i = 0; i < 3; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            FsReplacement save;
            if (fs_replacement_open(&save, "kept.bin")) {
                const std::string bytes(1 << 20, 'p');
                platform_file_write(save.file, bytes.data(), int64_t(bytes.size()));
            }
            ::kill(::getpid(), SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    EXPECT_EQ(ScratchFolder::read("kept.bin"), "old");
    // What such saves leave where the file system makes no unnamed files: temporaries named for
    // this host and their process. The next save into the folder removes those whose process has
    // ended, of any file; one of a process that runs, and one of another machine, stay.
    const std::string prefix = fs_replacement_temporary_prefix();
    const std::string dead = std::to_string(ended_process());
    ScratchFolder::write(prefix + dead + "-0", std::string(1 << 20, 'x'));
    ScratchFolder::write(prefix + dead + "-17", "x");
    const std::string running = prefix + std::to_string(::getppid()) + "-0";
    ScratchFolder::write(running, "x");
    const std::string elsewhere = std::string(".qxtmp-") +
                                  (prefix.substr(7, 8) == "00000000" ? "11111111" : "00000000") +
                                  "-" + dead + "-0";
    ScratchFolder::write(elsewhere, "x");

    ASSERT_TRUE(fs_replace_file("kept.bin", "new", 3));
    EXPECT_EQ(ScratchFolder::read("kept.bin"), "new");
    std::vector<std::string> left = {"kept.bin", running, elsewhere};
    std::sort(left.begin(), left.end());
    std::string expected;
    for (const std::string& name : left) expected += name + "|";
    EXPECT_EQ(folder.listing(), expected);
}

}  // namespace
