// The wrapped fsync and close: each passes through to the real call unless the calling thread
// holds a FailingFileCalls for it and the descriptor is a regular file's.
#include "tests/support/failing_file_calls.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

extern "C" {
int __real_fsync(int fd);
int __real_close(int fd);
}

namespace {

thread_local bool failing[2] = {false, false};  // by FileCall
thread_local int failed = 0;

bool failing_for(FileCall call, int fd) {
    if (!failing[int(call)]) return false;
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

int fail_with_eio() {
    ++failed;
    errno = EIO;
    return -1;
}

}  // namespace

extern "C" int __wrap_fsync(int fd) {
    if (!failing_for(FileCall::fsync, fd)) return __real_fsync(fd);
    return fail_with_eio();
}

extern "C" int __wrap_close(int fd) {
    if (!failing_for(FileCall::close, fd)) return __real_close(fd);
    // Linux frees the descriptor even when close reports an error, so a caller must never
    // close it again: the failing close does the same.
    __real_close(fd);
    return fail_with_eio();
}

FailingFileCalls::FailingFileCalls(FileCall call)
    : call_(call), was_failing_(failing[int(call)]), failures_before_(failed) {
    failing[int(call)] = true;
}

FailingFileCalls::~FailingFileCalls() { failing[int(call_)] = was_failing_; }

int FailingFileCalls::failures() const { return failed - failures_before_; }

const char* file_call_name(FileCall call) { return call == FileCall::fsync ? "fsync" : "close"; }
