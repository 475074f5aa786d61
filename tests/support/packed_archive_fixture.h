// Builds a file that carries a packed archive (entries packed by the codec, directory, "vmQ"
// trailer) and points the media finder at it for the life of the fixture.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "system/archive_finder.h"
#include "system/pack_codec.h"
#include "tests/support/scratch_folder.h"

// Lays the file out front to back, so each offset is simply the file's size just before that part
// is appended. The directory is gathered separately while the entries are packed, then follows
// them, and the trailer gives its offset. The constructor then swaps in a new finder over that
// file, and the destructor puts the earlier one back, so nested fixtures must end in reverse
// order.
class PackedArchiveFixture {
public:
    PackedArchiveFixture(const std::string& path,
                         const std::vector<std::pair<std::string, std::string>>& entries) {
        std::string file = "host program bytes";
        std::string directory;
        PackCodec* codec = codec_create(1);
        for (const auto& entry : entries) {
            // Taken before the append: the first entry starts at 18, the length of the host bytes.
            const int32_t offset = int32_t(file.size());
            int32_t n = codec_compress(codec, reinterpret_cast<const uint8_t*>(entry.second.data()),
                                       int32_t(entry.second.size()));
            file.append(reinterpret_cast<const char*>(codec->output), size_t(n));
            // The length fills one byte, so a name must have 1 to 255 characters; zero ends the
            // directory.
            directory += char(entry.first.size());
            directory += entry.first;
            put32(&directory, offset);
            put32(&directory, n);
        }
        codec_destroy(codec);
        directory += char(0);
        const int32_t directory_offset = int32_t(file.size());
        file += directory;
        file += "vmQ";
        put32(&file, directory_offset);
        ScratchFolder::write(path, file);

        saved_ = media_finder;
        media_finder = archive_finder_create();
        archive_finder_set_archives(path.c_str(), path.c_str());
    }
    ~PackedArchiveFixture() {
        archive_finder_destroy(media_finder);
        media_finder = saved_;
    }
    PackedArchiveFixture(const PackedArchiveFixture&) = delete;
    PackedArchiveFixture& operator=(const PackedArchiveFixture&) = delete;

private:
    static void put32(std::string* out, int32_t v) {
        // Lowest byte first: 18 is stored as 12 00 00 00 in hex.
        for (int i = 0; i < 4; ++i) *out += char(uint32_t(v) >> (8 * i));
    }
    ArchiveFinder* saved_;
};
