// The language's commands on files and folders. Paths may use '/' or '\'; paths handed back use
// '/' and folders end with '/'. Names that are missing under their exact spelling are found
// without regard to case. None of these looks into the packed archive, but the ones that read a
// file accept a "mem://" name.
#pragma once

#include <cstdint>

#include "runtime/string_value.h"

struct RtArray;

// 1 when path names an existing file (not a folder), else 0.
int32_t file_exists(const RtString& path);

// 1 when path names an existing folder, else 0.
int32_t folder_exists(const RtString& path);

// Removes a file, or a folder when path names one (only an empty folder goes). Nonzero on success.
int32_t file_delete(const RtString& path);

// Creates one folder level: 1 on success, else 0.
int32_t folder_create(const RtString& path);

// The current folder with '/' separators and a trailing '/'.
RtString current_folder_get();

// Makes path the current folder. The caller's string is rewritten with '\' for every '/' first.
// 1.0 on success; 0.0 and error 3 on failure.
double current_folder_set(RtString* path);

// Copies every byte of source (a file or a "mem://" block) into a new destination file. Error 3
// when the source cannot be read, the destination cannot be made (a "mem://" name is refused) or
// the copy fails part way; no partial destination is left behind.
void file_copy(const RtString& source, const RtString& destination);

// The size in bytes of a file or "mem://" block; 0 and error 3 when it cannot be opened.
int64_t file_size(const RtString& path);

// The local last-write time as "YYYY-MM-DD hh:mm:ss"; empty and error 3 when there is none
// (a "mem://" block, a file that cannot be opened).
RtString file_time(const RtString& path);

// Lists the current folder into out: every folder (whatever the pattern), sorted without regard
// to case, then the files whose names match pattern, sorted the same way. Returns
// files + 65536 * folders.
double folder_list(const RtString& pattern, RtArray* out);

// 1 when name matches pattern: '*' any run of characters, '?' any one character except '.',
// letters A-Z equal to a-z; "*.*" matches every name.
int32_t wildcard_match(const char* pattern, const char* name);

// The case-blind ordering of folder_list: negative, 0 or positive.
double folder_name_compare(const RtString& a, const RtString& b);

// Turns every '\' in text into '/'; returns its length.
int32_t path_to_forward_slashes(RtString* text);
