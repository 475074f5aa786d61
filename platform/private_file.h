// Creating a new file for the engine's own use in a shared folder (the temporary folder), where
// another user may have planted a file or a link under the name beforehand.
#pragma once

#include "platform/file_io.h"

// Creates path as a new file that only this user may read and write, opened for reading and
// writing and locked against other openers. An existing entry of that name (a symbolic link
// included) is refused, never followed or truncated. PLATFORM_FILE_NONE when it cannot be made.
// The handle works with platform_file_write, platform_file_read and platform_file_close.
PlatformFile platform_file_create_private(const char* path);
