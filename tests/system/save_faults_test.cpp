// Saves that cannot go through: a flush or a close of the new file that fails, and a file that
// another opener holds. Each keeps the old file and leaves nothing beside it.
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "system/archive_writer.h"
#include "system/ini_store.h"
#include "system/line_file.h"
#include "tests/support/failed_saves.h"
#include "tests/support/scratch_folder.h"

namespace {

// What each writer tells the program of a failed save: fs_replace_file and the archive writer
// return false (the archive writer with "cannot write <path>"); the INI store's and the line
// file's write-backs return nothing, and their change is lost.
TEST(SaveFaults, AFailedFlushOrCloseKeepsTheOldFile) {
    ScratchFolder folder;
    const std::string carrier = "carrier program bytes";
    const std::vector<ArchiveInput> entries = {{"entry.txt", {'e', 'n', 't', 'r', 'y'}}};
    std::vector<uint8_t> archive;
    std::string error;
    ASSERT_TRUE(archive_build(entries, int64_t(carrier.size()), true, &archive, &error)) << error;
    qx_test::expect_failed_saves_keep_the_old_file({
        {"plain.dat", "old bytes", "new bytes", nullptr,
         [](const std::string& path) -> std::optional<bool> {
             return fs_replace_file(path.c_str(), "new bytes", 9);
         }},
        {"store.ini", "[s]\r\nk=old\r\nj=2\r\n", "[s]\r\nk=v\r\nj=2\r\n",
         [](const std::string& path) {
             ini_open(path.c_str());
             ini_set("s", "k", "v");
         },
         [](const std::string&) -> std::optional<bool> {
             ini_write_back();
             return std::nullopt;
         }},
        {"lines.txt", "old\r\nsecond\r\n", "new\r\nsecond\r\n",
         [](const std::string& path) { line_file_write(path.c_str(), 0, "new"); },
         [](const std::string&) -> std::optional<bool> {
             line_file_flush();
             return std::nullopt;
         }},
        {"carrier.bin", carrier, carrier + std::string(archive.begin(), archive.end()), nullptr,
         [&](const std::string& path) -> std::optional<bool> {
             std::string told;
             const bool ok = archive_append_to_file(path.c_str(), entries, true, &told);
             EXPECT_EQ(told, ok ? "" : "cannot write " + path);
             return ok;
         }},
    });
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

}  // namespace
