// The wrapped read: counts itself, and keeps the calling thread's unreadable stretch, failing
// read and short reads from it.
#include "tests/support/file_reads.h"

#include <unistd.h>

#include <cerrno>

#include "tests/support/scratch_folder.h"

// Stands between the program and the system's read, and shapes what the calling thread gets from
// files. The guards only set thread-local values; __wrap_read consults them at each call, first
// the numbered failure, then the short length, then the unreadable stretch. With no guard held, a
// read is counted and passed on. The check at the end holds these guards around a loader, lets
// them go, and compares the file after the write-back.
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

thread_local int64_t failing_nth = 0;  // 0: no read is made to fail
thread_local bool failing_lasting = false;
thread_local int failing_error = 0;
thread_local int64_t numbered_reads = 0;

thread_local size_t short_most = 0;  // 0: reads bring what the system gives

}  // namespace

extern "C" ssize_t __wrap_read(int fd, void* buffer, size_t count) {
    ++reads;
    // Asks for no bytes, so it neither takes a number nor hits the stretch, though it counts in
    // reads.
    if (count == 0) return __real_read(fd, buffer, count);
    const bool shaped = unreadable_from < unreadable_to || failing_nth > 0 || short_most > 0;
    if (!shaped) return __real_read(fd, buffer, count);
    // Moving by 0 gives the position without changing it; pipes and sockets have none and give -1.
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0) return __real_read(fd, buffer, count);
    if (failing_nth > 0) {
        // Numbered only once a position is known. With nth 3, reads 1 and 2 go on and 3 fails;
        // read 4 fails only if lasting.
        const int64_t n = ++numbered_reads;
        if (n == failing_nth || (failing_lasting && n > failing_nth)) {
            errno = failing_error;
            return -1;
        }
    }
    // Cut before the stretch is looked at, so that the test below sees the range really asked for.
    if (short_most > 0 && count > short_most) count = short_most;
    if (unreadable_from >= unreadable_to || at >= unreadable_to ||
        at + off_t(count) <= unreadable_from) {
        hits_in_a_row = 0;
        return __real_read(fd, buffer, count);
    }
    // Starts before the stretch and runs into it: at 90 with a stretch from 100, the read is cut
    // to 10 bytes.
    if (at < unreadable_from) {
        hits_in_a_row = 0;
        return __real_read(fd, buffer, size_t(unreadable_from - at));
    }
    ++stretch_hits;
    // The first 1000 hits in a row get the held answer, and the next gets EIO even where the held
    // answer is end of file.
    if (++hits_in_a_row > kMostHitsInARow) {
        errno = EIO;
        return -1;
    }
    // The position has not moved, so a reader that tries again hits the stretch again.
    if (unreadable_error == 0) return 0;
    errno = unreadable_error;
    return -1;
}

int64_t file_reads_made() { return reads; }

// An inner stretch replaces the outer one rather than joining it, and the outer one returns when
// the inner goes.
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

// nth counts from 1, as 0 stands for no failure held; the numbering starts afresh with each guard.
FailingRead::FailingRead(int64_t nth, bool lasting, int error) {
    failing_nth = nth;
    failing_lasting = lasting;
    failing_error = error;
    numbered_reads = 0;
}

FailingRead::~FailingRead() { failing_nth = 0; }

int64_t FailingRead::numbered() const { return numbered_reads; }

ShortReads::ShortReads(size_t most) { short_most = most; }

ShortReads::~ShortReads() { short_most = 0; }

void expect_failed_reads_keep_the_file(const std::string& file, const std::string& text,
                                       const std::string& rewritten,
                                       const std::function<void()>& load,
                                       const std::function<void()>& change_and_write_back,
                                       int64_t at_least) {
    for (bool lasting : {false, true}) {
        SCOPED_TRACE(lasting ? "failing from then on" : "failing once");
        int64_t met_failure = 0;
        // Has no upper bound: it ends at the first nth that load does not reach. A load of 3 reads
        // meets the failure for 1, 2 and 3, and the pass with 4 expects rewritten and stops.
        for (int64_t nth = 1;; ++nth) {
            SCOPED_TRACE(nth);
            ScratchFolder::write(file, text);
            bool met;
            {
                FailingRead failing(nth, lasting, EIO);
                load();
                met = failing.numbered() >= nth;
            }
            // Runs after the guard has gone, so only load meets the failure; the write-back must
            // remember it and leave the file alone.
            change_and_write_back();
            EXPECT_EQ(ScratchFolder::read(file), met ? text : rewritten);
            if (!met) break;
            ++met_failure;
        }
        EXPECT_GT(met_failure, at_least);
    }
    // A short read is no failure, so here the write-back must go through.
    for (size_t most : {size_t(1), size_t(7)}) {
        SCOPED_TRACE(most);
        ScratchFolder::write(file, text);
        {
            ShortReads short_reads(most);
            load();
        }
        change_and_write_back();
        EXPECT_EQ(ScratchFolder::read(file), rewritten);
    }
}
