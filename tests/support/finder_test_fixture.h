// A test with its own folder and fresh media and playback finders, for code that loads through
// the packed archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "system/archive_finder.h"
#include "system/archive_writer.h"
#include "system/file_channels.h"
#include "tests/support/file_test_folder.h"

class FinderTestFixture : public ::testing::Test {
protected:
    void SetUp() override {
        playback_finder = archive_finder_create();
        media_finder = archive_finder_create();
    }
    void TearDown() override {
        for (int32_t n = 0; n < CHANNEL_COUNT; ++n) file_channel_close(&channel_table[n]);
        archive_finder_destroy(media_finder);
        archive_finder_destroy(playback_finder);
        media_finder = nullptr;
        playback_finder = nullptr;
    }

    static ArchiveInput entry(const std::string& name, const std::string& text) {
        return ArchiveInput{name, std::vector<uint8_t>(text.begin(), text.end())};
    }

    // A file of some bytes of its own with an archive of the entries appended; both finders
    // pointed at it.
    std::string make_carrier(const std::vector<ArchiveInput>& entries, bool from_end = true,
                             const std::string& own_bytes = "carrier program bytes") {
        const std::string path = dir / "carrier.bin";
        dir.write("carrier.bin", own_bytes);
        std::string error;
        EXPECT_TRUE(archive_append_to_file(path.c_str(), entries, from_end, &error)) << error;
        archive_finder_set_archives(path.c_str(), path.c_str());
        return path;
    }

    FileTestFolder dir;
};
