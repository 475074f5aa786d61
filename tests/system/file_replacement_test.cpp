// Replacing a file whole: INI, line-file and archive saves through symbolic links and to what is
// not a regular file, the owner, group and permissions a replaced file keeps and what its new
// file gives others while it is written, the temporaries of saves whose process was killed, and
// temporary names that no other user can foresee.
#include "platform/file_replacement.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "system/archive_writer.h"
#include "system/file_save.h"
#include "system/ini_store.h"
#include "system/line_file.h"
#include "tests/support/acl_saves.h"
#include "tests/support/child_process.h"
#include "tests/support/failing_file_calls.h"
#include "tests/support/link_saves.h"
#include "tests/support/private_saves.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/special_targets.h"
#include "tests/system/system_save_cases.h"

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

TEST(FileReplacement, SavesWriteToCharacterDevicesAndRefuseOtherNodes) {
    ScratchFolder folder;
    SCOPED_TRACE("whole file");
    qx_test::expect_saves_leave_special_files(".bin", [](const std::string& name) {
        return std::optional<bool>(file_save_bytes(name.c_str(), "new", 3));
    });
    SCOPED_TRACE("INI");
    qx_test::expect_saves_leave_special_files(".ini", [](const std::string& name) {
        ini_open(name.c_str());
        ini_set("s", "k", "v");
        ini_open(RtString());
        return std::optional<bool>();
    });
    SCOPED_TRACE("line file");
    qx_test::expect_saves_leave_special_files(".txt", [](const std::string& name) {
        line_file_write(name.c_str(), 0, "new");
        line_file_flush();
        return std::optional<bool>();
    });
    SCOPED_TRACE("archive");
    qx_test::expect_saves_leave_special_files(".pak", [](const std::string& name) {
        std::string error;
        return std::optional<bool>(
            archive_append_to_file(name.c_str(), {{"entry.txt", {'e'}}}, true, &error));
    });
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

// The same rule holds for the links to folders on the way: a save through another user's link in
// a sticky folder that everyone may write to leaves the file it leads to as it was.
TEST(FileReplacement, FolderLinksOnTheWayAreFollowedAsTheSystemGuardsThem) {
    if (::geteuid() != 0) GTEST_SKIP() << "links and saves of other users need root to make";
    SharedScratchFolder folder(0777);
    qx_test::expect_saves_follow_folder_links_as_the_system_guards(qx_test::system_save_cases());
}

TEST(FileReplacement, SavesResolveLinkChainsAsTheSystemDoes) {
    ScratchFolder folder;
    qx_test::expect_saves_resolve_link_chains_as_the_system(qx_test::system_save_cases());
}

TEST(FileReplacement, ASaveKeepsToTheFolderItOpened) {
    ScratchFolder folder;
    qx_test::expect_saves_keep_to_their_folder(qx_test::system_save_cases());
}

TEST(FileReplacement, ReplacedFilesKeepTheirAccessAcl) {
    if (::geteuid() != 0) GTEST_SKIP() << "saves by other users need root to run";
    SharedScratchFolder folder(0777);
    qx_test::expect_saves_keep_access_acls(qx_test::system_save_cases());
}

TEST(FileReplacement, ANewFileGivesOthersNothingUntilItIsSaved) {
    ScratchFolder folder;
    qx_test::expect_new_files_give_others_nothing(qx_test::system_save_cases());
}

// The new file that fs_replacement_open hands the writer, before its first byte: over an old file,
// the old file's owner, group, permissions and ACL (here root's save of another user's file); where
// none stood, no access for anyone but the saver until the commit gives it a new file's. With
// unnamed temporaries and, with /proc hidden, named ones.
TEST(FileReplacement, TheNewFileHasItsOwnerAndModeBeforeItsFirstByte) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user's file and a hidden /proc need root";
    ScratchFolder folder;
    const char* old_acl = "u::rw-,u:7104:r--,g::r--,m::r--,o::---";
    for (bool named_temporary : {false, true}) {
        SCOPED_TRACE(named_temporary ? "named temporary" : "unnamed temporary");
        ScratchFolder::write("kept.bin", "old");
        ASSERT_EQ(::chown("kept.bin", 7101, 7200), 0);
        ASSERT_EQ(::chmod("kept.bin", 0640), 0);
        ASSERT_TRUE(qx_test::set_acl("kept.bin", ACL_TYPE_ACCESS, old_acl));
        const std::string acl = qx_test::acl_text("kept.bin");
        qx_test::ChildSetup setup;
        setup.empty_proc = named_temporary;
        const auto result = qx_test::run_in_child(setup, [&] {
            ::umask(0);
            FsReplacement save;
            if (!fs_replacement_open(&save, "kept.bin")) return false;
            struct stat st;
            const bool kept = ::fstat(save.file, &st) == 0 && st.st_uid == 7101 &&
                              st.st_gid == 7200 && (st.st_mode & 07777) == 0640 &&
                              st.st_size == 0 &&
                              qx_test::acl_text_of(save.file) == acl;
            fs_replacement_abandon(&save);
            if (!kept) return false;
            // The temporary of a new file: the saver's alone until the commit.
            if (!fs_replacement_open(&save, "made.bin")) return false;
            const bool alone = ::fstat(save.file, &st) == 0 && (st.st_mode & 077) == 0;
            return alone && fs_replacement_commit(&save) && ::stat("made.bin", &st) == 0 &&
                   (st.st_mode & 07777) == 0666;
        });
        EXPECT_EQ(result, qx_test::ChildResult::yes);
        EXPECT_EQ(ScratchFolder::read("kept.bin"), "old");
        EXPECT_EQ(folder.listing(), "kept.bin|made.bin|");
        std::filesystem::remove("made.bin");
    }
}

