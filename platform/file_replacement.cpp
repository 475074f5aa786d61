// POSIX implementation of the safe replacement of a file.
#include "platform/file_replacement.h"

#include <acl/libacl.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/file_system.h"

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
// container sharing the folder. namespace_number is pid_namespace()'s.
std::string temporary_prefix(unsigned long long namespace_number) {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = 0;
    uint32_t hash = 2166136261u;  // FNV-1a
    for (const char* p = host; *p; ++p) hash = (hash ^ uint8_t(*p)) * 16777619u;
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, ".qxtmp-%08x-%llu-", unsigned(hash), namespace_number);
    return prefix;
}

// Sixteen lowercase hexadecimal digits from the system's random source. False when the source
// gives none.
bool random_digits(char (&digits)[17]) {
    uint64_t value = 0;
    size_t got = 0;
    while (got < sizeof value) {
        const ssize_t n = ::getrandom(reinterpret_cast<char*>(&value) + got, sizeof value - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += size_t(n);
    }
    std::snprintf(digits, sizeof digits, "%016llx", (unsigned long long)value);
    return true;
}

// Tries fresh names in the folder for the temporary until make (which creates the entry) does not
// find the name taken: make's result, or -1 with no name kept. A name is the prefix, the process
// id (which the sweep of dead temporaries reads) and a random part drawn anew for each try, so
// that no other user can know the names a save will try: whatever they plant, a try finds its
// name taken only by drawing one of their names out of 2^64, and a folder holds far fewer than
// 2^48 names (each costs the folder an entry's bytes), so every try is free with a chance past
// 1 - 2^-16 and 100 tries all taken has a chance below 2^-1600. The name stays short so that a
// name that is itself near the host's limit still gets a temporary beside it.
template <typename Make>
int fresh_temporary(const std::string& prefix, std::string* temp_name, Make make) {
    const std::string own = prefix + std::to_string(long(::getpid())) + "-";
    char digits[17];
    for (int attempt = 0; attempt < 100 && random_digits(digits); ++attempt) {
        *temp_name = own + digits;
        const int result = make(temp_name->c_str());
        if (result >= 0) return result;
        if (errno != EEXIST) break;
    }
    temp_name->clear();
    return -1;
}

// The mode a save's new file is made with: no access for anyone but the saver, whatever the umask
// or the folder's default ACL, until it has the old file's owner and permissions (before any byte
// goes in) or, where it is a new file, a new file's (at the commit).
constexpr mode_t kPrivateMode = 0600;

// A new file in the folder under a fresh name, never through a link, made with mode.
int open_named_temporary(int folder, const std::string& prefix, std::string* temp_name,
                         mode_t mode) {
    return fresh_temporary(prefix, temp_name, [folder, mode](const char* name) {
        return ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    });
}

// An unnamed file in the folder made with mode, where the file system makes them; -1 otherwise.
int open_unnamed_temporary(int folder, mode_t mode) {
    return ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

// Gives an unnamed temporary a fresh name in the folder, through its own descriptor in /proc.
bool name_temporary(int fd, int folder, const std::string& prefix, std::string* temp_name) {
    char descriptor[64];
    std::snprintf(descriptor, sizeof descriptor, "/proc/self/fd/%d", fd);
    return fresh_temporary(prefix, temp_name, [&](const char* name) {
               return ::linkat(AT_FDCWD, descriptor, folder, name, AT_SYMLINK_FOLLOW);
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

// The process id in a name that is exactly a temporary's: the prefix, a process id, '-' and
// sixteen lowercase hexadecimal digits; 0 for any other name.
pid_t temporary_owner(const char* name, const std::string& prefix) {
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) return 0;
    const char* p = name + prefix.size();
    unsigned long long pid = 0;
    if (!read_number(&p, '-', INT32_MAX, &pid) || pid == 0) return 0;
    for (int i = 0; i < 16; ++i, ++p) {
        if (!((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f'))) return 0;
    }
    return *p == '\0' ? pid_t(pid) : 0;
}

// Removes the temporaries that saves in this pid namespace left in the folder when their process
// died, on the first save into that folder (told by the folder's path): a listing per folder and
// process, however many files the folder holds and however often it is saved into. Only what such
// a save makes goes: a regular file of this user's, named exactly as a temporary of prefix. Where
// the namespace cannot be told, a temporary of a running save elsewhere could look dead, so
// nothing is removed.
void remove_dead_temporaries(int folder, const std::string& folder_path, const std::string& prefix,
                             bool namespace_known) {
    static std::vector<std::string> swept;  // as absolute paths
    if (!namespace_known) return;
    const std::string whole = !folder_path.empty() && folder_path[0] == '/'
                                  ? folder_path
                                  : fs_current_folder_get() + folder_path;
    if (std::find(swept.begin(), swept.end(), whole) != swept.end()) return;
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!dir) {
        if (listing >= 0) ::close(listing);
        return;
    }
    swept.push_back(whole);
    const pid_t self = ::getpid();
    const uid_t user = ::geteuid();
    while (struct dirent* entry = ::readdir(dir)) {
        const pid_t pid = temporary_owner(entry->d_name, prefix);
        if (pid == 0 || pid == self) continue;
        struct stat st;
        if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != user) {
            continue;
        }
        if (::kill(pid, 0) != 0 && errno == ESRCH) ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(dir);
}

// The folder open at at, again, for the *at calls of a save: open for reading where it may be, so
// that it can also be flushed; else only as a place to work in.
int open_folder(int at) {
    int fd = ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) fd = ::openat(at, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Counts a symbolic link the walk of a save's name is to follow, found in the folder open at
// holder: false when the system would not follow it, past the 40 links it follows in one name, or
// in a folder that everyone may write to and that keeps others from removing its entries (sticky,
// as the temporary folder) where its owner is neither this user nor the folder's owner, as the
// system itself follows links there where it guards them (fs.protected_symlinks).
bool may_follow(int holder, const struct stat& link, int* links) {
    struct stat folder;
    if (*links == 40 || ::fstat(holder, &folder) != 0) return false;
    ++*links;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// A walk of a name from the current folder (or the root), one name at a time: each is opened in
// the folder that holds it without following a link, and each link is read there and followed
// only where may_follow lets it, the links of the folders on the way as well as those at the name.
struct NameWalk {
    explicit NameWalk(const char* path) : rest(path), target(path) {}
    ~NameWalk() {
        if (at >= 0) ::close(at);
    }
    NameWalk(const NameWalk&) = delete;
    NameWalk& operator=(const NameWalk&) = delete;

    std::string rest;    // what is still to resolve, from at: always how target ends
    std::string target;  // the name as resolved so far
    int at = -1;         // the folder reached; -1 before the walk starts
    int links = 0;       // followed so far
};

// Walks the folders on the way until only the last name of walk->rest is left, in the folder open
// at walk->at.
bool walk_folders(NameWalk* w) {
    for (;;) {
        if (!w->rest.empty() && w->rest[0] == '/') {
            w->rest.erase(0, std::min(w->rest.find_first_not_of('/'), w->rest.size()));
            if (w->at >= 0) ::close(w->at);
            w->at = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        } else if (w->at < 0) {
            w->at = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        if (w->at < 0) return false;
        const size_t slash = w->rest.find('/');
        if (slash == std::string::npos) return true;
        // A folder on the way, or a link in its place.
        const std::string part = w->rest.substr(0, slash);
        const size_t walked = w->target.size() - w->rest.size();
        w->rest.erase(0, slash + 1);
        if (part.empty() || part == ".") continue;
        const int next = ::openat(w->at, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return false;
        struct stat st;
        const bool examined = ::fstat(next, &st) == 0;
        if (examined && S_ISDIR(st.st_mode)) {
            ::close(w->at);
            w->at = next;
            continue;
        }
        char to[4096];
        const ssize_t n = examined && S_ISLNK(st.st_mode) && may_follow(w->at, st, &w->links)
                              ? ::readlinkat(next, "", to, sizeof to)
                              : -1;
        ::close(next);
        if (n <= 0 || size_t(n) >= sizeof to) return false;
        w->rest = std::string(to, size_t(n)) + "/" + w->rest;
        w->target = (to[0] == '/' ? std::string() : w->target.substr(0, walked)) + w->rest;
    }
}

// Resolves path to the folder and name of the file a save to it replaces: path itself, or where
// its symbolic links lead (a link may lead to a file that does not exist yet), by a NameWalk. The
// system resolves path itself first, before any folder is opened, and the walk must reach the
// same file, or find none where the system found none: so a chain it refuses is refused here
// too. found says whether something stands at the target, and old what it is.
bool save_target(const char* path, FsReplacement* r, bool* found, struct stat* old) {
    struct stat reached;
    const int seen = ::open(path, O_PATH | O_CLOEXEC);
    const int unseen = seen < 0 ? errno : 0;
    const bool reached_file = seen >= 0 && ::fstat(seen, &reached) == 0;
    if (seen >= 0) ::close(seen);
    NameWalk w(path);
    for (;;) {
        if (!walk_folders(&w)) return false;
        // The name, in the folder that holds it.
        const int opened = open_folder(w.at);
        ::close(w.at);
        w.at = -1;
        if (opened < 0) return false;
        r->folder = opened;
        r->name = w.rest;
        r->target = w.target;
        if (w.rest.empty() || w.rest == "." || w.rest == "..") return false;
        *found = ::fstatat(opened, w.rest.c_str(), old, AT_SYMLINK_NOFOLLOW) == 0;
        if (!*found && errno != ENOENT) return false;
        if (!*found || !S_ISLNK(old->st_mode)) break;
        if (!may_follow(opened, *old, &w.links)) return false;
        char to[4096];
        const ssize_t n = ::readlinkat(opened, w.rest.c_str(), to, sizeof to);
        if (n <= 0 || size_t(n) >= sizeof to) return false;
        const size_t walked = w.target.size() - w.rest.size();
        w.rest.assign(to, size_t(n));
        w.target = (to[0] == '/' ? std::string() : w.target.substr(0, walked)) + w.rest;
        w.at = opened;
        r->folder = -1;
    }
    return reached_file ? *found && same_file(reached, *old) : unseen == ENOENT && !*found;
}

// The folder that holds the last name of path, walked as a save's name is and checked to be the
// one the system resolves, open for *at calls; the last name in *name. -1 when it cannot be had.
int open_holder(const char* path, std::string* name) {
    const std::string folder = folder_of(path);
    const int seen = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat reached, walked;
    const bool reached_folder = seen >= 0 && ::fstat(seen, &reached) == 0;
    if (seen >= 0) ::close(seen);
    NameWalk w(path);
    if (!reached_folder || !walk_folders(&w) || ::fstat(w.at, &walked) != 0 ||
        !same_file(reached, walked)) {
        return -1;
    }
    *name = w.rest;
    const int at = w.at;
    w.at = -1;
    return at;
}

// The old file opened the way this user may, for reading or else for writing (which changes
// nothing of it), or only the way access names (O_RDONLY, O_WRONLY; -1 for either), and checked to
// be the file examined; -1 when it cannot be opened so.
int open_old_file(int folder, const std::string& name, const struct stat& old, int access) {
    int fd = -1;
    for (int how : {O_RDONLY, O_WRONLY}) {
        if (access != -1 && how != access) continue;
        fd = ::openat(folder, name.c_str(), how | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0 || (errno != EACCES && errno != EPERM)) break;
    }
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !same_file(st, old)) {
        ::close(fd);
        errno = ESTALE;
        return -1;
    }
    return fd;
}

// The access ACL of the file open at fd where it has entries beyond its permission bits (*acl
// null where it has none, or its file system keeps none). False when it cannot be read.
bool read_access_acl(int fd, acl_t* acl) {
    *acl = nullptr;
    acl_t found = ::acl_get_fd(fd);
    if (!found) return errno == ENOTSUP || errno == EOPNOTSUPP;
    const int extended = ::acl_equiv_mode(found, nullptr);
    if (extended == 1) {
        *acl = found;
        return true;
    }
    ::acl_free(found);
    return extended == 0;
}

// Examines the regular file a save replaces, opened for reading or else for writing: whether
// another opener holds it, and its access ACL. Files are opened without sharing (an exclusive
// flock per opener): one that is open elsewhere cannot be replaced under its opener. A file this
// user may open neither way cannot be told free, and is not replaced. False when it is held or
// cannot be examined.
bool examine_old_file(const FsReplacement& r, const struct stat& old, acl_t* acl) {
    const int fd = open_old_file(r.folder, r.name, old, -1);
    if (fd < 0) return false;
    int locked;
    while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    // A file system without locks holds nothing.
    const bool held = locked != 0 && errno == EWOULDBLOCK;
    const bool read = !held && read_access_acl(fd, acl);
    ::close(fd);
    return read;
}

// A save to a character device writes to the device, as the system's own open would: a link to
// the null device discards what is saved. The device is not locked, so that any number of saves
// may go to it at once.
bool open_device(FsReplacement* replacement, const struct stat& found) {
    const int fd = ::openat(replacement->folder, replacement->name.c_str(),
                            O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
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

// The entry of the given tag in an ACL; null when it has none.
acl_entry_t acl_entry_of(acl_t acl, acl_tag_t tag) {
    acl_entry_t entry;
    for (int at = ACL_FIRST_ENTRY; ::acl_get_entry(acl, at, &entry) == 1; at = ACL_NEXT_ENTRY) {
        acl_tag_t found;
        if (::acl_get_tag_type(entry, &found) == 0 && found == tag) return entry;
    }
    return nullptr;
}

// The read, write and search bits of an ACL entry, as the group's bits of a mode.
mode_t acl_group_bits(acl_entry_t entry) {
    acl_permset_t perms;
    if (!entry || ::acl_get_permset(entry, &perms) != 0) return 0;
    return (::acl_get_perm(perms, ACL_READ) == 1 ? S_IRGRP : 0) |
           (::acl_get_perm(perms, ACL_WRITE) == 1 ? S_IWGRP : 0) |
           (::acl_get_perm(perms, ACL_EXECUTE) == 1 ? S_IXGRP : 0);
}

// The least that any user but the owner got from a file, as the group's bits of a mode: what
// everyone got, what the owning group got and what each named user and group of its ACL got
// through the mask. A user of any of those classes may be in either class of a new file.
mode_t least_to_others(const struct stat& st, acl_t acl) {
    mode_t least = (st.st_mode & S_IRWXG) & ((st.st_mode & S_IRWXO) << 3);
    if (!acl) return least;
    const mode_t mask = acl_entry_of(acl, ACL_MASK)
                            ? acl_group_bits(acl_entry_of(acl, ACL_MASK))
                            : mode_t(S_IRWXG);
    least = acl_group_bits(acl_entry_of(acl, ACL_OTHER));
    acl_entry_t entry;
    for (int at = ACL_FIRST_ENTRY; ::acl_get_entry(acl, at, &entry) == 1; at = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        if (::acl_get_tag_type(entry, &tag) != 0) return 0;
        if (tag == ACL_USER || tag == ACL_GROUP || tag == ACL_GROUP_OBJ) {
            least &= acl_group_bits(entry) & mask;
        }
    }
    return least;
}

// Gives an ACL entry the read, write and search bits of a group's bits of a mode.
bool set_entry_bits(acl_entry_t entry, mode_t bits) {
    acl_permset_t perms;
    return ::acl_get_permset(entry, &perms) == 0 && ::acl_clear_perms(perms) == 0 &&
           (!(bits & S_IRGRP) || ::acl_add_perm(perms, ACL_READ) == 0) &&
           (!(bits & S_IWGRP) || ::acl_add_perm(perms, ACL_WRITE) == 0) &&
           (!(bits & S_IXGRP) || ::acl_add_perm(perms, ACL_EXECUTE) == 0) &&
           ::acl_set_permset(entry, perms) == 0;
}

// Gives the new file the old one's owner, group, permissions and access ACL. Where the system
// refuses the owner (only the superuser may give a file away), the group is kept if this user may
// give it. Where the group cannot be kept, the group and everyone get only what the old file gave
// both its group and everyone (in the ACL's group and other entries, where the file has an ACL:
// the mask stays for the named entries), for the old group's members are now among everyone and
// the new group's may have been anyone; set-user and set-group bits stay only with the owner and
// the group they were set for. A file without an ACL
// loses the one its folder's default gave the new file. Where the file system takes no ACL, the
// group's bits come from the ACL's group entry, never its mask. The ACL is given before the
// permissions, so that the owning group never has what only the ACL's mask gave. The permissions
// it gives are kept for the commit to give again: a write by a user other than the superuser
// clears those two bits. False when a step fails.
bool take_owner_and_mode(FsReplacement* r, const struct stat& old, acl_t acl) {
    const int fd = r->file;
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) ::fchown(fd, uid_t(-1), old.st_gid);
    mode_t mode = old.st_mode & 07777;
    struct stat now;
    if (::fstat(fd, &now) != 0) return false;
    if (now.st_uid != old.st_uid) mode &= ~mode_t(S_ISUID);
    if (now.st_gid != old.st_gid) {
        mode &= ~mode_t(S_ISGID);
        if (!acl) {
            const mode_t least = least_to_others(old, nullptr);
            mode = (mode & ~mode_t(S_IRWXG | S_IRWXO)) | least | (least >> 3);
        } else {
            acl_entry_t group = acl_entry_of(acl, ACL_GROUP_OBJ);
            acl_entry_t other = acl_entry_of(acl, ACL_OTHER);
            if (!group || !other) return false;
            const mode_t least = acl_group_bits(group) & acl_group_bits(other);
            if (!set_entry_bits(group, least) || !set_entry_bits(other, least)) return false;
            mode = (mode & ~mode_t(S_IRWXO)) | (least >> 3);
        }
    }
    if (!acl && ::fremovexattr(fd, "system.posix_acl_access") != 0 && errno != ENODATA &&
        errno != ENOTSUP && errno != EOPNOTSUPP) {
        return false;
    }
    if (acl && ::acl_set_fd(fd, acl) != 0) {
        if (errno != ENOTSUP && errno != EOPNOTSUPP) return false;
        mode = (mode & ~mode_t(S_IRWXG)) | acl_group_bits(acl_entry_of(acl, ACL_GROUP_OBJ));
    }
    if (::fchmod(fd, mode) != 0) return false;
    r->mode = int(mode);
    return true;
}

// The permissions and access ACL that a new file of this user gets in the folder (by the umask,
// or the folder's default ACL): those of a file made there for that alone, as a new file is made
// and as the new file itself was (unnamed or named), which never holds a byte and goes at once.
// *acl (null where the file has none) is the caller's to free. False when a step fails.
bool new_file_access(FsReplacement* r, struct stat* made, acl_t* acl) {
    std::string probe_name;
    int probe = r->temporary.empty() ? open_unnamed_temporary(r->folder, 0666) : -1;
    if (probe < 0) probe = open_named_temporary(r->folder, r->prefix, &probe_name, 0666);
    if (probe < 0) return false;
    bool ok = ::fstat(probe, made) == 0 && read_access_acl(probe, acl);
    if (!probe_name.empty() && ::unlinkat(r->folder, probe_name.c_str(), 0) != 0) ok = false;
    ::close(probe);
    if (!ok && *acl) ::acl_free(*acl);
    if (!ok) *acl = nullptr;
    return ok;
}

// Gives the new file of a save where no regular file stood what a new file of this user gets in
// the folder. Done at the commit, once the bytes are in: until then the new file gives nobody
// else access. False when a step fails.
bool take_new_file_mode(FsReplacement* r) {
    struct stat made;
    acl_t acl = nullptr;
    const bool ok = new_file_access(r, &made, &acl) && take_owner_and_mode(r, made, acl);
    if (acl) ::acl_free(acl);
    return ok;
}

// What a file's permission bits give each class, the owning group's read from its ACL entry
// where the file has an ACL (its permission bits then show the mask).
mode_t class_bits(const struct stat& st, acl_t acl) {
    const mode_t bits = st.st_mode & 0777;
    if (!acl) return bits;
    return (bits & ~mode_t(S_IRWXG)) | (acl_group_bits(acl_entry_of(acl, ACL_GROUP_OBJ)) & bits);
}

// Gives the downloader's new file, made in place of another user's, no more than both what a new
// file of this user gets in the folder and what the old file gave: its owner's bits no more than
// the old owner's, its group's and everyone's no more than the least the old file gave any user
// but its owner (least_to_others), for the new file's group and everyone may hold users of any
// class of the old one. It keeps no ACL: the old file's named entries were its owner's choice,
// and the folder's default gives entries the old file may never have given. False when a step
// fails.
bool take_narrower_access(FsReplacement* r, const struct stat& old, acl_t old_acl) {
    struct stat made;
    acl_t acl = nullptr;
    if (!new_file_access(r, &made, &acl)) return false;
    const mode_t least = least_to_others(old, old_acl);
    mode_t mode = class_bits(made, acl) & ((old.st_mode & S_IRWXU) | least | (least >> 3));
    if (acl) ::acl_free(acl);
    if (::fremovexattr(r->file, "system.posix_acl_access") != 0 && errno != ENODATA &&
        errno != ENOTSUP && errno != EOPNOTSUPP) {
        return false;
    }
    return ::fchmod(r->file, mode) == 0;
}

// Closes what an open replacement holds; the temporary is removed when it has a name.
void release(FsReplacement* r) {
    if (r->file != PLATFORM_FILE_NONE) ::close(r->file);
    r->file = PLATFORM_FILE_NONE;
    if (r->folder >= 0) {
        if (!r->temporary.empty()) ::unlinkat(r->folder, r->temporary.c_str(), 0);
        ::close(r->folder);
    }
    r->folder = -1;
}

}  // namespace

bool fs_replacement_open(FsReplacement* replacement, const char* path) {
    FsReplacement& r = *replacement;
    r.file = PLATFORM_FILE_NONE;
    r.folder = -1;
    r.name.clear();
    r.temporary.clear();
    r.mode = -1;
    r.writes_through = false;
    r.replaces_file = false;
    r.old_device = r.old_inode = 0;
    r.refused_kind = nullptr;
    // What the save needs of /proc, read before its folder is opened.
    const unsigned long long namespace_number = pid_namespace();
    r.prefix = temporary_prefix(namespace_number);
    const bool can_name = ::access("/proc/self/fd", X_OK) == 0;
    bool exists = false;
    struct stat old;
    if (!path || !*path || !save_target(path, &r, &exists, &old)) {
        release(&r);
        return false;
    }
    if (exists && S_ISCHR(old.st_mode)) {
        if (open_device(&r, old)) return true;
        release(&r);
        return false;
    }
    if (exists && !S_ISREG(old.st_mode) && !S_ISDIR(old.st_mode)) {
        r.refused_kind = S_ISFIFO(old.st_mode)   ? "a FIFO"
                         : S_ISSOCK(old.st_mode) ? "a socket"
                         : S_ISBLK(old.st_mode)  ? "a block device"
                                                 : "not a file";
        release(&r);
        return false;
    }
    acl_t acl = nullptr;
    r.replaces_file = exists && S_ISREG(old.st_mode);
    if (r.replaces_file) {
        r.old_device = uint64_t(old.st_dev);
        r.old_inode = uint64_t(old.st_ino);
        if (!examine_old_file(r, old, &acl)) {
            release(&r);
            return false;
        }
    }
    remove_dead_temporaries(r.folder, folder_of(r.target), r.prefix, namespace_number != 0);
    // Unnamed where the file system can make one and the process can name it later (through /proc,
    // which may be mounted or not at any time), so that a process that dies before the commit
    // leaves nothing; otherwise under a name of its own.
    r.file = can_name ? open_unnamed_temporary(r.folder, kPrivateMode) : -1;
    if (r.file < 0) r.file = open_named_temporary(r.folder, r.prefix, &r.temporary, kPrivateMode);
    bool ok = r.file >= 0 && (!r.replaces_file || take_owner_and_mode(&r, old, acl));
    if (acl) ::acl_free(acl);
    if (!ok) release(&r);
    return ok;
}

PlatformFile fs_replacement_read_old(const FsReplacement* replacement) {
    if (!replacement->replaces_file || replacement->folder < 0) return PLATFORM_FILE_NONE;
    struct stat old = {};
    old.st_dev = dev_t(replacement->old_device);
    old.st_ino = ino_t(replacement->old_inode);
    const int fd = open_old_file(replacement->folder, replacement->name, old, O_RDONLY);
    if (fd < 0) return PLATFORM_FILE_NONE;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool fs_replacement_commit(FsReplacement* replacement) {
    FsReplacement& r = *replacement;
    if (r.file == PLATFORM_FILE_NONE) return false;
    if (r.writes_through) {
        // A device takes the bytes as they are written; only its close can still fail.
        const bool closed = ::close(r.file) == 0;
        r.file = PLATFORM_FILE_NONE;
        release(&r);
        return closed;
    }
    bool ok = r.mode < 0 ? take_new_file_mode(&r) : ::fchmod(r.file, mode_t(r.mode)) == 0;
    ok = ok && ::fsync(r.file) == 0;
    if (ok && r.temporary.empty()) ok = name_temporary(r.file, r.folder, r.prefix, &r.temporary);
    if (::close(r.file) != 0) ok = false;
    r.file = PLATFORM_FILE_NONE;
    if (ok) {
        // An empty folder that stands where the file goes.
        struct stat st;
        if (::fstatat(r.folder, r.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(st.st_mode)) {
            ::unlinkat(r.folder, r.name.c_str(), AT_REMOVEDIR);
        }
        ok = ::renameat(r.folder, r.temporary.c_str(), r.folder, r.name.c_str()) == 0;
    }
    if (ok) {
        r.temporary.clear();
        // The folder's entries to the device, so that the rename outlives a power loss (not where
        // this user may not read the folder).
        ::fsync(r.folder);
    }
    release(&r);
    return ok;
}

void fs_replacement_abandon(FsReplacement* replacement) { release(replacement); }

std::string fs_replacement_temporary_prefix() { return temporary_prefix(pid_namespace()); }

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

PlatformFile fs_file_remake(const char* path) {
    if (!path || !*path || std::strlen(path) + 1 > PLATFORM_PATH_MAX) return PLATFORM_FILE_NONE;
    // The folder resolved once, as a save's is: every later step works in it, so that a folder on
    // the way swapped for a link meanwhile cannot make the removal or the new file land elsewhere.
    FsReplacement made;
    // The temporary prefix a narrower access's probe file may need, read of /proc before the
    // folder is opened, as a save reads it.
    made.prefix = temporary_prefix(pid_namespace());
    made.folder = open_holder(path, &made.name);
    if (made.folder < 0) return PLATFORM_FILE_NONE;
    if (made.name.empty() || made.name == "." || made.name == "..") {
        ::close(made.folder);
        return PLATFORM_FILE_NONE;
    }
    const char* name = made.name.c_str();
    struct stat old;
    const bool found = ::fstatat(made.folder, name, &old, AT_SYMLINK_NOFOLLOW) == 0;
    bool ok = found || errno == ENOENT;
    ok = ok && (!found || S_ISREG(old.st_mode) || S_ISLNK(old.st_mode) || S_ISDIR(old.st_mode));
    const bool regular = found && S_ISREG(old.st_mode);
    // Only a file of this user's tells what the new one may give: another user's permissions are
    // no choice of this user's, and only its owner (or the superuser) sets a file's; they only
    // narrow what the new file gives.
    const bool own = regular && old.st_uid == ::geteuid();
    acl_t acl = nullptr;
    // A file held by another opener, or one that cannot be told free of them, is not taken away.
    if (ok && regular) ok = examine_old_file(made, old, &acl);
    if (ok && found) ok = ::unlinkat(made.folder, name, S_ISDIR(old.st_mode) ? AT_REMOVEDIR : 0) == 0;
    // Made exclusively, so that whatever is put at the name once it is free (another user's file,
    // a hard link to one) refuses the open instead of taking the bytes; and, until it has access
    // no wider than the old file's, giving nobody but its owner any.
    if (ok) {
        made.file = ::openat(made.folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             regular ? 0600 : 0666);
    }
    ok = made.file >= 0;
    if (ok && own) {
        // The set-id bits were given to the old file's program, not to what now comes.
        struct stat like = old;
        like.st_mode &= ~mode_t(S_ISUID | S_ISGID);
        ok = take_owner_and_mode(&made, like, acl);
    } else if (ok && regular) {
        ok = take_narrower_access(&made, old, acl);
    }
    if (acl) ::acl_free(acl);
    // Held alone, as the file service holds a file being written.
    if (ok && ::flock(made.file, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) ok = false;
    if (!ok && made.file >= 0) {
        // What this call made goes again, where the name still is it.
        struct stat mine, named;
        if (::fstat(made.file, &mine) == 0 &&
            ::fstatat(made.folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            same_file(mine, named)) {
            ::unlinkat(made.folder, name, 0);
        }
        ::close(made.file);
        made.file = PLATFORM_FILE_NONE;
    }
    ::close(made.folder);
    return made.file;
}
