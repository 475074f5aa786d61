// The archive finders. The directory is read afresh on every lookup that reaches the archive, and
// every field of it is checked against the archive's size before it is used: archives are input.
#include "system/archive_finder.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/ascii_case.h"
#include "platform/file_io.h"
#include "platform/temp_folder.h"
#include "runtime/byte_order.h"
#include "runtime/engine_assert.h"
#include "system/file_channel.h"
#include "system/file_save.h"
#include "system/memory_file_name.h"
#include "system/pack_codec.h"

ArchiveFinder* media_finder = nullptr;
ArchiveFinder* playback_finder = nullptr;

namespace {

constexpr int64_t kTrailerSize = 7;

bool copy_name(char* out, const char* text) {
    size_t n = std::strlen(text);
    if (n >= ARCHIVE_NAME_MAX) {
        out[0] = 0;
        return false;
    }
    std::memcpy(out, text, n + 1);
    return true;
}

const char* file_name_part(const char* name) {
    const char* part = name;
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\') part = p + 1;
    return part;
}

bool move_to(FileChannel* channel, int64_t position) {
    channel->position = position;
    if (channel->handle == PLATFORM_FILE_NONE) return true;
    return platform_file_seek(channel->handle, position, PLATFORM_SEEK_START) == position;
}

// Reads exactly count bytes that lie wholly before limit; memory channels would otherwise clip.
bool take(FileChannel* channel, void* destination, int64_t count, int64_t limit) {
    if (channel->position < 0 || count < 0 || channel->position > limit - count) return false;
    return file_channel_read_bytes(channel, static_cast<uint8_t*>(destination), count);
}

bool take_i32(FileChannel* channel, int32_t* value, int64_t limit) {
    uint8_t b[4];
    if (!take(channel, b, 4, limit)) return false;
    *value = static_cast<int32_t>(load_le32(b));
    return true;
}

// Bytes of the directory read from a disk archive per platform call. A lookup walks every entry
// before the one it wants: read field by field, a 10,000-entry directory cost 40,000 calls.
constexpr int64_t kDirectoryBlock = 64 * 1024;

// The directory's bytes in order, from its start up to limit (the trailer), handed out in place.
// A memory archive is its own block; a disk archive is read a block at a time, the unread tail
// of one block moved to the front of the next so that an entry is always whole.
class DirectoryReader {
public:
    DirectoryReader(FileChannel* archive, int64_t start, int64_t limit)
        : archive_(archive), next_(start), limit_(limit) {
        if (archive->handle == PLATFORM_FILE_NONE) {
            at_ = archive->memory_base + start;
            end_ = archive->memory_base + limit;
            next_ = limit;
            return;
        }
        block_size_ = limit - start < kDirectoryBlock ? limit - start : kDirectoryBlock;
        block_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(block_size_)]);
        // Without a block the fields are read one read each, as they need no memory.
        field_by_field_ = !block_;
    }

    // The next entry: its name length (1 to 255) and a pointer to the length + 8 bytes after
    // that byte (name, data offset, packed size), valid until the next call. Null when the
    // directory ends (a length byte 0) or a byte of the entry cannot be read before the limit.
    const uint8_t* next_entry(uint8_t* length) {
        // The block holds only bytes before the limit (a refill reads no further, and a memory
        // archive's block ends there), so an entry that fits in what is held needs no check.
        QX_ASSERT(next_ <= limit_);
        if (end_ - at_ >= kLongestEntry) {
            const uint8_t* entry = at_;
            if (entry[0] == 0) return nullptr;
            *length = entry[0];
            at_ += 1 + entry[0] + 8;
            return entry + 1;
        }
        const uint8_t* length_byte = take(1);
        if (!length_byte || *length_byte == 0) return nullptr;
        *length = *length_byte;
        return take(*length + 8);
    }

