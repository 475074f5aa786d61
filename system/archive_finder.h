// Resolves names for loading: an existing disk file wins; otherwise the entry of the same file
// name (without regard to case, folders ignored) is unpacked from the packed archive appended to
// a file and handed back as a "mem://" name (media finder) or as a temporary file (playback
// finder, for players that need a real file).
//
// The archive: entries of packed data (pack codec mode 1), then the directory (per entry a name
// length byte 1..255, the name, int32 data offset, int32 packed size; a length byte 0 ends it),
// then the 7-byte trailer "vmQ" + int32 directory offset. All numbers little-endian. A negative
// directory offset counts back from the end of the file, and then so do all data offsets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/engine_limits.h"

struct MemoryBlock;

struct ArchiveFinder {
    uint8_t enabled = 1;  // cleared when the archive proves unusable; then only the disk counts
    char archive_name[ARCHIVE_NAME_MAX] = {};
    char last_temporary_file[ARCHIVE_NAME_MAX] = {};
    MemoryBlock* last_block = nullptr;
};

// The engine's two finders; made by engine start-up (null before it, when a lookup sees only the
// disk) and freed by its shutdown.
extern ArchiveFinder* media_finder;
extern ArchiveFinder* playback_finder;

// A new, enabled finder without an archive; null when memory cannot be had.
ArchiveFinder* archive_finder_create();
// Drops the finder's extraction and frees it.
void archive_finder_destroy(ArchiveFinder* finder);

// Points media_finder at the first name and playback_finder at the second (both enabled, their
// extractions dropped). A name that does not fit leaves that finder without an archive.
void archive_finder_set_archives(const char* media_archive, const char* playback_archive);

// Resolves name into out (ARCHIVE_NAME_MAX bytes): 1 when found on disk or in the archive, else
// 0. Drops the finder's previous extraction first, except when name is itself a live "mem://"
// name, which comes back unchanged. A null finder looks only at the disk.
int archive_finder_lookup(ArchiveFinder* finder, const char* name, char* out, bool want_memory);

// Frees the last block and deletes the last temporary file.
void archive_finder_drop_extraction(ArchiveFinder* finder);
