// Saves through symbolic links, for every writer that replaces a file: a link to a file only its
// owner may read and write, a link that leads nowhere yet, and a link to a link to a file in a
// folder below. Each save must replace the file at the end of the links, keep its mode and every
// link, and leave nothing else behind. A chain of links the system refuses to resolve is refused
// by the save too, a link to a folder on the way is followed only where the system would follow it
// where it guards links in sticky folders, and a folder swapped for a link to another while a save
// runs does not move the save into the other folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/child_process.h"
#include "tests/support/failed_saves.h"
#include "tests/support/failing_file_calls.h"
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

// A chain of links, each through a link to its own folder (dl -> .): l0 -> dl/l1, ..., the last
// -> the file, each named with the file's extension. The system counts both links of every step:
// a chain of 25 steps is past what it resolves, and one of 10 within, whether the file is there or
// the links lead nowhere yet. Each case saves through l0; a refused save keeps everything and
// makes nothing.
// Runs in the current folder, in a folder "chain" of its own, removed afterwards.
inline void expect_saves_resolve_link_chains_as_the_system(const std::vector<SaveCase>& cases) {
    namespace fs = std::filesystem;
    for (const SaveCase& c : cases) {
        // The links end as the file does: a writer may choose its format by the name.
        const size_t dot = c.file.rfind('.');
        const std::string ext = dot == std::string::npos ? "" : c.file.substr(dot);
        const auto link = [&](int i) { return "l" + std::to_string(i) + ext; };
        for (int steps : {10, 25}) {
            for (bool dangling : {false, true}) {
                SCOPED_TRACE(c.file + " through " + std::to_string(steps) + " links" +
                             (dangling ? " that lead nowhere yet" : ""));
                fs::create_directory("chain");
                if (!dangling) ScratchFolder::write("chain/" + c.file, c.old_bytes);
                fs::create_directory_symlink(".", "chain/dl");
                for (int i = 0; i < steps; ++i) {
                    fs::create_symlink("dl/" + link(i + 1), "chain/" + link(i));
                }
                fs::create_symlink(c.file, "chain/" + link(steps));
                const std::string listing = ScratchFolder::listing_of("chain");
                const std::string before = file_state("chain/" + c.file);
                const bool refused = steps == 25;
                if (c.prepare) c.prepare("chain/" + link(0));
                const std::optional<bool> told = c.save("chain/" + link(0));
                if (told) {
                    EXPECT_EQ(*told, !refused);
                }
                if (refused) {
                    EXPECT_EQ(file_state("chain/" + c.file), before);
                    EXPECT_EQ(ScratchFolder::listing_of("chain"), listing);
                } else if (!dangling) {
                    EXPECT_EQ(ScratchFolder::read("chain/" + c.file), c.new_bytes);
                    EXPECT_EQ(ScratchFolder::listing_of("chain"), listing);
                } else {
                    // The end of the links is made (the archive writer's holds the archive alone).
                    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("chain/" + c.file)));
                    fs::remove("chain/" + c.file);
                    EXPECT_EQ(ScratchFolder::listing_of("chain"), listing);
                }
                EXPECT_EQ(fs::read_symlink("chain/" + link(0)), "dl/" + link(1));
                std::error_code ignored;
                fs::remove_all("chain", ignored);
            }
        }
    }
}