private:
    static constexpr int64_t kLongestEntry = 1 + 255 + 8;
    static_assert(kDirectoryBlock >= kLongestEntry, "a block holds any one entry");

    // The next count bytes, or null when they cannot all be read before the limit.
    const uint8_t* take(int64_t count) {
        if (field_by_field_) return ::take(archive_, field_, count, limit_) ? field_ : nullptr;
        while (end_ - at_ < count)
            if (!refill()) return field_by_field_ ? take(count) : nullptr;
        const uint8_t* bytes = at_;
        at_ += count;
        return bytes;
    }

    // Moves the unread tail to the block's front and reads on behind it. The block is as long
    // as the directory or longer than any entry, so an entry that lies before the limit fits.
    bool refill() {
        if (archive_->handle == PLATFORM_FILE_NONE || next_ >= limit_) return false;
        uint8_t* block = block_.get();
        const int64_t kept = end_ - at_;
        if (kept > 0) std::memmove(block, at_, static_cast<size_t>(kept));
        at_ = block;
        end_ = block + kept;
        const int64_t room = block_size_ - kept;
        const int64_t want = limit_ - next_ < room ? limit_ - next_ : room;
        QX_ASSERT(want > 0);
        const int64_t got = platform_file_read(archive_->handle, block + kept, want);
        if (got < 0) {
            // An error somewhere in the block hides how far it read: the entries before the bad
            // spot are still readable one read each, and the scan may find its entry among them.
            field_by_field_ = move_to(archive_, next_ - kept);
            return false;
        }
        // A short block (the file shrank since it was opened) ends the readable directory.
        end_ += got;
        next_ += got;
        return got > 0;
    }

    FileChannel* archive_;
    int64_t next_;  // the file position of the byte after the block
    int64_t limit_;
    const uint8_t* at_ = nullptr;
    const uint8_t* end_ = nullptr;
    std::unique_ptr<uint8_t[]> block_;
    int64_t block_size_ = 0;
    bool field_by_field_ = false;
    uint8_t field_[kLongestEntry];
};

struct FoundEntry {
    char name[256];
    int32_t data_offset;  // as stored
    int32_t packed_size;
    int64_t data_position;  // resolved
    bool damaged;           // its data does not lie inside the archive
};

enum SearchResult { SEARCH_FOUND, SEARCH_MISSING, SEARCH_DISABLE };

// Walks the directory for the entry called part. SEARCH_MISSING covers an unreadable trailer or
// directory; an entry whose data fields do not fit the archive is found, marked damaged.
SearchResult search_directory(FileChannel* archive, const char* part, FoundEntry* entry) {
    const int64_t size = archive->size;
    if (size < kTrailerSize) return SEARCH_DISABLE;  // too short to carry a trailer at all
    const int64_t directory_end = size - kTrailerSize;
    char tag[3];
    if (!move_to(archive, directory_end) || !take(archive, tag, 3, size)) return SEARCH_MISSING;
    if (std::memcmp(tag, "vmQ", 3) != 0) return SEARCH_DISABLE;
    int32_t directory_offset;
    if (!take_i32(archive, &directory_offset, size)) return SEARCH_MISSING;
    const bool from_end = directory_offset < 0;
    int64_t directory = from_end ? size + directory_offset : directory_offset;
    if (directory < 0 || directory > directory_end || !move_to(archive, directory)) return SEARCH_MISSING;
    DirectoryReader reader(archive, directory, directory_end);
    const size_t part_length = std::strlen(part);
    uint8_t length;
    while (const uint8_t* record = reader.next_entry(&length)) {
        const char* name = reinterpret_cast<const char*>(record);
        if (!ascii_equal_nocase(name, length, part, part_length)) continue;
        std::memcpy(entry->name, name, length);
        entry->name[length] = 0;
        entry->data_offset = static_cast<int32_t>(load_le32(record + length));
        entry->packed_size = static_cast<int32_t>(load_le32(record + length + 4));
        // The first entry of that name decides, also when its data does not fit the archive.
        entry->data_position = from_end ? size + entry->data_offset : entry->data_offset;
        entry->damaged = entry->packed_size < 4 || entry->data_position < 0 ||
                         entry->data_position > size - entry->packed_size;
        return SEARCH_FOUND;
    }
    return SEARCH_MISSING;
}

