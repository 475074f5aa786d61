// Runs a test's step in a child process: as another user and groups (a second user on the same
// machine), and, where asked, in a mount namespace of its own whose /proc is empty (a system that
// cannot tell a process's namespace or name an open file). The step's answer comes back as the
// child's exit status.
#pragma once

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <vector>

namespace qx_test {

struct ChildSetup {
    std::optional<uid_t> uid;  // the user to become; none stays this one
    gid_t gid = 0;             // with uid: the primary group
    std::vector<gid_t> groups;  // with uid: the other groups
    bool empty_proc = false;
};

enum class ChildResult { yes, no, not_set_up };

inline ChildResult run_in_child(const ChildSetup& setup, const std::function<bool()>& step) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (setup.empty_proc &&
            (::unshare(CLONE_NEWNS) != 0 ||
             ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
             ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0)) {
            ::_exit(2);
        }
        if (setup.uid && (::setgroups(setup.groups.size(), setup.groups.data()) != 0 ||
                          ::setgid(setup.gid) != 0 || ::setuid(*setup.uid) != 0)) {
            ::_exit(2);
        }
        ::_exit(step() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return ChildResult::not_set_up;
    }
    return WEXITSTATUS(status) == 0 ? ChildResult::yes
           : WEXITSTATUS(status) == 1 ? ChildResult::no
                                      : ChildResult::not_set_up;
}

}  // namespace qx_test