// A link to a folder, on the way to the file saved, planted in a sticky folder that everyone may
// write to: guarded/shared (1777, of user 7300) holds evil, a link to guarded/third (7302's, which
// everyone may write to), whose file of the case's name is 7302's. Saved as guarded/shared/evil/
// <file>, or through a link guarded/entry-<file> to that path, by root and by user 7303: a link of
// another user's (7301) is refused and the file stays as it was; one of the saver's own or of
// the folder's owner is followed, as is another user's in a sticky folder not everyone may write.
// Runs in the current folder (a SharedScratchFolder the savers may write, for a case prepares its
// files there as the saver), in a folder "guarded" of its own, removed afterwards. Needs root.
inline void expect_saves_follow_folder_links_as_the_system_guards(
    const std::vector<SaveCase>& cases) {
    namespace fs = std::filesystem;
    const uid_t folder_owner = 7300, other = 7301, victim = 7302;
    const struct Row {
        const char* label;
        uid_t saver;
        uid_t link_owner;         // 0 for the saver
        mode_t shared_mode;
        bool absolute;            // the link names guarded/third from the root
        bool through_entry;       // saved through guarded/entry-<file>, to shared/evil/<file>
        bool followed;
    } rows[] = {
        {"another user's link, saved by root", 0, other, 01777, false, false, false},
        {"another user's link, saved by a user", 7303, other, 01777, false, false, false},
        {"another user's link to an absolute path", 0, other, 01777, true, false, false},
        {"another user's link, through a link of the saver's", 0, other, 01777, false, true, false},
        {"the saver's own link, saved by root", 0, 0, 01777, false, false, true},
        {"the saver's own link, saved by a user", 7303, 0, 01777, true, true, true},
        {"the folder owner's link, saved by root", 0, folder_owner, 01777, false, false, true},
        {"the folder owner's link, saved by a user", 7303, folder_owner, 01777, false, true, true},
        {"another user's link in a sticky folder not all may write", 7303, other, 01775, false,
         false, true},
    };
    for (const SaveCase& c : cases) {
        for (const Row& row : rows) {
            SCOPED_TRACE(c.file + ", " + row.label);
            fs::create_directories("guarded/shared");
            fs::create_directory("guarded/third");
            ASSERT_EQ(::chmod("guarded", 0755), 0);
            ASSERT_EQ(::chown("guarded/shared", folder_owner, folder_owner), 0);
            ASSERT_EQ(::chmod("guarded/shared", row.shared_mode), 0);
            ASSERT_EQ(::chown("guarded/third", victim, victim), 0);
            ASSERT_EQ(::chmod("guarded/third", 0777), 0);
            const std::string file = "guarded/third/" + c.file;
            ScratchFolder::write(file, c.old_bytes);
            ASSERT_EQ(::chown(file.c_str(), victim, victim), 0);
            ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
            const std::string aim =
                row.absolute ? fs::absolute("guarded/third").string() : "../third";
            fs::create_directory_symlink(aim, "guarded/shared/evil");
            const uid_t link_owner = row.link_owner ? row.link_owner : row.saver;
            ASSERT_EQ(::lchown("guarded/shared/evil", link_owner, link_owner), 0);
            // Named as the file is: a writer may choose its format by the name.
            const std::string entry = "guarded/entry-" + c.file;
            fs::create_symlink("shared/evil/" + c.file, entry);
            ASSERT_EQ(::lchown(entry.c_str(), row.saver, row.saver), 0);
            const std::string path = row.through_entry ? entry : "guarded/shared/evil/" + c.file;
            const std::string before = file_state(file);
            ChildSetup setup;
            if (row.saver != 0) {
                setup.uid = row.saver;
                setup.gid = row.saver;
            }
            const ChildResult result = run_in_child(setup, [&] {
                if (c.prepare) c.prepare(path);
                const std::optional<bool> told = c.save(path);
                return !told || *told == row.followed;
            });
            EXPECT_EQ(result, ChildResult::yes);
            if (row.followed) {
                EXPECT_EQ(ScratchFolder::read(file), c.new_bytes);
            } else {
                EXPECT_EQ(file_state(file), before);
            }
            EXPECT_EQ(ScratchFolder::listing_of("guarded/third"), c.file + "|");
            EXPECT_EQ(ScratchFolder::listing_of("guarded/shared"), "evil|");
            EXPECT_EQ(fs::read_symlink("guarded/shared/evil"), aim);
            std::error_code ignored;
            fs::remove_all("guarded", ignored);
        }
    }
}

// A save into own/sub, whose folder is swapped for a link to vict/ (which holds a file of the same
// name) at a call in the middle of the save, as its owner could: vict/ stays as it was. Swapped as
// the save opens the folder, after the system resolved the name, the folder it opens no longer
// holds the file the system reached, and the save is refused; swapped later, the save keeps to
// the folder it opened and goes through there, now named own/moved. Runs in the current folder, in
// folders "own" and "vict" of their own, removed afterwards.
inline void expect_saves_keep_to_their_folder(const std::vector<SaveCase>& cases) {
    namespace fs = std::filesystem;
    const struct {
        FileCall call;
        bool goes_through;
    } steps[] = {{FileCall::openat, false},
                 {FileCall::fstatat, true},
                 {FileCall::flock, true},
                 {FileCall::fchown, true},
                 {FileCall::fsync, true}};
    for (const SaveCase& c : cases) {
        for (const auto& step : steps) {
            SCOPED_TRACE(c.file + ", the folder swapped at " + file_call_name(step.call));
            fs::create_directories("own/sub");
            fs::create_directory("vict");
            ScratchFolder::write("own/sub/" + c.file, c.old_bytes);
            ScratchFolder::write("vict/" + c.file, "the other folder's file");
            ::chmod(("vict/" + c.file).c_str(), 0600);
            if (::geteuid() == 0) {
                ASSERT_EQ(::chown(("vict/" + c.file).c_str(), 7102, 7102), 0);
            }
            const std::string theirs = file_state("vict/" + c.file);
            const std::string path = "own/sub/" + c.file;
            if (c.prepare) c.prepare(path);
            std::optional<bool> told;
            {
                FileCallHook swap(step.call, [] {
                    fs::rename("own/sub", "own/moved");
                    fs::create_directory_symlink("../vict", "own/sub");
                });
                told = c.save(path);
                EXPECT_TRUE(swap.ran());
            }
            if (told) {
                EXPECT_EQ(*told, step.goes_through);
            }
            EXPECT_EQ(file_state("vict/" + c.file), theirs);
            EXPECT_EQ(ScratchFolder::listing_of("vict"), c.file + "|");
            EXPECT_EQ(ScratchFolder::read("own/moved/" + c.file),
                      step.goes_through ? c.new_bytes : c.old_bytes);
            EXPECT_EQ(ScratchFolder::listing_of("own/moved"), c.file + "|");
            std::error_code ignored;
            fs::remove_all("own", ignored);
            fs::remove_all("vict", ignored);
        }
    }
}

}  // namespace qx_test