// Reads and unpacks the entry and closes the archive. A damaged entry (data outside the
// archive, a stream the codec rejects) unpacks to an empty block; null only when memory cannot
// be had.
MemoryBlock* unpack_entry(FileChannel* archive, const FoundEntry& entry) {
    if (entry.damaged) {
        file_channel_close(archive);
        return memory_block_create(0);
    }
    const int64_t packed = entry.packed_size;
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>((packed + 4) / 4 * 4)));
    if (!buffer) {
        file_channel_close(archive);
        return nullptr;
    }
    bool read = move_to(archive, entry.data_position) && take(archive, buffer, packed, archive->size);
    file_channel_close(archive);
    // One codec serves every lookup (main thread only): its 256 KB packer table is never
    // needed for unpacking, so it is not worth allocating per entry.
    static PackCodec codec;
    MemoryBlock* block = nullptr;
    if (read) {
        codec.mode = 1;
        codec_decompress(&codec, buffer, entry.packed_size);
        if (!codec.damaged) {
            block = memory_block_adopt(codec.output, codec.output_length);
            if (block) codec.output = nullptr;
        }
        codec_reset_output(&codec);
    }
    std::free(buffer);
    // Unreadable data, a rejected stream and an entry of no bytes all hand out an empty block.
    return block ? block : memory_block_create(0);
}

// Writes the block to the temporary file that stands for this entry; the path, or empty.
std::string extract_to_file(const MemoryBlock* block, const FoundEntry& entry) {
    std::string path = platform_temp_folder();
    path += "vmq";
    path += static_cast<char>('A' + static_cast<uint8_t>(entry.data_offset) % 26);
    path += static_cast<char>('A' + static_cast<uint8_t>(entry.packed_size) % 26);
    path += entry.name;
    if (path.size() >= ARCHIVE_NAME_MAX) return std::string();
    if (!file_save_bytes(path.c_str(), block->data, size_t(block->size))) return std::string();
    return path;
}

}  // namespace

ArchiveFinder* archive_finder_create() { return new (std::nothrow) ArchiveFinder; }

void archive_finder_destroy(ArchiveFinder* finder) {
    if (!finder) return;
    archive_finder_drop_extraction(finder);
    delete finder;
}

void archive_finder_drop_extraction(ArchiveFinder* finder) {
    if (!finder) return;
    if (finder->last_block) {
        // The name dies now; readers that opened the block keep their reference to its bytes.
        memory_block_withdraw(finder->last_block);
        memory_block_release(finder->last_block);
        finder->last_block = nullptr;
    }
    if (finder->last_temporary_file[0]) {
        platform_path_remove(finder->last_temporary_file);
        finder->last_temporary_file[0] = 0;
    }
}

void archive_finder_set_archives(const char* media_archive, const char* playback_archive) {
    ArchiveFinder* finders[2] = {media_finder, playback_finder};
    const char* names[2] = {media_archive, playback_archive};
    for (int k = 0; k < 2; ++k) {
        if (!finders[k]) continue;
        finders[k]->enabled = 1;
        archive_finder_drop_extraction(finders[k]);
        copy_name(finders[k]->archive_name, names[k] ? names[k] : "");
    }
}

int archive_finder_lookup(ArchiveFinder* finder, const char* name, char* out, bool want_memory) {
    // A name this or the other finder handed out is already resolved; looking it up again must
    // not free the block it names.
    if (name && memory_file_name_find(name)) return copy_name(out, name) ? 1 : 0;
    archive_finder_drop_extraction(finder);
    out[0] = 0;
    if (!name || !*name || !copy_name(out, name)) return 0;
    if (memory_file_name_is(name)) {  // a block nobody holds: no such file
        out[0] = 0;
        return 0;
    }
    if (platform_path_is_file(name)) return 1;
    if (!finder || !finder->enabled) return 0;
    FileChannel archive;
    if (!finder->archive_name[0] || !file_channel_open(&archive, finder->archive_name)) {
        finder->enabled = 0;
        return 0;
    }
    FoundEntry entry;
    SearchResult found = search_directory(&archive, file_name_part(name), &entry);
    if (found != SEARCH_FOUND) {
        file_channel_close(&archive);
        if (found == SEARCH_DISABLE) {
            finder->enabled = 0;
            return 0;
        }
        out[0] = 0;
        return 0;
    }
    MemoryBlock* block = unpack_entry(&archive, entry);  // closes the archive
    if (!block) {
        out[0] = 0;
        return 0;
    }
    if (want_memory) {
        if (!memory_block_publish(block) || !memory_file_name_make(block, out, ARCHIVE_NAME_MAX)) {
            memory_block_release(block);
            out[0] = 0;
            return 0;
        }
        finder->last_block = block;
        return 1;
    }
    std::string path = extract_to_file(block, entry);
    memory_block_release(block);
    if (path.empty()) return 0;  // out keeps the name
    copy_name(finder->last_temporary_file, path.c_str());
    copy_name(out, path.c_str());
    return 1;
}
