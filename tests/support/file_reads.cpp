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

}  // namespace

extern "C" ssize_t __wrap_read(int fd, void* buffer, size_t count) {
    ++reads;
    if (unreadable_from >= unreadable_to || count == 0) return __real_read(fd, buffer, count);
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0 || at >= unreadable_to || at + off_t(count) <= unreadable_from)
        return __real_read(fd, buffer, count);
    if (at < unreadable_from) return __real_read(fd, buffer, size_t(unreadable_from - at));
    ++stretch_hits;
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
