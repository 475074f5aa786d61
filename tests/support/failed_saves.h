// Saves that cannot go through, for every writer that replaces a file: a flush or close of the new
// file that fails, an old file or new file that cannot be examined. Each must keep the old file
// byte for byte with its owner, mode and ACL, leave nothing beside it, and report the failure
// where it reports at all; the same save with nothing failing must then go through.
#pragma once

#include <gtest/gtest.h>

#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <acl/libacl.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/failing_file_calls.h"
#include "tests/support/scratch_folder.h"

namespace qx_test {

struct SaveCase {
    std::string file;       // the name saved over
    std::string old_bytes;  // what it holds before
    std::string new_bytes;  // what a save that goes through leaves in it
    // Whatever the save needs first (a load, a change), done while nothing fails; may be empty.
    std::function<void(const std::string& path)> prepare;
    // The step that writes the file: the result it gives the program, or nothing for a writer
    // that gives none.
    std::function<std::optional<bool>(const std::string& path)> save;
};

inline bool set_acl(const std::string& path, acl_type_t type, const char* text) {
    acl_t acl = ::acl_from_text(text);
    const bool set = acl && ::acl_set_file(path.c_str(), type, acl) == 0;
    if (acl) ::acl_free(acl);
    return set;
}

// An access ACL as the system lists it ("user::rw-,user:7104:rw-,..."), with "+" in front where
// it has entries beyond its permission bits; empty for none.
inline std::string acl_listed(acl_t acl) {
    if (!acl) return std::string();
    char* text = ::acl_to_any_text(acl, nullptr, ',', 0);
    std::string listed = text ? text : "";
    ::acl_free(text);
    const bool extended = ::acl_equiv_mode(acl, nullptr) == 1;
    ::acl_free(acl);
    return (extended ? "+" : "") + listed;
}

// A file's access ACL, listed so; empty when it cannot be read.
inline std::string acl_text(const std::string& path) {
    return acl_listed(::acl_get_file(path.c_str(), ACL_TYPE_ACCESS));
}

// The same of a file open at fd.
inline std::string acl_text_of(int fd) { return acl_listed(::acl_get_fd(fd)); }

// A saved file's permissions and access ACL, and that its folder holds nothing else (no
// temporary left); then the folder goes, for the next row.
inline void expect_saved_access(const std::string& path, mode_t mode, const char* acl,
                                const std::string& folder, const std::string& file) {
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(acl_text(path), acl);
    EXPECT_EQ(ScratchFolder::listing_of(folder), file + "|");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// Bytes, owner, group, permissions and ACL of a file, to show that a refused save kept them all.
inline std::string file_state(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return "missing";
    char head[96];
    std::snprintf(head, sizeof head, "%u:%u %04o ", unsigned(st.st_uid), unsigned(st.st_gid),
                  unsigned(st.st_mode & 07777));
    return head + acl_text(path) + " " + ScratchFolder::read(path);
}

struct SaveFault {
    FileCall call;
    int error;  // errno; 0 for the call's usual
};

inline std::string fault_name(const SaveFault& fault) {
    return std::string(file_call_name(fault.call)) +
           (fault.error ? std::string(" failing with ") + std::strerror(fault.error) : " failing");
}

// Runs in the current folder, in a folder "faults" of its own, removed afterwards. As root, each
// old file is another user's (7101:7200, mode 600), as a user's file saved by a service; with
// old_acl, the old file has that access ACL too (which the save that goes through keeps).
inline void expect_failed_saves_keep_the_old_file(
    const std::vector<SaveCase>& cases,
    const std::vector<SaveFault>& faults = {{FileCall::fsync, 0}, {FileCall::close, 0}},
    const char* old_acl = nullptr) {
    namespace fs = std::filesystem;
    for (const SaveCase& c : cases) {
        for (const SaveFault& f : faults) {
            SCOPED_TRACE(c.file + " with " + fault_name(f));
            fs::create_directory("faults");
            const std::string path = "faults/" + c.file;
            ScratchFolder::write(path, c.old_bytes);
            ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
            if (::geteuid() == 0) {
                ASSERT_EQ(::chown(path.c_str(), 7101, 7200), 0);
            }
            if (old_acl) {
                ASSERT_TRUE(set_acl(path, ACL_TYPE_ACCESS, old_acl));
            }
            const std::string before = file_state(path);
            if (c.prepare) c.prepare(path);
            std::optional<bool> told;
            {
                FailingFileCalls fault(f.call, f.error);
                told = c.save(path);
                EXPECT_GE(fault.failures(), 1);
            }
            if (told) {
                EXPECT_FALSE(*told);
            }
            EXPECT_EQ(file_state(path), before);
            EXPECT_EQ(ScratchFolder::listing_of("faults"), c.file + "|");

            if (c.prepare) c.prepare(path);
            told = c.save(path);
            if (told) {
                EXPECT_TRUE(*told);
            }
            EXPECT_EQ(ScratchFolder::read(path), c.new_bytes);
            EXPECT_EQ(file_state(path), before.substr(0, before.size() - c.old_bytes.size()) +
                                            c.new_bytes);
            EXPECT_EQ(ScratchFolder::listing_of("faults"), c.file + "|");
            std::error_code ignored;
            fs::remove_all("faults", ignored);
        }
    }
}

}  // namespace qx_test
