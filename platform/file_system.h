// Files and folders on the host: attributes, listing, creation and the process's current folder
// (opening, reading, writing and removal are the file service's; replacing a file is its own).
// Paths are host paths ('/' separators); callers normalise them first. These calls resolve a
// path each time: none is a step of a save or a download, which work in the folder they opened.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_io.h"

struct FsPathInfo {
    bool is_folder = false;
    bool is_link = false;           // the name itself is a symbolic link
    uint64_t size = 0;              // bytes; 0 for a folder
    int64_t modified_seconds = 0;   // last write, seconds since the start of 1970 (UTC)
};

struct FsFolderEntry {
    std::string name;
    bool is_folder = false;
};

// Attributes of what has the name (links followed). False when nothing of that name exists.
bool fs_path_info(const char* path, FsPathInfo* out);

// Creates one folder level.
bool fs_make_folder(const char* path);

// Creates the folder and every missing folder above it. True when it exists as a folder after.
bool fs_make_folders(const char* path);

// The current folder with '/' separators, ending in '/'. Empty when the host cannot tell.
std::string fs_current_folder_get();

bool fs_current_folder_set(const char* path);

// Every entry of a folder in the host's order, "." and ".." included. False when the folder
// cannot be read (out is then empty).
bool fs_list_folder(const char* folder, std::vector<FsFolderEntry>* out);
