// Whole-file saves with their refusals in the error log.
#include "system/file_save.h"

#include <cstdio>

#include "system/error_log.h"

namespace {

// One line naming what was saved to, where its links lead when they do, and what that is.
void log_refusal(const char* path, const FsReplacement& save) {
    if (!save.refused_kind) return;
    char line[2200];
    if (save.target == path) {
        std::snprintf(line, sizeof line, "Save %.1024s: it is %s, which a save does not replace\n",
                      path, save.refused_kind);
    } else {
        std::snprintf(line, sizeof line,
                      "Save %.1024s: it leads to %.1024s, %s, which a save does not replace\n",
                      path, save.target.c_str(), save.refused_kind);
    }
    error_log_append(line);
}

}  // namespace

bool file_save_open(FsReplacement* save, const char* path) {
    if (fs_replacement_open(save, path)) return true;
    log_refusal(path, *save);
    return false;
}

bool file_save_bytes(const char* path, const void* bytes, size_t length) {
    FsReplacement save;
    if (fs_replace_file(path, bytes, length, &save)) return true;
    log_refusal(path, save);
    return false;
}
