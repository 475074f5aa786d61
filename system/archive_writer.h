// Builds packed archives in the archive finders' format (see archive_finder.h): each entry packed
// with the pack codec's mode 1 (LZO1X-1), then the directory, then the "vmQ" trailer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ArchiveInput {
    std::string name;  // 1..255 bytes, no '/' or '\'
    std::vector<uint8_t> data;
};

// The bytes to append to a file of base_size bytes so that it carries the entries. With
// from_end the directory and data offsets count back from the end of the file, so the result
// stays valid wherever the file's own bytes end. False (and error set) when an entry's name is
// unusable or the file would exceed the format's 2 GB reach.
bool archive_build(const std::vector<ArchiveInput>& entries, int64_t base_size, bool from_end,
                   std::vector<uint8_t>* out, std::string* error);

// Appends an archive of the entries to the file at path (created when missing). The file changes
// only when the whole result is written: on failure it stays as it was.
bool archive_append_to_file(const char* path, const std::vector<ArchiveInput>& entries, bool from_end,
                            std::string* error);
