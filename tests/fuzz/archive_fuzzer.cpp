// Fuzzes the packed-archive reader and both unpackers with untrusted bytes: the input is taken
// as a mode 1 stream, as an LZSS stream, and as a whole archive held in memory and on disk, from
// which a few names are looked up into memory blocks and temporary files.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/file_io.h"
#include "platform/temp_folder.h"
#include "system/archive_finder.h"
#include "system/file_channel.h"
#include "system/memory_file_name.h"
#include "system/pack_codec.h"

namespace {

// Reads every byte of what a lookup handed out, so that a wrong size or address shows.
void read_back(const char* name) {
    FileChannel c;
    if (!file_channel_open(&c, name)) return;
    uint8_t buffer[4096];
    for (int64_t left = c.size; left > 0;) {
        int64_t n = left < static_cast<int64_t>(sizeof buffer) ? left : static_cast<int64_t>(sizeof buffer);
        if (!file_channel_read(&c, buffer, n)) break;
        left -= n;
    }
    char line[256];
    c.position = 0;
    if (c.handle != PLATFORM_FILE_NONE) platform_file_seek(c.handle, 0, PLATFORM_SEEK_START);
    while (file_channel_read_line(&c, line, sizeof line)) {
    }
    file_channel_close(&c);
}

// Every lookup of a name missing on disk scans a folder for a case-insensitive match, which is
// what limits the speed here; two names (the seeds' entries) keep the run brisk.
void look_up_all() {
    char out[ARCHIVE_NAME_MAX];
    if (archive_finder_lookup(media_finder, "a.txt", out, true)) read_back(out);
    if (archive_finder_lookup(playback_finder, "Media/B.BIN", out, false)) read_back(out);
}

void unpack(int32_t mode, const uint8_t* data, size_t size) {
    static PackCodec codec;
    codec.mode = mode;
    codec_decompress(&codec, data, static_cast<int32_t>(size));
    codec_reset_output(&codec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    if (!media_finder) {
        media_finder = archive_finder_create();
        playback_finder = archive_finder_create();
    }
    unpack(1, data, size);
    unpack(0, data, size);

    // The archive held in memory.
    MemoryBlock* block = memory_block_create(static_cast<int64_t>(size));
    if (size) std::memcpy(block->data, data, size);
    memory_block_publish(block);
    char name[ARCHIVE_NAME_MAX];
    memory_file_name_make(block, name, sizeof name);
    archive_finder_set_archives(name, name);
    look_up_all();
    memory_block_withdraw(block);
    memory_block_release(block);

    // The same bytes as a file on disk, on every fourth run (always on the first, so that a
    // single input replayed alone takes this path too).
    static unsigned runs = 0;
    static const std::string path = platform_temp_folder() + "qx_archive_fuzz.bin";
    PlatformFile file = runs++ % 4 == 0 ? platform_file_open(path.c_str(), PLATFORM_OPEN_WRITE) : PLATFORM_FILE_NONE;
    if (file != PLATFORM_FILE_NONE) {
        platform_file_write(file, data, static_cast<int64_t>(size));
        platform_file_close(file);
        archive_finder_set_archives(path.c_str(), path.c_str());
        look_up_all();
    }
    archive_finder_set_archives("", "");
    return 0;
}