// A replaced file keeps its owner and group where the system lets the saver give them, and its
// permissions; where it cannot keep the group, the group and everyone get only what both had.
// Each save runs in a process of the user and groups of its row.
TEST(FileReplacement, SavesKeepTheOwnerAndGroupTheSystemAllows) {
    if (::geteuid() != 0) GTEST_SKIP() << "saves by other users need root to run";
    SharedScratchFolder folder(0777);
    const struct {
        const char* label;
        uid_t saver;
        gid_t primary;
        std::vector<gid_t> groups;
        uid_t uid;  // the old file's
        gid_t gid;
        mode_t mode;
        uid_t new_uid;
        gid_t new_gid;
        mode_t new_mode;
    } cases[] = {
        {"root saves another user's file", 0, 0, {}, 4321, 4322, 0600, 4321, 4322, 0600},
        {"the owner, in the file's group", 4321, 4321, {5555}, 4321, 5555, 0660, 4321, 5555, 0660},
        {"another member of the group", 4322, 4322, {5555}, 4321, 5555, 0660, 4322, 5555, 0660},
        {"set-user and set-group bits", 4322, 4322, {5555}, 4321, 5555, 06770, 4322, 5555, 02770},
        {"the owner, outside the group", 4321, 4321, {}, 4321, 5555, 02664, 4321, 4321, 0644},
        {"the owner, outside a group that had less than everyone", 4321, 4321, {}, 4321, 5555,
         0604, 4321, 4321, 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScratchFolder::write("kept.bin", "old");
        ASSERT_EQ(::chown("kept.bin", c.uid, c.gid), 0);
        ASSERT_EQ(::chmod("kept.bin", c.mode), 0);
        qx_test::ChildSetup as_saver;
        as_saver.uid = c.saver;
        as_saver.gid = c.primary;
        as_saver.groups = c.groups;
        EXPECT_EQ(
            qx_test::run_in_child(as_saver, [] { return fs_replace_file("kept.bin", "new", 3); }),
            qx_test::ChildResult::yes);
        EXPECT_EQ(ScratchFolder::read("kept.bin"), "new");
        struct stat after;
        ASSERT_EQ(::stat("kept.bin", &after), 0);
        EXPECT_EQ(after.st_uid, c.new_uid);
        EXPECT_EQ(after.st_gid, c.new_gid);
        EXPECT_EQ(after.st_mode & 07777, c.new_mode);
        EXPECT_EQ(folder.listing(), "kept.bin|");
    }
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
    // this host and their process, with a random part. The next save into the folder removes
    // those whose process has ended, of any file; one of a process that runs, and one of another
    // machine, stay.
    const std::string prefix = fs_replacement_temporary_prefix();
    const std::string dead = std::to_string(ended_process());
    ScratchFolder::write(prefix + dead + "-0123456789abcdef", std::string(1 << 20, 'x'));
    ScratchFolder::write(prefix + dead + "-fedcba9876543210", "x");
    const std::string running = prefix + std::to_string(::getppid()) + "-0123456789abcdef";
    ScratchFolder::write(running, "x");
    const std::string elsewhere = std::string(".qxtmp-") +
                                  (prefix.substr(7, 8) == "00000000" ? "11111111" : "00000000") +
                                  "-" + dead + "-0123456789abcdef";
    ScratchFolder::write(elsewhere, "x");

    ASSERT_TRUE(fs_replace_file("kept.bin", "new", 3));
    EXPECT_EQ(ScratchFolder::read("kept.bin"), "new");
    std::vector<std::string> left = {"kept.bin", running, elsewhere};
    std::sort(left.begin(), left.end());
    std::string expected;
    for (const std::string& name : left) expected += name + "|";
    EXPECT_EQ(folder.listing(), expected);
}

// The sweep takes only what a save of this kind leaves: a regular file of this user's whose name is
// exactly a temporary's, of this host and pid namespace, with a process id in its range and
// sixteen lowercase hexadecimal digits, whose process has ended. Everything else named like one
// stays.
TEST(FileReplacement, TheSweepRemovesOnlyTheTemporariesOfEndedSaves) {
    namespace fs = std::filesystem;
    ScratchFolder folder;
    const std::string prefix = fs_replacement_temporary_prefix();
    const std::string dead = std::to_string(ended_process());
    const std::string random = "-0123456789abcdef";
    const std::vector<std::string> removed = {prefix + dead + "-0000000000000000",
                                              prefix + dead + random,
                                              prefix + dead + "-ffffffffffffffff"};
    for (const std::string& name : removed) ScratchFolder::write(name, "x");
    std::vector<std::string> kept = {
        prefix + dead + "-notes.txt", prefix + dead + random + ".bak", prefix + dead + "-",
        prefix + dead, prefix + dead + "-0", prefix + dead + "-17",
        prefix + dead + "-0123456789ABCDEF", prefix + dead + "-0123456789abcde",
        prefix + dead + random + "0", prefix + dead + "-0123456789abcdeg",
        prefix + "2147483648" + random, prefix + "4294967297" + random, prefix + "0" + random,
        prefix + "+" + dead + random, prefix + " " + dead + random, prefix + "0" + dead + random,
        prefix + "-" + dead + random, prefix + std::to_string(::getppid()) + random};
    for (const std::string& name : kept) ScratchFolder::write(name, "x");
    // The same process and random part under the tag of another pid namespace on this host.
    const size_t ns_end = prefix.find('-', 16);
    ASSERT_NE(ns_end, std::string::npos);
    const std::string other_namespace = prefix.substr(0, 16) +
                                        std::to_string(std::stoull(prefix.substr(16)) + 1) + "-" +
                                        dead + random;
    ScratchFolder::write(other_namespace, "x");
    kept.push_back(other_namespace);
    // Links, dangling or not, a folder and a FIFO with a temporary's name; the file a link leads to.
    const std::string link = prefix + dead + "-1111111111111111";
    const std::string aimed = prefix + dead + "-2222222222222222";
    const std::string folder_named = prefix + dead + "-3333333333333333";
    const std::string fifo = prefix + dead + "-4444444444444444";
    fs::create_symlink("nowhere", link);
    fs::create_symlink("aim.txt", aimed);
    ScratchFolder::write("aim.txt", "aim");
    fs::create_directory(folder_named);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    for (const std::string& name : {link, aimed, folder_named, fifo}) kept.push_back(name);
    kept.push_back("aim.txt");
    if (::geteuid() == 0) {
        // Another user's, which this user may remove from the folder but did not make.
        const std::string theirs = prefix + dead + "-5555555555555555";
        ScratchFolder::write(theirs, "x");
        ASSERT_EQ(::chown(theirs.c_str(), 4321, 4321), 0);
        kept.push_back(theirs);
    }

    ASSERT_TRUE(fs_replace_file("kept.bin", "new", 3));
    kept.push_back("kept.bin");
    std::sort(kept.begin(), kept.end());
    std::string expected;
    for (const std::string& name : kept) expected += name + "|";
    EXPECT_EQ(folder.listing(), expected);
}

// Another user who may write to the folder (as /tmp) and plants files at the names a counter
// after the process id would give the first saves of a process (six hundred of them: a hundred
// tries for each of the saves here and more) stops none of them: every name has a random part.
// The saves run in a fresh run of this program, so that they are its first, in a child with
// /proc hidden, where temporaries are named as they are made.
TEST(FileReplacement, NamesPlantedAheadStopNoSave) {
    if (::geteuid() != 0) GTEST_SKIP() << "named temporaries need root (a hidden /proc)";
    const char* const kFreshRun = "QX_TEST_PLANTED_TEMPORARY_NAMES";
    if (!platform_env_get(kFreshRun)) {
        ASSERT_TRUE(platform_env_set(kFreshRun, "1"));
        int64_t run = 0;
        uint32_t status = 1;
        const bool ran =
            platform_process_spawn(
                {"/proc/self/exe", "--gtest_filter=FileReplacement.NamesPlantedAheadStopNoSave"},
                &run) &&
            platform_process_wait(run, &status);
        platform_env_unset(kFreshRun);
        ASSERT_TRUE(ran);
        EXPECT_EQ(status, 0u);
        return;
    }
    ScratchFolder folder;
    const std::vector<qx_test::SaveCase> cases = qx_test::system_save_cases();
    for (const qx_test::SaveCase& c : cases) ScratchFolder::write(c.file, c.old_bytes);
    qx_test::ChildSetup setup;
    setup.empty_proc = true;
    const auto result = qx_test::run_in_child(setup, [&] {
        const std::string own = fs_replacement_temporary_prefix() + std::to_string(::getpid());
        for (int n = 0; n < 600; ++n) ScratchFolder::write(own + "-" + std::to_string(n), "");
        bool saved = true;
        for (const qx_test::SaveCase& c : cases) {
            if (c.prepare) c.prepare(c.file);
            const bool told = c.save(c.file) != std::optional<bool>(false);
            const bool kept = ScratchFolder::read(c.file) == c.new_bytes;
            if (!told || !kept) std::fprintf(stderr, "the save of %s failed\n", c.file.c_str());
            saved = saved && told && kept;
        }
        return saved;
    });
    EXPECT_EQ(result, qx_test::ChildResult::yes);
}

// Runs alike in all but their process id (a later run may have an earlier one's) name their
// temporaries apart: two children forked from the same state, one that has saved before, are each
// killed as their save makes its named temporary, and the parts after their process ids differ.
// Each name is of the kind the sweep knows: under this namespace's prefix (the children's /proc
// tells none), with its process ended, the next save into the folder removes it.
TEST(FileReplacement, RunsAlikeButTheirPidNameTheirTemporariesApart) {
    if (::geteuid() != 0) GTEST_SKIP() << "named temporaries need root (a hidden /proc)";
    ScratchFolder folder;
    std::filesystem::create_directory("saves");
    ScratchFolder::write("saves/kept.bin", "old");
    qx_test::ChildSetup hidden_proc;
    hidden_proc.empty_proc = true;
    const auto forked = qx_test::run_in_child(hidden_proc, [] {
        if (!fs_replace_file("saves/first.bin", "first", 5)) return false;
        const std::string prefix = fs_replacement_temporary_prefix();
        for (int run = 0; run < 2; ++run) {
            const std::string record = "name" + std::to_string(run);
            qx_test::run_in_child(qx_test::ChildSetup(), [&] {
                const std::string own = prefix + std::to_string(::getpid()) + "-";
                FileCreationHook made([&](int) {
                    for (const auto& e : std::filesystem::directory_iterator("saves")) {
                        const std::string name = e.path().filename().string();
                        if (name.compare(0, own.size(), own) != 0) continue;
                        ScratchFolder::write(record, name.substr(prefix.size()));
                    }
                    ::kill(::getpid(), SIGKILL);
                });
                return fs_replace_file("saves/kept.bin", "new", 3);
            });
        }
        return true;
    });
    ASSERT_EQ(forked, qx_test::ChildResult::yes);
    std::vector<std::string> names, tails;  // after the prefix; after the process id
    for (const char* record : {"name0", "name1"}) {
        names.push_back(ScratchFolder::read(record));
        const size_t pid_end = names.back().find('-');
        ASSERT_NE(pid_end, std::string::npos) << names.back();
        tails.push_back(names.back().substr(pid_end));
    }
    EXPECT_NE(tails[0], tails[1]);
    EXPECT_EQ(ScratchFolder::read("saves/kept.bin"), "old");
    std::filesystem::remove_all("saves");
    std::filesystem::create_directory("saves");
    for (const std::string& name : names) {
        ScratchFolder::write("saves/" + fs_replacement_temporary_prefix() + name, "x");
    }
    ASSERT_TRUE(fs_replace_file("saves/kept.bin", "new", 3));
    EXPECT_EQ(ScratchFolder::listing_of("saves"), "kept.bin|");
}

// Where /proc cannot tell the pid namespace, a temporary named for an ended process of this host
// may be a running save's of another namespace: the sweep leaves it. The save itself goes through,
// with a named temporary.
TEST(FileReplacement, WhereTheNamespaceCannotBeToldTheSweepRemovesNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "a mount namespace of its own needs root";
    ScratchFolder folder;
    const std::string dead = std::to_string(ended_process());
    qx_test::ChildSetup setup;
    setup.empty_proc = true;
    const auto result = qx_test::run_in_child(setup, [&] {
        const std::string prefix = fs_replacement_temporary_prefix();
        const std::string left = prefix + dead + "-0123456789abcdef";
        ScratchFolder::write(left, "x");
        return prefix.find("-0-") != std::string::npos && fs_replace_file("kept.bin", "new", 3) &&
               ScratchFolder::read("kept.bin") == "new" && folder.listing() == left + "|kept.bin|";
    });
    EXPECT_EQ(result, qx_test::ChildResult::yes);
}

// Processes of another pid namespace on this host name their temporaries apart: a process id of
// theirs says nothing of the processes here.
TEST(FileReplacement, AnotherPidNamespaceTagsItsTemporariesApart) {
    int answer[2];
    ASSERT_EQ(::pipe(answer), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWPID) != 0) ::_exit(2);
        const pid_t inner = ::fork();  // the first process of the new namespace
        if (inner == 0) {
            const std::string prefix = fs_replacement_temporary_prefix();
            ::_exit(::write(answer[1], prefix.data(), prefix.size()) == ssize_t(prefix.size()) ? 0
                                                                                              : 1);
        }
        int status = 0;
        ::_exit(::waitpid(inner, &status, 0) == inner && WIFEXITED(status) ? WEXITSTATUS(status)
                                                                          : 1);
    }
    ::close(answer[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no pid namespace may be made here";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    char inner_prefix[128] = {};
    const ssize_t got = ::read(answer[0], inner_prefix, sizeof inner_prefix - 1);
    ::close(answer[0]);
    ASSERT_GT(got, 0);
    const std::string here = fs_replacement_temporary_prefix();
    EXPECT_NE(std::string(inner_prefix), here);
    EXPECT_EQ(std::string(inner_prefix).substr(0, 16), here.substr(0, 16));  // the same host
}

}  // namespace
