// The file channel record and the loader operations. Disk reads follow the platform's file
// pointer; memory reads copy from the block and clip at its end.
#include "system/file_channel.h"

#include <cstring>

#include "runtime/byte_order.h"
#include "system/memory_file_name.h"

namespace {

constexpr int64_t kLinePiece = 64;  // bytes per platform read while looking for a line feed

// How many of the bytes after a full buffer (next, count of them) are the line's end: a line
// feed, or a carriage return and a line feed. A line feed right after the buffer also takes the
// carriage return that ends the buffer.
int64_t line_end_after_full(char* buffer, int32_t limit, const char* next, int64_t count) {
    if (count >= 1 && next[0] == '\n') {
        if (limit > 0 && buffer[limit - 1] == '\r') buffer[limit - 1] = 0;
        return 1;
    }
    return count >= 2 && next[0] == '\r' && next[1] == '\n' ? 2 : 0;
}

FileLineResult memory_line(FileChannel* channel, char* buffer, int32_t limit, LineEdge edge) {
    if (channel->position < 0 || channel->position >= channel->size) return FileLineResult::end;
    int64_t available = channel->size - channel->position;
    int64_t n = available < limit ? available : limit;
    const uint8_t* start = channel->memory_base + channel->position;
    const void* lf = std::memchr(start, '\n', static_cast<size_t>(n));
    if (!lf) {
        std::memcpy(buffer, start, static_cast<size_t>(n));
        channel->position += n;
        if (edge == LINE_EDGE_CLOSES && n == limit) {
            const int64_t after = available - n < 2 ? available - n : 2;
            channel->position += line_end_after_full(
                buffer, limit, reinterpret_cast<const char*>(start) + n, after);
        }
        return FileLineResult::line;
    }
    int64_t j = static_cast<const uint8_t*>(lf) - start;
    std::memcpy(buffer, start, static_cast<size_t>(j));
    if (j > 0 && buffer[j - 1] == '\r') buffer[j - 1] = 0;
    channel->position += j + 1;
    return FileLineResult::line;
}

FileLineResult disk_line(FileChannel* channel, char* buffer, int32_t limit, LineEdge edge) {
    if (channel->position < 0) return FileLineResult::failed;
    int64_t got = 0;
    while (got < limit) {
        int64_t want = limit - got < kLinePiece ? limit - got : kLinePiece;
        int64_t r = platform_file_read(channel->handle, buffer + got, want);
        if (r < 0) return FileLineResult::failed;
        channel->position += r;
        if (r == 0 && got == 0) return FileLineResult::end;
        const void* lf = std::memchr(buffer + got, '\n', static_cast<size_t>(r));
        if (lf) {
            int64_t j = static_cast<const char*>(lf) - buffer;
            int64_t past = got + r - (j + 1);  // bytes read beyond the line feed
            std::memset(buffer + j, 0, static_cast<size_t>(got + r - j));
            // The carriage return may be the last byte of the previous piece.
            if (j > 0 && buffer[j - 1] == '\r') buffer[j - 1] = 0;
            if (past > 0) {
                channel->position -= past;
                if (platform_file_seek(channel->handle, channel->position, PLATFORM_SEEK_START) < 0)
                    return FileLineResult::failed;
            }
            return FileLineResult::line;
        }
        got += r;
        if (r < want) return FileLineResult::line;  // the end of the file ends the line
    }
    if (edge == LINE_EDGE_CLOSES) {
        char next[2];
        const int64_t r = platform_file_read(channel->handle, next, 2);
        if (r < 0) return FileLineResult::failed;
        const int64_t used = line_end_after_full(buffer, limit, next, r);
        channel->position += used;
        if (used != r &&
            platform_file_seek(channel->handle, channel->position, PLATFORM_SEEK_START) < 0)
            return FileLineResult::failed;
    }
    return FileLineResult::line;
}

}  // namespace

bool file_channel_is_open(const FileChannel& channel) {
    return channel.handle != PLATFORM_FILE_NONE || channel.memory_base != nullptr;
}

bool file_channel_open(FileChannel* channel, const char* name) {
    file_channel_close(channel);
    if (!name || !*name) return false;
    if (memory_file_name_is(name)) {
        MemoryBlock* block = memory_file_name_find(name);
        if (!block) return false;
        memory_block_retain(block);
        channel->memory_block = block;
        channel->memory_base = block->data;
        channel->size = block->size;
        channel->position = 0;
        return true;
    }
    PlatformFile file = platform_file_open(name, PLATFORM_OPEN_READ);
    if (file == PLATFORM_FILE_NONE) return false;
    int64_t size = platform_file_size(file);
    channel->handle = file;
    channel->size = size < 0 ? 0 : size;
    channel->position = 0;
    return true;
}

bool file_channel_read_bytes(FileChannel* channel, uint8_t* destination, int64_t count) {
    if (count < 0) return false;
    if (channel->handle != PLATFORM_FILE_NONE) {
        // A position before the start (a seek there) has no bytes; the platform pointer did not
        // follow it, so reading at the pointer would hand out the wrong ones.
        if (channel->position < 0) return false;
        channel->position += count;
        return platform_file_read(channel->handle, destination, count) == count;
    }
    if (!channel->memory_base) return false;
    if (channel->position < 0) return false;
    int64_t left = channel->size - channel->position;
    int64_t n = count <= left ? count : left;
    if (n < 0) return false;
    if (n > 0) std::memcpy(destination, channel->memory_base + channel->position, static_cast<size_t>(n));
    channel->position += n;
    return true;
}

bool file_channel_read(FileChannel* channel, void* destination, int64_t count) {
    return file_channel_read_bytes(channel, static_cast<uint8_t*>(destination), count);
}

bool file_channel_read_u32(FileChannel* channel, uint32_t* destination) {
    uint8_t b[4];
    store_le32(b, *destination);
    if (!file_channel_read_bytes(channel, b, 4)) return false;
    *destination = load_le32(b);
    return true;
}

FileLineResult file_channel_read_line_into(FileChannel* channel, char* buffer, int32_t limit,
                                           LineEdge edge) {
    if (limit < 0) return FileLineResult::failed;
    std::memset(buffer, 0, static_cast<size_t>(limit) + 1);
    if (channel->handle != PLATFORM_FILE_NONE) return disk_line(channel, buffer, limit, edge);
    if (channel->memory_base) return memory_line(channel, buffer, limit, edge);
    return FileLineResult::failed;
}

FileLineResult file_channel_read_line_result(FileChannel* channel, char* buffer,
                                             int32_t buffer_size) {
    if (!buffer || buffer_size < 2) return FileLineResult::failed;
    return file_channel_read_line_into(channel, buffer, buffer_size - 1, LINE_EDGE_CLOSES);
}

bool file_channel_read_line(FileChannel* channel, char* buffer, int32_t buffer_size) {
    return file_channel_read_line_result(channel, buffer, buffer_size) == FileLineResult::line;
}

int file_channel_close_result(FileChannel* channel) {
    int result = 0;
    if (channel->handle != PLATFORM_FILE_NONE) result = platform_file_close(channel->handle);
    if (channel->memory_block) memory_block_release(channel->memory_block);
    channel->handle = PLATFORM_FILE_NONE;
    channel->memory_base = nullptr;
    channel->memory_block = nullptr;
    channel->size = 0;
    channel->position = 0;
    return result;
}

void file_channel_close(FileChannel* channel) { file_channel_close_result(channel); }
