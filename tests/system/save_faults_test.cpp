// Saves that cannot go through: a flush or a close of the new file that fails, an old file or ACL
// that cannot be examined or given, permissions that cannot be given at the commit, and a file
// that another opener holds or that the saver may open neither way. Each keeps the old file and
// leaves nothing beside it.
#include "platform/file_replacement.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/failed_saves.h"
#include "tests/support/scratch_folder.h"
#include "tests/system/system_save_cases.h"

namespace {

TEST(SaveFaults, AFailedFlushOrCloseKeepsTheOldFile) {
    ScratchFolder folder;
    qx_test::expect_failed_saves_keep_the_old_file(qx_test::system_save_cases());
}

// Only "no such file" makes a save take the old file for missing: any other failure to examine it,
// or the new file, refuses the save.
TEST(SaveFaults, AFileThatCannotBeExaminedIsKept) {
    ScratchFolder folder;
    std::vector<qx_test::SaveFault> faults;
    for (int error : {EIO, EACCES, ELOOP, ENAMETOOLONG, EOVERFLOW, ESTALE, ENOMEM}) {
        faults.push_back({FileCall::fstatat, error});
    }
    faults.push_back({FileCall::fstat, EIO});
    faults.push_back({FileCall::acl_get_fd, EIO});
    qx_test::expect_failed_saves_keep_the_old_file(qx_test::system_save_cases(), faults);
    // Nor is a name that cannot be examined taken for a new file, though nothing stands there.
    for (const qx_test::SaveCase& c : qx_test::system_save_cases()) {
        SCOPED_TRACE(c.file + " missing");
        if (c.prepare) c.prepare(c.file);
        {
            FailingFileCalls fault(FileCall::fstatat, EIO);
            const std::optional<bool> told = c.save(c.file);
            EXPECT_GE(fault.failures(), 1);
            if (told) {
                EXPECT_FALSE(*told);
            }
        }
        EXPECT_FALSE(ScratchFolder::exists(c.file));
        // The same save, examined, makes the file.
        if (c.prepare) c.prepare(c.file);
        EXPECT_NE(c.save(c.file), std::optional<bool>(false));
        EXPECT_TRUE(ScratchFolder::exists(c.file));
        std::filesystem::remove(c.file);
        std::filesystem::remove("copy-source.bin");
    }
    EXPECT_EQ(folder.listing(), "");
}

// An access ACL that cannot be read, or given to the new file, for any reason but a file system
// that keeps none: the save is refused and the old file keeps its bytes and its ACL.
TEST(SaveFaults, AnAclThatCannotBeReadOrGivenKeepsTheOldFile) {
    ScratchFolder folder;
    qx_test::expect_failed_saves_keep_the_old_file(
        qx_test::system_save_cases(),
        {{FileCall::acl_get_fd, EIO}, {FileCall::acl_set_fd, EIO}, {FileCall::acl_set_fd, EPERM}},
        "u::rw-,u:7104:r--,g::---,m::r--,o::---");
}

// The commit gives the new file its permissions again (over an old file) or a new file's (where
// none stood) before it names it: where that fails the save fails, and the old file, or nothing,
// stays as it was.
TEST(SaveFaults, PermissionsThatCannotBeGivenAtTheCommitKeepTheOldFile) {
    ScratchFolder folder;
    for (bool over_old : {true, false}) {
        SCOPED_TRACE(over_old ? "over an old file" : "where none stood");
        if (over_old) {
            ScratchFolder::write("kept.bin", "old");
            ASSERT_EQ(::chmod("kept.bin", 0640), 0);
        }
        FsReplacement save;
        ASSERT_TRUE(fs_replacement_open(&save, "kept.bin"));
        ASSERT_EQ(platform_file_write(save.file, "new", 3), 3);
        {
            FailingFileCalls fault(FileCall::fchmod);
            EXPECT_FALSE(fs_replacement_commit(&save));
            EXPECT_GE(fault.failures(), 1);
        }
        EXPECT_EQ(folder.listing(), over_old ? "kept.bin|" : "");
        if (over_old) {
            EXPECT_EQ(ScratchFolder::read("kept.bin"), "old");
        }
        std::filesystem::remove("kept.bin");
    }
}

// Holds a file open through the file service, in this process or in a child of its own (as the
// user given, where one is), until released.
class FileHolder {
public:
    FileHolder(const char* path, PlatformOpenMode mode, bool other_process,
               std::optional<uid_t> user = std::nullopt) {
        if (!other_process) {
            file_ = platform_file_open(path, mode);
            opened_ = file_ != PLATFORM_FILE_NONE;
            return;
        }
        int ready[2], go[2];
        if (::pipe(ready) != 0) return;
        if (::pipe(go) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            qx_test::ChildSetup setup;
            if (user) {
                setup.uid = *user;
                setup.gid = *user;
            }
            const std::string why_not = qx_test::child_become(setup);
            if (!why_not.empty()) {
                std::fprintf(stderr, "the holder cannot start: %s\n", why_not.c_str());
            }
            const bool as_user = why_not.empty();
            const char said =
                as_user && platform_file_open(path, mode) != PLATFORM_FILE_NONE ? '1' : '0';
            char ignored;
            // Held until the parent closes its end: the read then sees the end of the pipe.
            if (::write(ready[1], &said, 1) == 1) {
                while (::read(go[0], &ignored, 1) < 0 && errno == EINTR) {
                }
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        go_ = go[1];
        char said = '0';
        opened_ = child_ > 0 && ::read(ready[0], &said, 1) == 1 && said == '1';
        ::close(ready[0]);
    }
    ~FileHolder() { release(); }
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    bool opened() const { return opened_; }

    void release() {
        if (file_ != PLATFORM_FILE_NONE) platform_file_close(file_);
        file_ = PLATFORM_FILE_NONE;
        if (go_ >= 0) ::close(go_);
        go_ = -1;
        if (child_ > 0) ::waitpid(child_, nullptr, 0);
        child_ = -1;
    }

private:
    PlatformFile file_ = PLATFORM_FILE_NONE;
    pid_t child_ = -1;
    int go_ = -1;
    bool opened_ = false;
};

// Files are not shared with writers: a save is one, refused while a reader or a writer of this
// process or of another holds the file, and let through once it closes.
TEST(SaveFaults, AFileHeldOpenIsReplacedOnlyOnceItsOpenerCloses) {
    const struct {
        const char* label;
        PlatformOpenMode mode;
    } modes[] = {{"reading", PLATFORM_OPEN_READ},
                 {"writing", PLATFORM_OPEN_WRITE},
                 {"appending", PLATFORM_OPEN_APPEND}};
    for (const auto& m : modes) {
        for (bool other_process : {false, true}) {
            SCOPED_TRACE(std::string("held for ") + m.label +
                         (other_process ? " by another process" : " by this one"));
            ScratchFolder folder;
            ScratchFolder::write("held.dat", "old bytes");
            FileHolder holder("held.dat", m.mode, other_process);
            ASSERT_TRUE(holder.opened());
            // What the opener left there (a writer empties the file).
            const std::string held = ScratchFolder::read("held.dat");
            EXPECT_FALSE(fs_replace_file("held.dat", "new bytes", 9));
            EXPECT_EQ(ScratchFolder::read("held.dat"), held);
            EXPECT_EQ(folder.listing(), "held.dat|");
            holder.release();
            EXPECT_TRUE(fs_replace_file("held.dat", "new bytes", 9));
            EXPECT_EQ(ScratchFolder::read("held.dat"), "new bytes");
            EXPECT_EQ(folder.listing(), "held.dat|");
        }
    }
}

// A file its owner may only write to, held open for appending by the owner: the save is refused
// as for any file held, though the saver cannot read it.
TEST(SaveFaults, AWriteOnlyFileHeldOpenIsNotReplaced) {
    if (::geteuid() != 0) GTEST_SKIP() << "a file root cannot be kept from reading needs root";
    SharedScratchFolder folder(0777);
    ScratchFolder::write("log.dat", "old bytes");
    ASSERT_EQ(::chown("log.dat", 7101, 7101), 0);
    ASSERT_EQ(::chmod("log.dat", 0200), 0);
    qx_test::ChildSetup owner;
    owner.uid = 7101;
    owner.gid = 7101;
    const auto result = qx_test::run_in_child(owner, [] {
        const PlatformFile held = platform_file_open("log.dat", PLATFORM_OPEN_APPEND);
        const bool refused = held != PLATFORM_FILE_NONE && !fs_replace_file("log.dat", "new", 3);
        platform_file_close(held);
        return refused && fs_replace_file("log.dat", "new", 3);
    });
    EXPECT_EQ(result, qx_test::ChildResult::yes);
    EXPECT_EQ(ScratchFolder::read("log.dat"), "new");
    EXPECT_EQ(folder.listing(), "log.dat|");
}

// The held-open table for a saver who may open the file neither for reading nor for writing: user
// 7102's save over a file of 7101's, in a folder both may write, held open for appending by its
// owner or not. A file the saver cannot open cannot be told free: it is kept as it was, its
// owner's, held or not. One the saver may read or write is refused while held and replaced once
// free, as any.
TEST(SaveFaults, AFileTheSaverCanOpenNeitherWayIsKept) {
    if (::geteuid() != 0) GTEST_SKIP() << "files of two other users need root to make";
    SharedScratchFolder folder(0777);
    const uid_t owner = 7101, saver = 7102;
    const struct {
        mode_t mode;
        bool saver_opens;
    } rows[] = {{0000, false}, {0600, false}, {0200, false},
                {0604, true},  {0602, true},  {0606, true}};
    for (const auto& row : rows) {
        for (bool held : {true, false}) {
            char label[64];
            std::snprintf(label, sizeof label, "mode %04o, %s", unsigned(row.mode),
                          held ? "held for appending by its owner" : "not held");
            SCOPED_TRACE(label);
            ScratchFolder::write("theirs.dat", "old bytes");
            ASSERT_EQ(::chown("theirs.dat", owner, owner), 0);
            ASSERT_EQ(::chmod("theirs.dat", 0600), 0);
            std::optional<FileHolder> holder;
            if (held) {
                holder.emplace("theirs.dat", PLATFORM_OPEN_APPEND, true, owner);
                ASSERT_TRUE(holder->opened());
            }
            ASSERT_EQ(::chmod("theirs.dat", row.mode), 0);
            const std::string before = qx_test::file_state("theirs.dat");
            struct stat old;
            ASSERT_EQ(::stat("theirs.dat", &old), 0);
            qx_test::ChildSetup as_saver;
            as_saver.uid = saver;
            as_saver.gid = saver;
            const auto result = qx_test::run_in_child(
                as_saver, [] { return fs_replace_file("theirs.dat", "new bytes", 9); });
            const bool replaced = row.saver_opens && !held;
            EXPECT_EQ(result, replaced ? qx_test::ChildResult::yes : qx_test::ChildResult::no);
            if (replaced) {
                EXPECT_EQ(ScratchFolder::read("theirs.dat"), "new bytes");
            } else {
                struct stat now;
                ASSERT_EQ(::stat("theirs.dat", &now), 0);
                EXPECT_EQ(now.st_ino, old.st_ino);
                EXPECT_EQ(qx_test::file_state("theirs.dat"), before);
            }
            EXPECT_EQ(folder.listing(), "theirs.dat|");
            holder.reset();
            std::filesystem::remove("theirs.dat");
        }
    }
}

// The INI store and the line file write back only a file they read, or found missing: one held
// by a writer when they loaded it is not replaced by what they did not read.
TEST(SaveFaults, AWriteBackReplacesOnlyWhatItsLoadRead) {
    ScratchFolder folder;
    ScratchFolder::write("store.ini", "[a]\r\nx=1\r\n[s]\r\nk=old\r\n");
    ScratchFolder::write("lines.txt", "first\r\nsecond\r\n");
    {
        const PlatformFile ini = platform_file_open("store.ini", PLATFORM_OPEN_APPEND);
        const PlatformFile lines = platform_file_open("lines.txt", PLATFORM_OPEN_APPEND);
        ASSERT_NE(ini, PLATFORM_FILE_NONE);
        ASSERT_NE(lines, PLATFORM_FILE_NONE);
        ini_open("store.ini");
        line_file_write("lines.txt", 0, "new");
        platform_file_close(ini);
        platform_file_close(lines);
    }
    ini_set("s", "k", "v");
    ini_open(RtString());
    line_file_flush();
    EXPECT_EQ(ScratchFolder::read("store.ini"), "[a]\r\nx=1\r\n[s]\r\nk=old\r\n");
    EXPECT_EQ(ScratchFolder::read("lines.txt"), "first\r\nsecond\r\n");
    // A file that is missing is made.
    ini_open("made.ini");
    ini_set("s", "k", "v");
    ini_open(RtString());
    line_file_write("made.txt", 1, "new");
    line_file_flush();
    EXPECT_EQ(ScratchFolder::read("made.ini"), "[s]\r\nk=v\r\n");
    EXPECT_EQ(ScratchFolder::read("made.txt"), "\r\nnew\r\n");
    EXPECT_EQ(folder.listing(), "lines.txt|made.ini|made.txt|store.ini|");
}

}  // namespace
