// One open file, on disk or in memory, and the five operations every file loader reads through,
// so that a disk file and an unpacked archive entry read the same way.
#pragma once

#include <cstdint>

#include "platform/file_io.h"

struct MemoryBlock;

struct FileChannel {
    PlatformFile handle = PLATFORM_FILE_NONE;
    const uint8_t* memory_base = nullptr;  // never together with a handle
    int64_t size = 0;                      // read opens: the file's or block's size; else 0
    int64_t position = 0;                  // next read; moved by reads and seeks, not by writes
    MemoryBlock* memory_block = nullptr;   // the reference that keeps memory_base valid
};

bool file_channel_is_open(const FileChannel& channel);

// Opens for reading: a published "mem://" name as a memory channel, anything else as a disk file
// (already resolved; no archive lookup). Closes what the channel held first. True when open.
bool file_channel_open(FileChannel* channel, const char* name);

// Reads count bytes. A file channel needs all of them; a memory channel copies what is left up to
// the end of its block and fails only when the position lies outside the block. Bytes that a
// short memory read does not reach keep their old contents.
bool file_channel_read(FileChannel* channel, void* destination, int64_t count);

// Four bytes by the same rule, as a little-endian 32-bit number.
bool file_channel_read_u32(FileChannel* channel, uint32_t* destination);

// One line into buffer (at most buffer_size - 1 bytes, then a zero byte; the rest of a longer
// line comes with the next call), without its line feed or the carriage return before it. A line
// that fits the buffer exactly is closed by the line end after it, so it brings no empty line.
// True for a line (an empty one too); false at the end of the data and when a read fails.
bool file_channel_read_line(FileChannel* channel, char* buffer, int32_t buffer_size);

// How a line read ended. Scoped, so that it is never taken for the bool of the read above: a
// truth test of it does not compile.
enum class FileLineResult { line, end, failed };

// The same read for a loader that must tell the two falses apart: FileLineResult::failed is no
// end, the rest of the file is there but unread.
FileLineResult file_channel_read_line_result(FileChannel* channel, char* buffer,
                                             int32_t buffer_size);

void file_channel_close(FileChannel* channel);

// Shared by the language's channels.

// Closes the handle (the platform's result: 1 closed, 0 none or failed) and forgets the block.
int file_channel_close_result(FileChannel* channel);

// The fixed-size read rule on raw bytes: a file channel moves on by count and needs every byte;
// a memory channel copies up to its end. False on failure.
bool file_channel_read_bytes(FileChannel* channel, uint8_t* destination, int64_t count);

// What ends a line that fills all limit bytes: LINE_EDGE_SPLITS leaves whatever follows (its line
// end included) to the next read, as the language's channels do; LINE_EDGE_CLOSES also takes a
// line feed or carriage return and line feed right after it, as the loaders do.
enum LineEdge { LINE_EDGE_SPLITS, LINE_EDGE_CLOSES };

// The line rule: reads at most limit bytes of one line into buffer (which receives limit + 1
// bytes, zero-filled past the line). FileLineResult::end at or past the end of the data.
FileLineResult file_channel_read_line_into(FileChannel* channel, char* buffer, int32_t limit,
                                           LineEdge edge);
