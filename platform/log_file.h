// Append-only access to a log file, one open-write-close per call, as the error log needs it.
#pragma once

#include <cstddef>

// Opens path for appending (created when missing, never through a symbolic link), takes an
// exclusive lock so that concurrent appenders wait their turn, writes the bytes and closes.
// Returns false when the file cannot be opened or locked; nothing is written then.
bool log_file_try_append(const char* path, const char* bytes, size_t length);

// Removes path: a file (or a symbolic link itself), or an empty folder of that name.
void log_file_remove(const char* path);
