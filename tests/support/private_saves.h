// What a save's new file gives other users while it is written, for every writer that replaces a
// file: nothing. Each file a save makes is seen the moment it stands (a FileCreationHook), as
// another user who can search the folder could open it then and keep the descriptor: the one that
// becomes the saved file has no group or other bits there, whatever the umask and the folder's
// default ACL, with unnamed temporaries and, with /proc hidden, with named ones. Once saved, the
// file has the old file's permissions, or where none stood those a new file gets there (by the
// umask, or the folder's default ACL).
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/failed_saves.h"
#include "tests/support/failing_file_calls.h"
#include "tests/support/scratch_folder.h"

namespace qx_test {

// Runs in the current folder, in a folder "private" of its own, removed afterwards. Named
// temporaries need root (a mount namespace of its own); without it only unnamed ones are tried.
inline void expect_new_files_give_others_nothing(const std::vector<SaveCase>& cases) {
    namespace fs = std::filesystem;
    const struct Row {
        const char* label;
        mode_t umask;
        const char* folder_default;  // the folder's default ACL; null for none
        mode_t old_mode;             // the old file's; 0 for none
        mode_t new_mode;             // the saved file's, as stat shows it
        const char* new_acl;         // as acl_text shows it
    } rows[] = {
        {"over an old file of mode 664, umask 0", 0, nullptr, 0664, 0664,
         "user::rw-,group::rw-,other::r--"},
        {"over an old file of mode 644 in a folder with a default ACL", 077,
         "u::rwx,u:7104:rw-,g::rwx,m::rwx,o::rwx", 0644, 0644, "user::rw-,group::r--,other::r--"},
        {"a new file, umask 0", 0, nullptr, 0, 0666, "user::rw-,group::rw-,other::rw-"},
        {"a new file, umask 027", 027, nullptr, 0, 0640, "user::rw-,group::r--,other::---"},
        {"a new file in a folder with a default ACL", 077, "u::rwx,u:7104:rw-,g::r-x,m::rwx,o::r--",
         0, 0664, "+user::rw-,user:7104:rw-,group::r-x,mask::rw-,other::r--"},
    };
    for (const SaveCase& c : cases) {
        for (const Row& row : rows) {
            for (bool named_temporary : {false, true}) {
                if (named_temporary && ::geteuid() != 0) continue;
                SCOPED_TRACE(c.file + ", " + row.label +
                             (named_temporary ? ", named temporary" : ", unnamed temporary"));
                fs::create_directory("private");
                const std::string path = "private/" + c.file;
                if (row.old_mode) {
                    ScratchFolder::write(path, c.old_bytes);
                    ASSERT_EQ(::chmod(path.c_str(), row.old_mode), 0);
                }
                // Set after the old file is made, which would take it as its own ACL.
                if (row.folder_default) {
                    ASSERT_TRUE(set_acl("private", ACL_TYPE_DEFAULT, row.folder_default));
                }
                ChildSetup setup;
                setup.empty_proc = named_temporary;
                const ChildResult result = run_in_child(setup, [&] {
                    ::umask(row.umask);
                    std::vector<struct stat> made;  // as each file stood when made
                    if (c.prepare) c.prepare(path);
                    {
                        FileCreationHook seen([&made](int fd) {
                            struct stat st;
                            if (::fstat(fd, &st) == 0) made.push_back(st);
                        });
                        if (c.save(path) == std::optional<bool>(false)) return false;
                    }
                    struct stat saved;
                    if (::stat(path.c_str(), &saved) != 0) return false;
                    for (const struct stat& st : made) {
                        if (st.st_dev != saved.st_dev || st.st_ino != saved.st_ino) continue;
                        if ((st.st_mode & 077) == 0 && st.st_size == 0) return true;
                        std::fprintf(stderr, "the saved file was made with mode %04o\n",
                                     unsigned(st.st_mode & 07777));
                        return false;
                    }
                    std::fprintf(stderr, "the saved file was not seen made\n");
                    return false;
                });
                EXPECT_EQ(result, ChildResult::yes);
                // Made anew, a file holds what the writer makes of nothing.
                if (row.old_mode) {
                    EXPECT_EQ(ScratchFolder::read(path), c.new_bytes);
                }
                expect_saved_access(path, row.new_mode, row.new_acl, "private", c.file);
            }
        }
    }
}

}  // namespace qx_test
