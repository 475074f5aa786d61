// Saves to what is not a regular file, for every writer that replaces a file: each target straight
// to its name and through a link. A character device is written to and stays (the null device
// takes the save, the full device fails it); a FIFO, a socket and a block device are never
// opened: the save fails with one line in the error log naming the target and its kind, and the
// node stays. Nothing else is left in the folder.
#pragma once

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "system/error_log.h"
#include "tests/support/scratch_folder.h"

namespace qx_test {

// A node of the given kind at name; false when this user may not make it. Devices are made with
// the numbers of the system's own null and full devices where the user may make devices (the
// superuser); otherwise name is a link to the system's device itself.
inline bool make_special_file(const std::string& name, mode_t kind, dev_t device) {
    if (kind == S_IFIFO) return ::mkfifo(name.c_str(), 0666) == 0;
    if (kind == S_IFSOCK) {
        // A socket's address holds a short path only: it is bound under a short name in the
        // current folder and moved to name.
        const std::string bound_as = ".qx-socket-" + std::to_string(::getpid());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, bound_as.c_str(), sizeof address.sun_path - 1);
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return bound && ::rename(bound_as.c_str(), name.c_str()) == 0;
    }
    if (::mknod(name.c_str(), kind | 0666, device) == 0) return true;
    if (kind != S_IFCHR) return false;
    const std::string system_device =
        device == ::makedev(1, 3) ? "/dev/null" : device == ::makedev(1, 7) ? "/dev/full" : "";
    return !system_device.empty() && ::symlink(system_device.c_str(), name.c_str()) == 0;
}

inline std::string error_log_text() { return ScratchFolder::read(error_log_path()); }

// Runs in the current folder, in a folder "special" of its own, removed afterwards. save writes
// the file whose name it is given (ending in ext) and returns what the writer reports, nothing
// for a writer that reports nothing.
inline void expect_saves_leave_special_files(
    const std::string& ext, const std::function<std::optional<bool>(const std::string&)>& save) {
    namespace fs = std::filesystem;
    const struct {
        const char* label;
        mode_t kind;
        dev_t device;
        bool saved;        // what the writer reports
        const char* said;  // the kind the log line names; null for no line
    } cases[] = {
        {"null device", S_IFCHR, ::makedev(1, 3), true, nullptr},
        {"full device", S_IFCHR, ::makedev(1, 7), false, nullptr},
        {"fifo", S_IFIFO, 0, false, "a FIFO"},
        {"socket", S_IFSOCK, 0, false, "a socket"},
        {"block device", S_IFBLK, ::makedev(7, 200), false, "a block device"},
    };
    fs::create_directory("special");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string node = std::string("special/") + c.label + ext;
        if (!make_special_file(node, c.kind, c.device)) {
            EXPECT_EQ(c.kind, S_IFBLK) << "only a block device needs the superuser";
            continue;
        }
        struct stat made;
        ASSERT_EQ(::stat(node.c_str(), &made), 0);
        const std::string link = std::string("special/to ") + c.label + ext;
        fs::create_symlink(fs::path(node).filename(), link);
        for (const std::string& name : {node, link}) {
            SCOPED_TRACE(name);
            error_log_delete();
            const std::optional<bool> told = save(name);
            if (told) {
                EXPECT_EQ(*told, c.saved);
            }
            struct stat after;
            ASSERT_EQ(::stat(node.c_str(), &after), 0);
            EXPECT_EQ(after.st_mode & S_IFMT, c.kind);
            EXPECT_EQ(after.st_rdev, made.st_rdev);
            EXPECT_EQ(after.st_ino, made.st_ino);
            EXPECT_TRUE(fs::is_symlink(link));
            const std::string log = error_log_text();
            if (c.said) {
                const std::string line =
                    name == node ? "Save " + node + ": it is " + c.said +
                                       ", which a save does not replace\n"
                                 : "Save " + link + ": it leads to " + node + ", " + c.said +
                                       ", which a save does not replace\n";
                EXPECT_NE(log.find(line), std::string::npos) << log;
            } else {
                EXPECT_EQ(log.find("Save "), std::string::npos) << log;
            }
        }
        std::vector<std::string> names = {fs::path(node).filename(), fs::path(link).filename()};
        std::sort(names.begin(), names.end());
        EXPECT_EQ(ScratchFolder::listing_of("special"), names[0] + "|" + names[1] + "|");
        fs::remove(node);
        fs::remove(link);
    }
    std::error_code ignored;
    fs::remove_all("special", ignored);
}

}  // namespace qx_test
