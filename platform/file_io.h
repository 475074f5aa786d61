// The file service: open, read, write, seek and close files by path, plus the path rules the
// engine relies on ('/' separators, Windows-style case-insensitive names for reading).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// An open file; PLATFORM_FILE_NONE stands for no file.
using PlatformFile = int;
constexpr PlatformFile PLATFORM_FILE_NONE = -1;

// Longest path the engine hands to the platform, NUL included. Longer names fail; they are never
// cut to a different name.
constexpr size_t PLATFORM_PATH_MAX = 1024;

enum PlatformOpenMode {
    PLATFORM_OPEN_READ,    // read only; the file must exist (found without regard to case)
    PLATFORM_OPEN_WRITE,   // read and write; always a new, empty file under the exact name
    PLATFORM_OPEN_APPEND,  // write only; opened or created under the exact name, pointer at the end
};

// Paths.

// Copies path into out with every '\' turned into '/'. False (out empty) when it does not fit.
bool platform_path_normalise(const char* path, char* out, size_t out_size);
std::string platform_path_normalised(const char* path);

// Finds the entry that path names, matching each component without regard to ASCII case when the
// exact name is missing. True and out = the real path when it exists; false and out = the
// normalised path otherwise (also false when the result does not fit).
bool platform_path_resolve(const char* path, char* out, size_t out_size);

// True when path (resolved as above) is an existing regular file / an existing folder.
bool platform_path_is_file(const char* path);
bool platform_path_is_folder(const char* path);

// After a read open of path failed: true when the name may still hold the bytes of a file that the
// open could not read (a regular file held by a writer or closed to this user, or a name the
// system could not examine: a chain of links it refuses, an I/O error); false when nothing of that
// name exists under any spelling, or what it names is not a file (a folder, a device, a FIFO).
// What reads a file in order to write it back whole writes nothing in the first case.
bool platform_path_may_hold_file(const char* path);

// Deletes the file of that exact name, or the (empty) folder of that name. True on success.
bool platform_path_remove(const char* path);

// The executable's own path, and its folder with a trailing '/'; empty when unknown.
std::string platform_module_path();
std::string platform_module_folder();

// Files. A file open for writing or appending is refused to every other opener, and a file open
// for reading is refused to writers, until it is closed (readers share, so that several programs
// can read one archive at once). Other processes that use this service see the same rule.

// Opens path in the given mode; PLATFORM_FILE_NONE when the platform refuses.
PlatformFile platform_file_open(const char* path, PlatformOpenMode mode);

// Closes the file: 1 on success, 0 on failure or for PLATFORM_FILE_NONE.
int platform_file_close(PlatformFile file);

// Reads up to count bytes at the file pointer, retrying short reads until the end of the file.
// Returns the bytes read (less than count only at the end), or -1 on an error.
int64_t platform_file_read(PlatformFile file, void* buffer, int64_t count);

// Writes count bytes at the file pointer. Returns the bytes written (count on success), or -1.
int64_t platform_file_write(PlatformFile file, const void* buffer, int64_t count);

enum PlatformSeekFrom { PLATFORM_SEEK_START, PLATFORM_SEEK_CURRENT, PLATFORM_SEEK_END };

// Moves the file pointer; the new offset from the start, or -1 (pointer unchanged) on failure.
int64_t platform_file_seek(PlatformFile file, int64_t offset, PlatformSeekFrom from);

// The file's size in bytes, or -1 when the platform cannot tell.
int64_t platform_file_size(PlatformFile file);
