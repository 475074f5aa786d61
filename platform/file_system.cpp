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
#include <climits>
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

// The pid namespace's own number, which tells apart processes that share a host name (containers
// sharing a folder); 0 when the system does not say.
unsigned long long pid_namespace() {
    struct stat st;
    return ::stat("/proc/self/ns/pid", &st) == 0 ? (unsigned long long)st.st_ino : 0;
}

// The temporaries of saves on this host and pid namespace share a name prefix, so that the saves
// after a process that died during one can tell its temporary from one of another machine or
// container sharing the folder.
std::string temporary_prefix() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = 0;
    uint32_t hash = 2166136261u;  // FNV-1a
    for (const char* p = host; *p; ++p) hash = (hash ^ uint8_t(*p)) * 16777619u;
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, ".qxtmp-%08x-%llu-", unsigned(hash), pid_namespace());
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

// The number spelt by the digits from *text up to stop, in the form to_string writes it (no sign,
// no leading zero) and at most most; *text is left past stop.
bool read_number(const char** text, char stop, unsigned long long most, unsigned long long* out) {
    const char* p = *text;
    if (*p < '0' || *p > '9' || (*p == '0' && p[1] != stop)) return false;
    unsigned long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + unsigned(*p - '0');
        if (value > most) return false;
    }
    if (*p != stop) return false;
    *text = p + (stop ? 1 : 0);
    *out = value;
    return true;
}

// The process id in a name that is exactly a temporary's: the prefix, a process id, '-' and a
// counter; 0 for any other name.
pid_t temporary_owner(const char* name, const std::string& prefix) {
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) return 0;
    const char* p = name + prefix.size();
    unsigned long long pid = 0, counter = 0;
    if (!read_number(&p, '-', INT32_MAX, &pid) || pid == 0) return 0;
    if (!read_number(&p, '\0', UINT_MAX, &counter)) return 0;
    return pid_t(pid);
}

// Removes the temporaries that saves in this pid namespace left in the folder of path when their
// process died, on the first save into that folder: a listing per folder and process, however
// many files the folder holds and however often it is saved into. Only what such a save makes
// goes: a regular file of this user's, named exactly as a temporary. Where the namespace cannot
// be told, a temporary of a running save elsewhere could look dead, so nothing is removed.
void remove_dead_temporaries(const std::string& path) {
    static std::vector<std::string> swept;  // as absolute paths
    static const bool namespace_known = pid_namespace() != 0;
    if (!namespace_known) return;
    const std::string folder = folder_of(path);
    const std::string whole =
        !folder.empty() && folder[0] == '/' ? folder : fs_current_folder_get() + folder;
    if (std::find(swept.begin(), swept.end(), whole) != swept.end()) return;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    swept.push_back(whole);
    const std::string prefix = temporary_prefix();
    const pid_t self = ::getpid();
    const uid_t user = ::geteuid();
    while (struct dirent* entry = ::readdir(dir)) {
        const pid_t pid = temporary_owner(entry->d_name, prefix);
        if (pid == 0 || pid == self) continue;
        struct stat st;
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != user) {
            continue;
        }
        if (::kill(pid, 0) != 0 && errno == ESRCH) ::unlinkat(::dirfd(dir), entry->d_name, 0);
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

// A save to a character device writes to the device, as the system's own open would: a link to
// the null device discards what is saved. The device is not locked, so that any number of saves
// may go to it at once.
bool open_device(FsReplacement* replacement, const struct stat& found) {
    const int fd = ::open(replacement->target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    struct stat st;
    if (fd < 0) return false;
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || st.st_rdev != found.st_rdev) {
        ::close(fd);
        return false;
    }
    replacement->file = fd;
    replacement->writes_through = true;
    return true;
}

// Gives the new file the old one's owner, group and permissions. Where the system refuses the
// owner (only the superuser may give a file away), the group is kept if this user may give it.
// Where the group cannot be kept, its permissions become those of everyone else, so that the
// group the file has now gets no access that the old file did not give to all; set-user and
// set-group bits stay only with the owner and the group they were set for. The permissions it
// gives are returned, for the commit to give again: a write by a user other than the superuser
// clears those two bits.
int take_owner_and_mode(int fd, const struct stat& old) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) ::fchown(fd, uid_t(-1), old.st_gid);
    mode_t mode = old.st_mode & 07777;
    struct stat now;
    if (::fstat(fd, &now) == 0) {
        if (now.st_uid != old.st_uid) mode &= ~mode_t(S_ISUID);
        if (now.st_gid != old.st_gid) {
            mode = (mode & ~mode_t(S_ISGID | S_IRWXG)) | ((mode & S_IRWXO) << 3);
        }
    }
    ::fchmod(fd, mode);
    return int(mode);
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
    replacement->mode = -1;
    replacement->writes_through = false;
    replacement->refused_kind = nullptr;
    if (!path || !*path || !save_target(path, &replacement->target)) return false;
    const std::string& target = replacement->target;
    struct stat old;
    const bool exists = ::lstat(target.c_str(), &old) == 0;
    if (exists && S_ISCHR(old.st_mode)) return open_device(replacement, old);
    if (exists && !S_ISREG(old.st_mode) && !S_ISDIR(old.st_mode)) {
        replacement->refused_kind = S_ISFIFO(old.st_mode)   ? "a FIFO"
                                    : S_ISSOCK(old.st_mode) ? "a socket"
                                    : S_ISBLK(old.st_mode)  ? "a block device"
                                                            : "not a file";
        return false;
    }
    remove_dead_temporaries(target);
    // Unnamed where the file system can make one, so that a process that dies before the commit
    // leaves nothing; otherwise under a name of its own.
    int fd = open_unnamed_temporary(target);
    if (fd < 0) fd = open_named_temporary(target, &replacement->temporary);
    if (fd < 0) return false;
    replacement->file = fd;
    if (exists && S_ISREG(old.st_mode)) {
        replacement->mode = take_owner_and_mode(fd, old);
        if (held_by_another_opener(target.c_str())) {
            fs_replacement_abandon(replacement);
            return false;
        }
    }
    return true;
}

bool fs_replacement_commit(FsReplacement* replacement) {
    if (replacement->file == PLATFORM_FILE_NONE) return false;
    if (replacement->writes_through) {
        // A device takes the bytes as they are written; only its close can still fail.
        const bool closed = ::close(replacement->file) == 0;
        replacement->file = PLATFORM_FILE_NONE;
        return closed;
    }
    if (replacement->mode >= 0) ::fchmod(replacement->file, mode_t(replacement->mode));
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

bool fs_replace_file(const char* path, const void* bytes, size_t length, FsReplacement* used) {
    FsReplacement own;
    FsReplacement& replacement = used ? *used : own;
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
