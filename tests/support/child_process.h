// Runs a test's step in a child process: as another user and groups (a second user on the same
// machine), and, where asked, in a mount namespace of its own whose /proc is empty (a system that
// cannot tell a process's namespace or name an open file). The step's answer comes back as the
// child's exit status; a child that cannot start its work says why, and the test fails with that
// reason, never with an answer of the code under test.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qx_test {

struct ChildSetup {
    std::optional<uid_t> uid;  // the user to become; none stays this one
    gid_t gid = 0;             // with uid: the primary group
    std::vector<gid_t> groups;  // with uid: the other groups
    bool empty_proc = false;
};

enum class ChildResult { yes, no, not_set_up };

inline void PrintTo(ChildResult result, std::ostream* out) {
    *out << (result == ChildResult::yes  ? "yes"
             : result == ChildResult::no ? "no"
                                         : "not_set_up (the child could not start its work)");
}

// In a child: becomes what setup names and checks that the process can still reach its current
// folder, by its full path as well (code under test may resolve a name from the root). Empty when
// the child may start its work, else why not.
inline std::string child_become(const ChildSetup& setup) {
    std::string who = "the child";
    // errno is taken before the message is built, which may allocate.
    const auto failed = [&who](const char* what) {
        const int error = errno;
        return who + " " + what + ": " + std::strerror(error);
    };
    if (setup.empty_proc) {
        if (::unshare(CLONE_NEWNS) != 0) return failed("cannot make a mount namespace");
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
            return failed("cannot hide /proc");
        }
    }
    if (setup.uid) {
        who = "the child for user " + std::to_string(*setup.uid);
        if (::setgroups(setup.groups.size(), setup.groups.data()) != 0 ||
            ::setgid(setup.gid) != 0 || ::setuid(*setup.uid) != 0) {
            return failed("cannot become that user");
        }
    }
    who = "user " + std::to_string(::geteuid());
    char here[4096];
    if (!::getcwd(here, sizeof here)) return failed("cannot name its current folder");
    who += ", in " + std::string(here) + ",";
    struct stat by_dot, by_path;
    if (::stat(".", &by_dot) != 0) return failed("cannot search its current folder");
    if (::stat(here, &by_path) != 0) return failed("cannot reach its current folder from the root");
    if (by_dot.st_dev != by_path.st_dev || by_dot.st_ino != by_path.st_ino) {
        errno = ESTALE;
        return failed("reaches another folder by its current folder's name");
    }
    return {};
}

inline ChildResult run_in_child(const ChildSetup& setup, const std::function<bool()>& step) {
    int why[2];
    if (::pipe2(why, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot make a pipe to the child: " << std::strerror(errno);
        return ChildResult::not_set_up;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(why[0]);
        const std::string reason = child_become(setup);
        if (!reason.empty()) {
            [[maybe_unused]] const ssize_t told = ::write(why[1], reason.data(), reason.size());
            ::_exit(2);
        }
        ::close(why[1]);
        ::_exit(step() ? 0 : 1);
    }
    ::close(why[1]);
    std::string reason;
    char buffer[512];
    for (ssize_t got; child > 0 && (got = ::read(why[0], buffer, sizeof buffer)) != 0;) {
        if (got > 0) {
            reason.append(buffer, size_t(got));
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(why[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        ADD_FAILURE() << "cannot start or wait for the child: " << std::strerror(errno);
        return ChildResult::not_set_up;
    }
    if (!reason.empty()) {
        ADD_FAILURE() << "the child could not start its work: " << reason;
        return ChildResult::not_set_up;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
        ADD_FAILURE() << "the child ended without an answer: "
                      << (WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                                            : "signal " + std::to_string(WTERMSIG(status)));
        return ChildResult::not_set_up;
    }
    return WEXITSTATUS(status) == 0 ? ChildResult::yes : ChildResult::no;
}

}  // namespace qx_test
