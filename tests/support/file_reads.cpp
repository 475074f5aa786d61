// The wrapped read: counts itself, and keeps the calling thread's unreadable stretch from it.
#include "tests/support/file_reads.h"

#include <unistd.h>

#include <cerrno>

extern "C" ssize_t __real_read(int fd, void* buffer, size_t count);

namespace {

thread_local int64_t reads = 0;
thread_local int64_t unreadable_from = 0;  // [from, to); empty when none is held
thread_local int64_t unreadable_to = 0;
thread_local int unreadable_error = 0;
thread_local int64_t stretch_hits = 0;
thread_local int64_t hits_in_a_row = 0;

// A reader that asks the stretch again and again with no other read between would never end,
// its test with it: past this many it is told of an error, so that the test ends and sees the
// count.
constexpr int64_t kMostHitsInARow = 1000;

}  // namespace

extern "C" ssize_t __wrap_read(int fd, void* buffer, size_t count) {
    ++reads;
    const off_t at = unreadable_from < unreadable_to && count > 0 ? ::lseek(fd, 0, SEEK_CUR) : -1;
    if (at < 0 || at >= unreadable_to || at + off_t(count) <= unreadable_from) {
        hits_in_a_row = 0;
        return __real_read(fd, buffer, count);
    }
    if (at < unreadable_from) {
        hits_in_a_row = 0;
        return __real_read(fd, buffer, size_t(unreadable_from - at));
    }
    ++stretch_hits;
    if (++hits_in_a_row > kMostHitsInARow) {
        errno = EIO;
        return -1;
    }
    if (unreadable_error == 0) return 0;
    errno = unreadable_error;
    return -1;
}

int64_t file_reads_made() { return reads; }

UnreadableBytes::UnreadableBytes(int64_t from, int64_t to, int error)
    : outer_from_(unreadable_from), outer_to_(unreadable_to), outer_error_(unreadable_error),
      hits_before_(stretch_hits) {
    unreadable_from = from;
    unreadable_to = to;
    unreadable_error = error;
}

UnreadableBytes::~UnreadableBytes() {
    unreadable_from = outer_from_;
    unreadable_to = outer_to_;
    unreadable_error = outer_error_;
}

int64_t UnreadableBytes::hits() const { return stretch_hits - hits_before_; }
