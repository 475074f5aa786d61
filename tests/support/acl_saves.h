// Saves over files with POSIX ACLs, for every writer that replaces a file: the new file carries
// the old one's access ACL (named users and groups keep their entries, the owning group its own
// entry, never the mask's), a file without one gets none from its folder's default, and where the
// ACL cannot be given (a file system that keeps none) or the group cannot be kept, nobody gains
// access the old file did not give. Until the ACL is given, the new file gives nobody but its owner
// any access (not even what its permissions alone would give the group, which the ACL's mask
// shows). Each save runs in a child process, as root and as the file's owner, with unnamed
// temporaries and, with /proc hidden, with named ones.
#pragma once

#include <gtest/gtest.h>

#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/failed_saves.h"
#include "tests/support/failing_file_calls.h"
#include "tests/support/scratch_folder.h"

namespace qx_test {

// Runs in the current folder (a SharedScratchFolder the owner may write, for a case prepares its
// files there as the saver), in a folder "acls" of its own, removed afterwards. Needs root.
inline void expect_saves_keep_access_acls(const std::vector<SaveCase>& cases) {
    namespace fs = std::filesystem;
    const uid_t owner = 7101;
    const struct Row {
        const char* label;
        gid_t group;              // the old file's; its owner is 7101
        mode_t mode;              // before its ACL is set
        const char* acl;          // the old file's access ACL; null for none
        const char* folder_default;  // the folder's default ACL; null for none
        bool acl_refused;         // the file system refuses to give the new file an ACL
        bool as_root;             // saved by root too (else by the owner only)
        gid_t new_group;
        mode_t new_mode;          // as stat shows it (the mask as the group's bits)
        const char* new_acl;      // as acl_text shows it
    } rows[] = {
        {"a named user's entry", 7200, 0640, "u::rw-,u:7104:rw-,g::r--,m::rw-,o::---", nullptr,
         false, true, 7200, 0660, "+user::rw-,user:7104:rw-,group::r--,mask::rw-,other::---"},
        {"a named group's entry", 7200, 0600, "u::rw-,g::---,g:7300:rw-,m::rw-,o::---", nullptr,
         false, true, 7200, 0660, "+user::rw-,group::---,group:7300:rw-,mask::rw-,other::---"},
        {"no ACL, in a folder with a default", 7200, 0640, nullptr,
         "u::rwx,u:7104:r--,g::r-x,m::r-x,o::---", false, true, 7200, 0640,
         "user::rw-,group::r--,other::---"},
        {"a file system that keeps no ACL", 7200, 0640, "u::rw-,u:7104:rw-,g::r--,m::rw-,o::---",
         nullptr, true, true, 7200, 0640, "user::rw-,group::r--,other::---"},
        {"the owner, outside the file's group", 7300, 0664,
         "u::rw-,u:7104:rw-,g::rw-,m::rw-,o::r--", nullptr, false, false, 7200, 0664,
         "+user::rw-,user:7104:rw-,group::r--,mask::rw-,other::r--"},
        {"the owner, outside a group that had less than everyone", 7300, 0604,
         "u::rw-,u:7104:rw-,g::---,m::rw-,o::r--", nullptr, false, false, 7200, 0660,
         "+user::rw-,user:7104:rw-,group::---,mask::rw-,other::---"},
    };
    for (const SaveCase& c : cases) {
        for (const Row& row : rows) {
            for (bool as_root : {true, false}) {
                if (as_root && !row.as_root) continue;
                for (bool named_temporary : {false, true}) {
                    SCOPED_TRACE(c.file + ", " + row.label + (as_root ? ", by root" : ", by its owner") +
                                 (named_temporary ? ", named temporary" : ", unnamed temporary"));
                    fs::create_directory("acls");
                    ASSERT_EQ(::chmod("acls", 0777), 0);
                    const std::string path = "acls/" + c.file;
                    ScratchFolder::write(path, c.old_bytes);
                    ASSERT_EQ(::chown(path.c_str(), owner, row.group), 0);
                    ASSERT_EQ(::chmod(path.c_str(), row.mode), 0);
                    if (row.acl) {
                        ASSERT_TRUE(set_acl(path, ACL_TYPE_ACCESS, row.acl));
                    }
                    // Set after the file is made, which would take it as its own ACL.
                    if (row.folder_default) {
                        ASSERT_TRUE(set_acl("acls", ACL_TYPE_DEFAULT, row.folder_default));
                    }
                    ChildSetup setup;
                    setup.empty_proc = named_temporary;
                    if (!as_root) {
                        setup.uid = owner;
                        setup.gid = 7200;
                    }
                    const ChildResult result = run_in_child(setup, [&] {
                        if (c.prepare) c.prepare(path);
                        // The new file as its ACL is given.
                        int made = -1;
                        bool exposed = false;
                        FileCreationHook seen([&made](int fd) { made = fd; });
                        FileCallHook giving(FileCall::acl_set_fd, [&] {
                            struct stat now;
                            exposed = made < 0 || ::fstat(made, &now) != 0 ||
                                      (now.st_mode & 077) != 0;
                        });
                        bool told = true;
                        if (!row.acl_refused) {
                            told = c.save(path).value_or(true);
                        } else {
                            FailingFileCalls refused(FileCall::acl_set_fd);
                            told = c.save(path).value_or(true) && refused.failures() >= 1;
                        }
                        return told && !exposed && giving.ran() == (row.acl != nullptr);
                    });
                    EXPECT_EQ(result, ChildResult::yes);
                    EXPECT_EQ(ScratchFolder::read(path), c.new_bytes);
                    struct stat st;
                    ASSERT_EQ(::stat(path.c_str(), &st), 0);
                    EXPECT_EQ(st.st_uid, owner);
                    EXPECT_EQ(st.st_gid, as_root ? row.group : row.new_group);
                    expect_saved_access(path, row.new_mode, row.new_acl, "acls", c.file);
                }
            }
        }
    }
}

}  // namespace qx_test
