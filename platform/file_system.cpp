// POSIX implementation of the file and folder services.
#include "platform/file_system.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

// Fills out only when the name resolves; on false it is left untouched. stat follows links, so
// every field but is_link describes the target, and a link whose target is gone gives false.
bool fs_path_info(const char* path, FsPathInfo* out) {
    struct stat st;
    if (!path || !*path || ::stat(path, &st) != 0) return false;
    out->is_folder = S_ISDIR(st.st_mode);
    out->size = out->is_folder ? 0 : uint64_t(st.st_size);
    out->modified_seconds = int64_t(st.st_mtime);
    struct stat link;
    // Only lstat looks at the name itself, so a link to a folder reports both is_folder and
    // is_link.
    out->is_link = ::lstat(path, &link) == 0 && S_ISLNK(link.st_mode);
    return true;
}

bool fs_make_folder(const char* path) { return path && *path && ::mkdir(path, 0777) == 0; }

bool fs_make_folders(const char* path) {
    if (!path || !*path) return false;
    // The search starts at index 1 so that the leading slash of an absolute path is not taken as a
    // level: "/a/b" makes "/a", then "/a/b".
    const std::string full(path);
    // Each level from the top; one that exists already (or that another process made just now)
    // is passed over.
    for (size_t slash = full.find('/', 1); slash != std::string::npos;
         slash = full.find('/', slash + 1)) {
        ::mkdir(full.substr(0, slash).c_str(), 0777);
    }
    ::mkdir(path, 0777);
    // The mkdir results are ignored, so this check alone decides; a plain file of that name gives
    // false.
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string fs_current_folder_get() {
    std::vector<char> buffer(1024);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size())) break;
        // Only a buffer that is too small is worth another try. Sizes double from 1024 up to a
        // last attempt at 2097152 bytes.
        if (errno != ERANGE || buffer.size() > (1u << 20)) return std::string();
        buffer.resize(buffer.size() * 2);
    }
    std::string folder = buffer.data();
    // The root folder already ends in a slash and stays "/".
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
            // The name is resolved against the open folder, so no full path is built. Flags of 0
            // follow links; a dangling link fails here and lists as no folder.
            item.is_folder = ::fstatat(dir_fd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        out->push_back(std::move(item));
    }
    ::closedir(dir);
    return true;
}
