// Exclusive creation of a private file: O_EXCL | O_NOFOLLOW, mode 0600.
#include "platform/private_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

PlatformFile platform_file_create_private(const char* path) {
    if (!path) return PLATFORM_FILE_NONE;
    std::string real = platform_path_normalised(path);
    if (real.empty() || real.size() + 1 > PLATFORM_PATH_MAX) return PLATFORM_FILE_NONE;
    int fd;
    do {
        fd = ::open(real.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return PLATFORM_FILE_NONE;
    // The same exclusive lock the file service takes for writers, so its readers are refused
    // until the close; file systems without locks go without.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        ::unlink(real.c_str());
        return PLATFORM_FILE_NONE;
    }
    return fd;
}
