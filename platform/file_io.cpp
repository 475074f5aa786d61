// The file service over POSIX descriptors. Programs written for this engine expect Windows file
// names and opens: '\' separators, names that match without regard to case, and a file being
// written is nobody else's.
#include "platform/file_io.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ascii_case.h"

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The entry of folder whose name equals name without regard to case; the first in byte order
// when several do, so that the choice does not depend on the folder's listing order.
bool find_nocase(const std::string& folder, const std::string& name, std::string* found) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return false;
    bool any = false;
    while (struct dirent* e = ::readdir(dir)) {
        if (!ascii_equal_nocase(e->d_name, name.c_str())) continue;
        if (!any || std::strcmp(e->d_name, found->c_str()) < 0) *found = e->d_name;
        any = true;
    }
    ::closedir(dir);
    return any;
}

// Walks the components of a normalised path, replacing each missing one by a case-insensitive
// match in its folder.
bool resolve_nocase(const std::string& path, std::string* result) {
    result->clear();
    size_t i = 0;
    if (!path.empty() && path[0] == '/') {
        *result = "/";
        i = 1;
    }
    while (i < path.size()) {
        size_t end = path.find('/', i);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(i, end - i);
        i = end + 1;
        if (part.empty()) continue;
        std::string candidate = *result + part;
        if (!exists(candidate)) {
            std::string match;
            if (part == "." || part == ".." || !find_nocase(*result, part, &match)) return false;
            candidate = *result + match;
        }
        *result = candidate;
        if (end < path.size()) *result += '/';
    }
    return !result->empty() && exists(*result);
}

bool copy_out(const std::string& s, char* out, size_t out_size) {
    if (s.size() + 1 > out_size || s.size() + 1 > PLATFORM_PATH_MAX) {
        if (out_size > 0) out[0] = 0;
        return false;
    }
    std::memcpy(out, s.c_str(), s.size() + 1);
    return true;
}

// The real path of an existing entry, or the normalised name when there is none.
bool resolve(const char* path, std::string* real) {
    *real = platform_path_normalised(path);
    if (real->empty() || real->size() + 1 > PLATFORM_PATH_MAX) return false;
    if (exists(*real)) return true;
    std::string found;
    if (!resolve_nocase(*real, &found) || found.size() + 1 > PLATFORM_PATH_MAX) return false;
    *real = found;
    return true;
}

int stat_mode(const char* path) {
    std::string real;
    struct stat st;
    if (!resolve(path, &real) || ::stat(real.c_str(), &st) != 0) return 0;
    return static_cast<int>(st.st_mode);
}

// Readers share a file with other readers; a writer has it alone. False when the file is held
// in a way that excludes this opener.
bool lock_file(int fd, bool exclusive) {
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return true;
    return errno != EWOULDBLOCK;  // file systems without locks open files as before
}

}  // namespace

bool platform_path_normalise(const char* path, char* out, size_t out_size) {
    if (out_size == 0) return false;
    out[0] = 0;
    if (!path) return false;
    size_t n = std::strlen(path);
    if (n + 1 > out_size || n + 1 > PLATFORM_PATH_MAX) return false;
    for (size_t i = 0; i <= n; ++i) out[i] = path[i] == '\\' ? '/' : path[i];
    return true;
}

std::string platform_path_normalised(const char* path) {
    std::string s = path ? path : "";
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

bool platform_path_resolve(const char* path, char* out, size_t out_size) {
    std::string real;
    if (resolve(path, &real)) return copy_out(real, out, out_size);
    copy_out(platform_path_normalised(path), out, out_size);
    return false;
}

bool platform_path_is_file(const char* path) { return S_ISREG(stat_mode(path)); }

bool platform_path_is_folder(const char* path) { return S_ISDIR(stat_mode(path)); }

bool platform_path_may_hold_file(const char* path) {
    std::string real;
    if (!resolve(path, &real) && real.empty()) return false;
    struct stat st;
    if (::stat(real.c_str(), &st) == 0) return S_ISREG(st.st_mode);
    return errno != ENOENT && errno != ENOTDIR;
}

bool platform_path_remove(const char* path) {
    std::string p = platform_path_normalised(path);
    if (p.empty() || p.size() + 1 > PLATFORM_PATH_MAX) return false;
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return ::rmdir(p.c_str()) == 0;
    if (S_ISREG(st.st_mode)) {
        // A file that an opener holds cannot be deleted under it.
        int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) {
            bool free_to_go = lock_file(fd, true);
            ::close(fd);
            if (!free_to_go) return false;
        }
    }
    return ::unlink(p.c_str()) == 0;
}

std::string platform_module_path() {
    char buffer[4096];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof buffer - 1)) return std::string();
    return std::string(buffer, static_cast<size_t>(n));
}

std::string platform_module_folder() {
    std::string path = platform_module_path();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return path.substr(0, slash + 1);
}

PlatformFile platform_file_open(const char* path, PlatformOpenMode mode) {
    const bool rewrites = mode == PLATFORM_OPEN_WRITE;
    std::string real;
    int fd = -1;
    if (mode == PLATFORM_OPEN_READ) {
        struct stat st;
        // Folders, pipes and devices are not files to read: opening a pipe would block.
        if (!resolve(path, &real) || ::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return PLATFORM_FILE_NONE;
        fd = ::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } else {
        real = platform_path_normalised(path);
        if (real.empty() || real.size() + 1 > PLATFORM_PATH_MAX) return PLATFORM_FILE_NONE;
        int flags = (rewrites ? O_RDWR : O_WRONLY) | O_CREAT | O_CLOEXEC;
        fd = ::open(real.c_str(), flags, 0666);
    }
    if (fd < 0) return PLATFORM_FILE_NONE;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !lock_file(fd, mode != PLATFORM_OPEN_READ)) {
        ::close(fd);
        return PLATFORM_FILE_NONE;
    }
    // Truncate only once the file is ours, so a refused open leaves another opener's file whole;
    // and only a file with bytes: truncating an empty one changes nothing but makes the file
    // system start writing it back at its close, as it does for a replaced file.
    if ((rewrites && !(::fstat(fd, &st) == 0 && st.st_size == 0) &&
         ::ftruncate(fd, 0) != 0) ||
        (mode == PLATFORM_OPEN_APPEND && ::lseek(fd, 0, SEEK_END) < 0)) {
        ::close(fd);
        return PLATFORM_FILE_NONE;
    }
    if (mode == PLATFORM_OPEN_READ) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int platform_file_close(PlatformFile file) {
    if (file < 0) return 0;
    return ::close(file) == 0 ? 1 : 0;
}

int64_t platform_file_read(PlatformFile file, void* buffer, int64_t count) {
    if (file < 0 || count < 0) return -1;
    char* p = static_cast<char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        ssize_t n = ::read(file, p + done, static_cast<size_t>(count - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

int64_t platform_file_write(PlatformFile file, const void* buffer, int64_t count) {
    if (file < 0 || count < 0) return -1;
    const char* p = static_cast<const char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        ssize_t n = ::write(file, p + done, static_cast<size_t>(count - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) return -1;
        done += n;
    }
    return done;
}

int64_t platform_file_seek(PlatformFile file, int64_t offset, PlatformSeekFrom from) {
    if (file < 0) return -1;
    int whence = from == PLATFORM_SEEK_START ? SEEK_SET : from == PLATFORM_SEEK_CURRENT ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(file, static_cast<off_t>(offset), whence);
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

int64_t platform_file_size(PlatformFile file) {
    struct stat st;
    if (file < 0 || ::fstat(file, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}
