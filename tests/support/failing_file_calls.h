// Makes file calls fail while a test holds a FailingFileCalls, through the calls wrapped at link
// time (qx_fail_file_calls in tests/CMakeLists.txt): how a test shows that a save or a download
// checks the flush and the close, where a failing or full device (a quota, a network file system)
// may report only there, and that a save which cannot examine a file does not take it for
// missing. Only the thread that holds the guard is hit, and only the calls a FileCall names:
// sockets, pipes and the display's connection pass through. A FileCallHook runs a test's own step
// at such a call instead, as if another process acted just then, and a FileCreationHook at each
// file made, as soon as it stands.
#pragma once

#include <functional>

enum class FileCall {
    fsync,       // of a regular file
    close,       // of a regular file (the descriptor is freed all the same)
    fstat,       // of a regular file open for writing only: a save's new file
    fstatat,     // any name examined
    flock,       // any lock taken or tested for one opener alone (LOCK_EX)
    fchown,      // any owner given
    acl_set_fd,  // any ACL given; fails as a file system that keeps none (ENOTSUP)
    openat,      // any name opened in a folder
    acl_get_fd,  // any ACL read through a descriptor; fails as a file system that keeps none
    create,      // any name opened in a folder to be made (O_CREAT or O_TMPFILE), as openat too
    fchmod,      // any permissions given through a descriptor
};

class FailingFileCalls {
public:
    // The calls fail with error (errno).
    explicit FailingFileCalls(FileCall call, int error = 0);
    ~FailingFileCalls();
    FailingFileCalls(const FailingFileCalls&) = delete;
    FailingFileCalls& operator=(const FailingFileCalls&) = delete;

    // The calls this guard's thread has had fail since the guard was made: a test that sees none
    // never reached the call it meant to fail.
    int failures() const;

private:
    FileCall call_;
    int was_error_;
    int failures_before_;
};

// Runs step once, at the first call of that kind on this thread while the hook is held, before the
// call itself goes through.
class FileCallHook {
public:
    FileCallHook(FileCall call, std::function<void()> step);
    ~FileCallHook();
    FileCallHook(const FileCallHook&) = delete;
    FileCallHook& operator=(const FileCallHook&) = delete;

    bool ran() const { return ran_; }

private:
    friend void run_file_call_hook(FileCall call);
    FileCall call_;
    std::function<void()> step_;
    FileCallHook* outer_;
    bool ran_ = false;
};

// Runs step at each file opened to be made (O_CREAT or O_TMPFILE) in a folder on this thread while
// the hook is held, just after the open, with the new descriptor: what a test sees there is what
// another process could have opened the file with at once.
class FileCreationHook {
public:
    explicit FileCreationHook(std::function<void(int fd)> step);
    ~FileCreationHook();
    FileCreationHook(const FileCreationHook&) = delete;
    FileCreationHook& operator=(const FileCreationHook&) = delete;

private:
    friend void run_file_creation_hooks(int fd);
    std::function<void(int fd)> step_;
    FileCreationHook* outer_;
};

// The wrappers' own: runs the hooks waiting at a call of that kind, and those at a file made.
void run_file_call_hook(FileCall call);
void run_file_creation_hooks(int fd);

// "fsync", "close"..., for a test's trace.
const char* file_call_name(FileCall call);
