// The wrapped file calls: each passes through to the real call unless the calling thread holds a
// FailingFileCalls for it and the call is of the kind it names, or a FileCallHook is waiting there.
#include "tests/support/failing_file_calls.h"

#include <fcntl.h>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <utility>

extern "C" {
// Under the linker's --wrap, a plain call to fsync is bound to __wrap_fsync, and __real_fsync to
// the library's own. The wrappers here must use the __real_ names, or they would enter themselves
// again.
int __real_fsync(int fd);
int __real_close(int fd);
int __real_fstat(int fd, struct stat* st);
int __real_fstatat(int dir, const char* name, struct stat* st, int flags);
int __real_flock(int fd, int operation);
int __real_fchown(int fd, uid_t owner, gid_t group);
int __real_fchmod(int fd, mode_t mode);
int __real_acl_set_fd(int fd, acl_t acl);
int __real_openat(int dir, const char* name, int flags, ...);
acl_t __real_acl_get_fd(int fd);
}

namespace {

// One slot for each FileCall value, indexed by int(call): fsync is 0 and fchmod, the last, is 10.
// A value added to the enum needs this raised too.
constexpr int kCalls = 11;
thread_local int failing[kCalls] = {};  // by FileCall: the errno the calls fail with, 0 for none
// Only ever grows; a guard subtracts the count it found when made.
thread_local int failed = 0;
// The newest hook held, each linked to the one before through outer_.
thread_local FileCallHook* hooks = nullptr;
thread_local FileCreationHook* creation_hooks = nullptr;

// Asks __real_fstat, because the wrapped fstat comes here through fails and would recurse. A
// descriptor that cannot be examined gives false, so the real call reports its own error. With
// writing_only, one opened O_RDWR does not count.
bool regular(int fd, bool writing_only) {
    struct stat st;
    return __real_fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
           (!writing_only || (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY);
}

// Whether this call is to fail: the hooks waiting at it run first.
bool fails(FileCall call, int fd = -1) {
    run_file_call_hook(call);
    if (!failing[int(call)]) return false;
    switch (call) {
        case FileCall::fsync:
        case FileCall::close: return regular(fd, false);
        case FileCall::fstat: return regular(fd, true);
        default: return true;
    }
}

// Called only after fails gave true, so the slot holds a nonzero errno.
int fail(FileCall call) {
    ++failed;
    errno = failing[int(call)];
    return -1;
}

}  // namespace

void run_file_call_hook(FileCall call) {
    for (FileCallHook* hook = hooks; hook; hook = hook->outer_) {
        if (hook->call_ != call || hook->ran_) continue;
        // Marked before the step runs: a step that makes the same kind of call comes back here and
        // must find its own hook spent.
        hook->ran_ = true;
        hook->step_();
    }
}

extern "C" int __wrap_fsync(int fd) {
    return fails(FileCall::fsync, fd) ? fail(FileCall::fsync) : __real_fsync(fd);
}

extern "C" int __wrap_close(int fd) {
    if (!fails(FileCall::close, fd)) return __real_close(fd);
    // Linux frees the descriptor even when close reports an error, so a caller must never
    // close it again: the failing close does the same.
    __real_close(fd);
    // Comes after the real close, which may set errno itself.
    return fail(FileCall::close);
}

extern "C" int __wrap_fstat(int fd, struct stat* st) {
    return fails(FileCall::fstat, fd) ? fail(FileCall::fstat) : __real_fstat(fd, st);
}

extern "C" int __wrap_fstatat(int dir, const char* name, struct stat* st, int flags) {
    return fails(FileCall::fstatat) ? fail(FileCall::fstatat) : __real_fstatat(dir, name, st, flags);
}

extern "C" int __wrap_flock(int fd, int operation) {
    // LOCK_EX | LOCK_NB counts too. A shared lock or an unlock goes straight through, without even
    // running the hooks.
    const bool alone = (operation & LOCK_EX) != 0;
    return alone && fails(FileCall::flock) ? fail(FileCall::flock) : __real_flock(fd, operation);
}

extern "C" int __wrap_fchown(int fd, uid_t owner, gid_t group) {
    return fails(FileCall::fchown) ? fail(FileCall::fchown) : __real_fchown(fd, owner, group);
}

extern "C" int __wrap_fchmod(int fd, mode_t mode) {
    return fails(FileCall::fchmod) ? fail(FileCall::fchmod) : __real_fchmod(fd, mode);
}

extern "C" int __wrap_acl_set_fd(int fd, acl_t acl) {
    return fails(FileCall::acl_set_fd) ? fail(FileCall::acl_set_fd) : __real_acl_set_fd(fd, acl);
}

extern "C" int __wrap_openat(int dir, const char* name, int flags, ...) {
    mode_t mode = 0;
    // O_TMPFILE shares a bit with O_DIRECTORY, so the whole mask is compared; a plain & would take
    // the opening of a folder for the making of a file.
    const bool creates = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE;
    // The caller passes a mode only when a file may be made, and reading an argument that was not
    // passed is undefined.
    if (creates) {
        va_list rest;
        va_start(rest, flags);
        mode = mode_t(va_arg(rest, unsigned));
        va_end(rest);
    }
    // An open that makes a file is asked about twice, as openat and then as create; if the first
    // fails, hooks waiting at create do not run.
    if (fails(FileCall::openat)) return fail(FileCall::openat);
    if (creates && fails(FileCall::create)) return fail(FileCall::create);
    const int fd = __real_openat(dir, name, flags, mode);
    if (fd >= 0 && creates) {
        // A step may make calls that change errno; the caller gets it back as the open left it.
        const int error = errno;
        run_file_creation_hooks(fd);
        errno = error;
    }
    return fd;
}

extern "C" acl_t __wrap_acl_get_fd(int fd) {
    if (!fails(FileCall::acl_get_fd)) return __real_acl_get_fd(fd);
    // Used for the count and errno only: this call reports failure by a null pointer, not by -1.
    fail(FileCall::acl_get_fd);
    return nullptr;
}

// Keeps the slot's earlier errno before setting its own, so an inner guard for the same call gives
// the outer one's error back when it goes. Guards must therefore go in the reverse order of their
// making, as scoped objects do.
FailingFileCalls::FailingFileCalls(FileCall call, int error)
    : call_(call), was_error_(failing[int(call)]), failures_before_(failed) {
    const bool acl = call == FileCall::acl_set_fd || call == FileCall::acl_get_fd;
    // Error 0 becomes EIO, or ENOTSUP for the two ACL calls, since a stored 0 would mean that
    // nothing fails.
    failing[int(call)] = error ? error : acl ? ENOTSUP : EIO;
}

FailingFileCalls::~FailingFileCalls() { failing[int(call_)] = was_error_; }

// Counts failures of every kind on the calling thread, an inner guard's included, so it must be
// asked on the thread that made the guard.
int FailingFileCalls::failures() const { return failed - failures_before_; }

FileCallHook::FileCallHook(FileCall call, std::function<void()> step)
    : call_(call), step_(std::move(step)), outer_(hooks) {
    hooks = this;
}

// Takes this hook and any newer one off the list, so hooks must go newest first.
FileCallHook::~FileCallHook() { hooks = outer_; }

void run_file_creation_hooks(int fd) {
    // Hooks here carry no ran_ mark: each runs again at every file made.
    for (FileCreationHook* hook = creation_hooks; hook; hook = hook->outer_) hook->step_(fd);
}

FileCreationHook::FileCreationHook(std::function<void(int fd)> step)
    : step_(std::move(step)), outer_(creation_hooks) {
    creation_hooks = this;
}

FileCreationHook::~FileCreationHook() { creation_hooks = outer_; }

const char* file_call_name(FileCall call) {
    switch (call) {
        case FileCall::fsync: return "fsync";
        case FileCall::close: return "close";
        case FileCall::fstat: return "fstat";
        case FileCall::fstatat: return "fstatat";
        case FileCall::flock: return "flock";
        case FileCall::fchown: return "fchown";
        case FileCall::acl_set_fd: return "acl_set_fd";
        case FileCall::openat: return "openat";
        case FileCall::acl_get_fd: return "acl_get_fd";
        case FileCall::create: return "openat to make a file";
        case FileCall::fchmod: return "fchmod";
    }
    // Reached only by a value outside the enum; with no default above, a compiler can warn of a
    // name left out.
    return "?";
}
