// Saves that replace a file whole (platform/file_system.h), for every writer of the engine: a
// target that a save does not replace is named in the error log.
#pragma once

#include <cstddef>

#include "platform/file_replacement.h"

// fs_replacement_open, with one line in the error log when the target is a FIFO, a socket or a
// block device.
bool file_save_open(FsReplacement* save, const char* path);

// fs_replace_file, with the same line.
bool file_save_bytes(const char* path, const void* bytes, size_t length);
