#include "platform/log_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

bool log_file_try_append(const char* path, const char* bytes, size_t length) {
    // O_NOFOLLOW: the log lives in a shared temporary folder, where a planted link must not
    // redirect our writes into another file.
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // The lock stands in for an open without sharing: a second opener fails and retries.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    size_t done = 0;
    while (done < length) {
        ssize_t wrote = write(fd, bytes + done, length - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) break;  // a short write is accepted as it is
        done += static_cast<size_t>(wrote);
    }
    close(fd);
    return true;
}

void log_file_remove(const char* path) {
    if (unlink(path) != 0 && (errno == EISDIR || errno == EPERM)) rmdir(path);
}
