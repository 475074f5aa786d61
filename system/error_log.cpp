// ErrorLog.txt: no state between calls, so every line is on disk as soon as it is appended.
#include "system/error_log.h"

#include <cstring>

#include "platform/log_file.h"
#include "platform/temp_folder.h"

namespace {
constexpr int kOpenAttempts = 5;
}

std::string error_log_path() { return platform_temp_folder() + "ErrorLog.txt"; }

void error_log_append(const char* text) {
    const std::string path = error_log_path();
    if (!text) text = "NULL";
    const size_t length = strlen(text);
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        if (log_file_try_append(path.c_str(), text, length)) return;
    }
}

void error_log_delete() { log_file_remove(error_log_path().c_str()); }
