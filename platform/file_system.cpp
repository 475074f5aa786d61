// POSIX implementation of the file and folder services.
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

// The temporaries of saves on this host share a name prefix, so that the saves after a process
// that died during one can tell its temporary from another machine's sharing the folder.
std::string temporary_prefix() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = 0;
    uint32_t hash = 2166136261u;  // FNV-1a
    for (const char* p = host; *p; ++p) hash = (hash ^ uint8_t(*p)) * 16777619u;
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, ".qxtmp-%08x-", unsigned(hash));
    return prefix;
}

// Tries fresh names beside path for the temporary until make (which creates the entry) does not
// find the name taken: make's result, or -1 with no name kept. The name's last part stays short
// so that a name that is itself near the host's limit still gets a temporary beside it.
template <typename Make>
int fresh_temporary(const std::string& path, std::string* temp_path, Make make) {
    static unsigned counter = 0;
    const std::string prefix = folder_of(path) + temporary_prefix();
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temp_path = prefix + std::to_string(long(::getpid())) + "-" + std::to_string(counter++);
        const int result = make(temp_path->c_str());
        if (result >= 0) return result;
        if (errno != EEXIST) break;
    }
    temp_path->clear();
    return -1;
}

// A new file beside path under a fresh name, never through a link.
int open_named_temporary(const std::string& path, std::string* temp_path) {
    return fresh_temporary(path, temp_path, [](const char* name) {
        return ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    });
}

// An unnamed file in the folder of path, where the file system makes them and the process can
// name one later (through its descriptor in /proc); -1 otherwise.
int open_unnamed_temporary(const std::string& path) {
    static const bool can_name = ::access("/proc/self/fd", X_OK) == 0;
    if (!can_name) return -1;
    const std::string folder = folder_of(path);
    return ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

// Gives an unnamed temporary a fresh name beside path.
bool name_temporary(int fd, const std::string& path, std::string* temp_path) {
    char descriptor[64];
    std::snprintf(descriptor, sizeof descriptor, "/proc/self/fd/%d", fd);
    return fresh_temporary(path, temp_path, [&](const char* name) {
               return ::linkat(AT_FDCWD, descriptor, AT_FDCWD, name, AT_SYMLINK_FOLLOW);
           }) == 0;
}

// Removes the temporaries that saves on this host left in the folder of path when their process
// died, on the first save into that folder: a listing per folder and process, however many files
// the folder holds and however often it is saved into.
void remove_dead_temporaries(const std::string& path) {
    static std::vector<std::string> swept;  // as absolute paths
    const std::string folder = folder_of(path);
    const std::string whole =
        !folder.empty() && folder[0] == '/' ? folder : fs_current_folder_get() + folder;
    if (std::find(swept.begin(), swept.end(), whole) != swept.end()) return;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    swept.push_back(whole);
    const std::string prefix = temporary_prefix();
    const long self = long(::getpid());
    while (struct dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) continue;
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name + prefix.size(), &end, 10);
        if (pid <= 0 || *end != '-' || pid == self) continue;
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

// The file a save to path replaces: path itself, or where its symbolic links lead, resolved now
// (a link may lead to a file that does not exist yet). A link in a folder that everyone may write
// to and that keeps others from removing its entries (sticky, as the temporary folder) is followed
// only when its owner is this user or the folder's owner, as the system itself follows links
// there; false for any other such link, and for a chain that does not end.
bool save_target(const char* path, std::string* target) {
    *target = path;
    for (int hops = 0;; ++hops) {
        struct stat link;
        if (::lstat(target->c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
        if (hops == 40) return false;
        const std::string folder = folder_of(*target);
        struct stat holder;
        if (::stat(folder.empty() ? "." : folder.c_str(), &holder) != 0) return false;
        const bool shared = (holder.st_mode & S_ISVTX) && (holder.st_mode & S_IWOTH);
        if (shared && link.st_uid != ::geteuid() && link.st_uid != holder.st_uid) return false;
        char to[4096];
        const ssize_t n = ::readlink(target->c_str(), to, sizeof to);
        if (n <= 0 || size_t(n) >= sizeof to) return false;
        *target = to[0] == '/' ? std::string(to, size_t(n)) : folder + std::string(to, size_t(n));
    }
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

// Flushes a folder's entries to the device, so that a rename in it outlives a power loss.
void flush_folder(const std::string& path) {
    const std::string folder = folder_of(path);
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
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

bool fs_make_folders(const char* path) {
    if (!path || !*path) return false;
    const std::string full(path);
    // Each level from the top; one that exists already (or that another process made just now)
    // is passed over.
    for (size_t slash = full.find('/', 1); slash != std::string::npos;
         slash = full.find('/', slash + 1)) {
        ::mkdir(full.substr(0, slash).c_str(), 0777);
    }
    ::mkdir(path, 0777);
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool fs_replacement_open(FsReplacement* replacement, const char* path) {
    replacement->file = PLATFORM_FILE_NONE;
    replacement->temporary.clear();
    if (!path || !*path || !save_target(path, &replacement->target)) return false;
    const std::string& target = replacement->target;
    remove_dead_temporaries(target);
    // Unnamed where the file system can make one, so that a process that dies before the commit
    // leaves nothing; otherwise under a name of its own.
    int fd = open_unnamed_temporary(target);
    if (fd < 0) fd = open_named_temporary(target, &replacement->temporary);
    if (fd < 0) return false;
    struct stat old;
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        ::fchmod(fd, old.st_mode & 07777);
        if (held_by_another_opener(target.c_str())) {
            replacement->file = fd;
            fs_replacement_abandon(replacement);
            return false;
        }
    }
    replacement->file = fd;
    return true;
}

bool fs_replacement_commit(FsReplacement* replacement) {
    if (replacement->file == PLATFORM_FILE_NONE) return false;
    bool ok = ::fsync(replacement->file) == 0;
    if (ok && replacement->temporary.empty()) {
        ok = name_temporary(replacement->file, replacement->target, &replacement->temporary);
    }
    if (::close(replacement->file) != 0) ok = false;
    replacement->file = PLATFORM_FILE_NONE;
    if (ok) {
        clear_folder_in_the_way(replacement->target.c_str());
        ok = ::rename(replacement->temporary.c_str(), replacement->target.c_str()) == 0;
    }
    if (!ok) {
        if (!replacement->temporary.empty()) ::unlink(replacement->temporary.c_str());
        return false;
    }
    flush_folder(replacement->target);
    return true;
}

void fs_replacement_abandon(FsReplacement* replacement) {
    if (replacement->file == PLATFORM_FILE_NONE) return;
    ::close(replacement->file);
    replacement->file = PLATFORM_FILE_NONE;
    if (!replacement->temporary.empty()) ::unlink(replacement->temporary.c_str());
}

std::string fs_replacement_temporary_prefix() { return temporary_prefix(); }

bool fs_replace_file(const char* path, const void* bytes, size_t length) {
    FsReplacement replacement;
    if (!fs_replacement_open(&replacement, path)) return false;
    if (!write_all(replacement.file, static_cast<const char*>(bytes), length)) {
        fs_replacement_abandon(&replacement);
        return false;
    }
    return fs_replacement_commit(&replacement);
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
