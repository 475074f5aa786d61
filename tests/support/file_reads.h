// The reads of files this thread makes, through read wrapped at link time (--wrap=read in the
// suite's CMakeLists.txt): how a test counts the reads a scan takes, and makes a stretch of a
// file unreadable, as a damaged sector is or as the bytes past a truncation are, a read fail as
// a file system that drops does, or reads come short, without a damaged disk or a second process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The read calls this thread has made so far, whatever they read from.
int64_t file_reads_made();

// While one lives, the bytes at positions [from, to) of every file this thread reads cannot be
// read: a read that starts among them fails with error (errno), or with error 0 finds the end of
// the file there; one that starts before them gets the bytes up to them, as the system answers.
// Descriptors without a position (pipes, sockets) pass through.
// A reader that asks the stretch a thousand times in a row is told of an error (EIO), so
// that one which would retry it forever ends, and its test can count the retries.
class UnreadableBytes {
public:
    UnreadableBytes(int64_t from, int64_t to, int error);
    ~UnreadableBytes();
    UnreadableBytes(const UnreadableBytes&) = delete;
    UnreadableBytes& operator=(const UnreadableBytes&) = delete;

    // The reads that started in the stretch since it was made: a test that sees none never
    // reached it.
    int64_t hits() const;

private:
    int64_t outer_from_;
    int64_t outer_to_;
    int outer_error_;
    int64_t hits_before_;
};

// While one lives, this thread's reads of files (descriptors with a position) are numbered from
// 1: read number nth fails with error (errno), and with lasting so does every one after it;
// without, later reads succeed. Pipes and sockets pass through uncounted. One at a time.
class FailingRead {
public:
    FailingRead(int64_t nth, bool lasting, int error);
    ~FailingRead();
    FailingRead(const FailingRead&) = delete;
    FailingRead& operator=(const FailingRead&) = delete;

    // The reads of files numbered so far: fewer than nth means the failure was never reached.
    int64_t numbered() const;
};

// While one lives, a read of a file (a descriptor with a position) brings at most most bytes,
// without an error, as a read the system may end early does. One at a time.
class ShortReads {
public:
    explicit ShortReads(size_t most);
    ~ShortReads();
    ShortReads(const ShortReads&) = delete;
    ShortReads& operator=(const ShortReads&) = delete;
};

// The check for a loader that writes its file back whole: with each read of load failing in
// turn (once, and then from then on) and with reads of 1 and of 7 bytes, file (in the current
// folder) holds text, load runs, then change_and_write_back; file must then hold text again where
// the load met the failed read, else rewritten. More than at_least loads must meet one.
void expect_failed_reads_keep_the_file(const std::string& file, const std::string& text,
                                       const std::string& rewritten,
                                       const std::function<void()>& load,
                                       const std::function<void()>& change_and_write_back,
                                       int64_t at_least);
