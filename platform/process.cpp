// posix_spawnp and waitpid behind program starts, setenv/getenv behind the environment.
#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

// Starts child programs with posix_spawnp, collects their exit status and gives access to the
// process environment. A started child is known by its pid and then goes either to
// platform_process_wait, which blocks until it ends, or to platform_process_release, which puts
// the pid on a list guarded by released_lock. Later spawns and releases sweep that list without
// blocking. The environment functions act on the process-wide environment and take no lock.
extern char** environ;

namespace {

// Children started without waiting; collected on later calls so they do not linger as zombies.
std::mutex released_lock;
std::vector<pid_t> released_children;

void reap_released_children() {
    std::lock_guard<std::mutex> guard(released_lock);
    // waitpid gives 0 while the child still runs, which keeps its pid listed. ECHILD means there
    // is nothing left to collect, so that pid is dropped instead of being tried again on each
    // sweep.
    auto finished = [](pid_t pid) {
        int status;
        pid_t result = waitpid(pid, &status, WNOHANG);
        return result == pid || (result < 0 && errno == ECHILD);
    };
    released_children.erase(
        std::remove_if(released_children.begin(), released_children.end(), finished),
        released_children.end());
}

}  // namespace

bool platform_process_spawn(const std::vector<std::string>& arguments, int64_t* process,
                            const ProcessStreams& streams) {
    reap_released_children();
    if (arguments.empty() || arguments[0].empty()) return false;

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    // The pointers borrow the text of arguments, which must stay unchanged until posix_spawnp
    // returns.
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    if (streams.quiet) posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The child runs these actions in the order added. Output is duplicated before descriptor 2 is
    // replaced, so an output of 2 still means this process's standard error.
    if (streams.output >= 0) posix_spawn_file_actions_adddup2(&actions, streams.output, 1);
    if (streams.quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Added last, because streams.output may itself be 3 or higher and must stay open until it has
    // been copied onto 1.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    // The child starts with default signal handling and no blocked signals, whatever ours are.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Without these flags the two signal sets above would be ignored.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    // The result is an error number, not -1 with errno.
    int failed = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return false;
    *process = pid;
    return true;
}

bool platform_process_wait(int64_t process, uint32_t* exit_code) {
    int status = 0;
    pid_t result;
    do {
        result = waitpid(pid_t(process), &status, 0);
    } while (result < 0 && errno == EINTR);
    if (result != pid_t(process)) return false;
    // An exit with status 3 gives 3; an end by signal 9 gives 128 + 9 = 137.
    if (WIFEXITED(status)) {
        *exit_code = uint32_t(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        *exit_code = 128u + uint32_t(WTERMSIG(status));
    } else {
        *exit_code = 0;
    }
    return true;
}

void platform_process_release(int64_t process) {
    {
        // The inner scope frees the mutex before the sweep, which locks it again; std::mutex is
        // not recursive.
        std::lock_guard<std::mutex> guard(released_lock);
        released_children.push_back(pid_t(process));
    }
    reap_released_children();
}

// The text belongs to the environment, so a later set or unset of the variable may invalidate it.
const char* platform_env_get(const char* name) { return getenv(name); }

bool platform_env_set(const char* name, const char* value) {
    return setenv(name, value, 1) == 0;
}

bool platform_env_unset(const char* name) { return unsetenv(name) == 0; }

std::vector<std::string> platform_env_entries() {
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) entries.emplace_back(*entry);
    return entries;
}
