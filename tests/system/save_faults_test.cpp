// Saves that cannot go through: a flush or a close of the new file that fails, and a file that
// another opener holds. Each keeps the old file and leaves nothing beside it.
#include "platform/file_replacement.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

// Holds a file open through the file service, in this process or in a child of its own, until
// released.
class FileHolder {
public:
    FileHolder(const char* path, PlatformOpenMode mode, bool other_process) {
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
            const char said = platform_file_open(path, mode) != PLATFORM_FILE_NONE ? '1' : '0';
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
    ScratchFolder folder;
    ASSERT_EQ(::chmod(".", 0777), 0);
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
