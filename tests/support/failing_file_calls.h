// Makes fsync or close of regular files fail with EIO while a test holds a FailingFileCalls, through
// the calls wrapped at link time (qx_fail_file_calls in tests/CMakeLists.txt): how a test shows
// that a save or a download checks the flush and the close, where a failing or full device (a
// quota, a network file system) may report only there. Only the thread that holds the guard is
// hit, and only its regular files: sockets, pipes and the display's connection pass through.
#pragma once

enum class FileCall { fsync, close };

class FailingFileCalls {
public:
    explicit FailingFileCalls(FileCall call);
    ~FailingFileCalls();
    FailingFileCalls(const FailingFileCalls&) = delete;
    FailingFileCalls& operator=(const FailingFileCalls&) = delete;

    // The calls this guard's thread has had fail since the guard was made: a test that sees none
    // never reached the call it meant to fail.
    int failures() const;

private:
    FileCall call_;
    bool was_failing_;
    int failures_before_;
};

// "fsync" or "close", for a test's trace.
const char* file_call_name(FileCall call);
