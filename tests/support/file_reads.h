// The reads of files this thread makes, through read wrapped at link time (--wrap=read in the
// suite's CMakeLists.txt): how a test counts the reads a scan takes, and makes a stretch of a
// file unreadable, as a damaged sector is or as the bytes past a truncation are, without a
// damaged disk or a second process.
#pragma once

#include <cstdint>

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
