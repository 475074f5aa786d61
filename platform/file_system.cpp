// POSIX implementation of the file and folder services.
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool write_all(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        ssize_t done = ::write(fd, bytes, length);
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += done;
        length -= size_t(done);
    }
    return true;
}

// Removes an empty folder that stands where a file is to be created.
void clear_folder_in_the_way(const char* path) {
    struct stat st;
    if (::lstat(path, &st) == 0 && S_ISDIR(st.st_mode)) ::rmdir(path);
}

// The folder part of path including its last '/', or "" for a bare name.
std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Opens a fresh, uniquely named file in the folder of path. The name's last part stays short so
// that a name that is itself near the host's limit still gets a temporary beside it.
int open_temporary_beside(const std::string& path, std::string* temp_path) {
    static unsigned counter = 0;
    const std::string folder = folder_of(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tail[64];
        snprintf(tail, sizeof tail, ".qxtmp-%ld-%u", long(::getpid()), counter++);
        *temp_path = folder + tail;
        int fd = ::open(temp_path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Files are opened without sharing (an exclusive flock per opener): one that is open elsewhere
// cannot be replaced under its opener.
bool held_by_another_opener(const char* path) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

}  // namespace

bool fs_path_info(const char* path, FsPathInfo* out) {
    struct stat st;
    if (!path || !*path || ::stat(path, &st) != 0) return false;
    out->is_folder = S_ISDIR(st.st_mode);
    out->size = out->is_folder ? 0 : uint64_t(st.st_size);
    out->modified_seconds = int64_t(st.st_mtime);
    struct stat link;
    out->is_link = ::lstat(path, &link) == 0 && S_ISLNK(link.st_mode);
    return true;
}

bool fs_make_folder(const char* path) { return path && *path && ::mkdir(path, 0777) == 0; }

bool fs_replace_file(const char* path, const void* bytes, size_t length) {
    if (!path || !*path) return false;
    const std::string target = path;
    std::string temp;
    int fd = open_temporary_beside(target, &temp);
    if (fd < 0) return false;
    struct stat old;
    if (::stat(path, &old) == 0 && S_ISREG(old.st_mode)) {
        ::fchmod(fd, old.st_mode & 07777);
        if (held_by_another_opener(path)) {
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
    }
    bool ok = write_all(fd, static_cast<const char*>(bytes), length);
    if (::close(fd) != 0) ok = false;
    if (ok) {
        clear_folder_in_the_way(path);
        ok = ::rename(temp.c_str(), path) == 0;
    }
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

std::string fs_current_folder_get() {
    std::vector<char> buffer(1024);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size())) break;
        if (errno != ERANGE || buffer.size() > (1u << 20)) return std::string();
        buffer.resize(buffer.size() * 2);
    }
    std::string folder = buffer.data();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

bool fs_current_folder_set(const char* path) { return path && *path && ::chdir(path) == 0; }

bool fs_list_folder(const char* folder, std::vector<FsFolderEntry>* out) {
    out->clear();
    DIR* dir = ::opendir(folder && *folder ? folder : ".");
    if (!dir) return false;
    const int dir_fd = ::dirfd(dir);
    while (struct dirent* entry = ::readdir(dir)) {
        FsFolderEntry item;
        item.name = entry->d_name;
        if (entry->d_type == DT_DIR) {
            item.is_folder = true;
        } else if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            // Links count as what they point at, as a junction lists as a folder.
            struct stat st;
            item.is_folder = ::fstatat(dir_fd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        out->push_back(std::move(item));
    }
    ::closedir(dir);
    return true;
}
