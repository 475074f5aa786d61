// The archive finder's directory scan against the scan it replaced, which read every field with a
// read of its own: the same entry found, the same end where the directory is cut short or a
// field cannot be read, wherever the reads' blocks happen to end.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ascii_case.h"
#include "runtime/byte_order.h"
#include "system/archive_finder.h"
#include "system/archive_writer.h"
#include "system/file_channel.h"
#include "system/memory_file_name.h"
#include "system/pack_codec.h"
#include "tests/support/file_reads.h"
#include "tests/support/finder_test_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The field-by-field scan as the finder had it: the entry it finds (by its data offset), or
// whether the directory ended without one or the archive is unusable.
enum class Scan { found, missing, disable };

struct ScanResult {
    Scan scan;
    int32_t data_offset;
};

bool take(FileChannel* c, void* destination, int64_t count, int64_t limit) {
    if (c->position < 0 || count < 0 || c->position > limit - count) return false;
    return file_channel_read(c, destination, count);
}

bool take_i32(FileChannel* c, int32_t* value, int64_t limit) {
    uint8_t b[4];
    if (!take(c, b, 4, limit)) return false;
    *value = static_cast<int32_t>(load_le32(b));
    return true;
}

bool move_to(FileChannel* c, int64_t position) {
    c->position = position;
    if (c->handle == PLATFORM_FILE_NONE) return true;
    return platform_file_seek(c->handle, position, PLATFORM_SEEK_START) == position;
}

ScanResult scan_directory(FileChannel* c, const char* part) {
    const int64_t size = c->size;
    if (size < 7) return {Scan::disable, 0};
    const int64_t directory_end = size - 7;
    char tag[3];
    if (!move_to(c, directory_end) || !take(c, tag, 3, size)) return {Scan::missing, 0};
    if (std::memcmp(tag, "vmQ", 3) != 0) return {Scan::disable, 0};
    int32_t offset;
    if (!take_i32(c, &offset, size)) return {Scan::missing, 0};
    const int64_t directory = offset < 0 ? size + offset : offset;
    if (directory < 0 || directory > directory_end || !move_to(c, directory)) return {Scan::missing, 0};
    for (;;) {
        uint8_t length = 0;
        char name[256];
        int32_t data_offset, packed_size;
        if (!take(c, &length, 1, directory_end) || length == 0) return {Scan::missing, 0};
        if (!take(c, name, length, directory_end) || !take_i32(c, &data_offset, directory_end) ||
            !take_i32(c, &packed_size, directory_end))
            return {Scan::missing, 0};
        name[length] = 0;
        if (ascii_equal_nocase(name, part)) return {Scan::found, data_offset};
    }
}

ScanResult field_by_field(const std::string& archive, const std::string& name) {
    FileChannel c;
    if (!file_channel_open(&c, archive.c_str())) return {Scan::disable, 0};
    const size_t slash = name.find_last_of("/\\");
    const ScanResult r = scan_directory(&c, name.c_str() + (slash == std::string::npos ? 0 : slash + 1));
    file_channel_close(&c);
    return r;
}

void put_i32(Bytes* out, int32_t v) {
    uint8_t b[4];
    store_le32(b, static_cast<uint32_t>(v));
    out->insert(out->end(), b, b + 4);
}

struct Entry {
    std::string name;  // any bytes but 0 as a length
    int32_t data_offset;
    int32_t packed_size;
};

void put_entries(Bytes* out, const std::vector<Entry>& entries) {
    for (const Entry& e : entries) {
        out->push_back(static_cast<uint8_t>(e.name.size()));
        out->insert(out->end(), e.name.begin(), e.name.end());
        put_i32(out, e.data_offset);
        put_i32(out, e.packed_size);
    }
}

class ArchiveDirectoryTest : public FinderTestFixture {
protected:
    // An entry of its own text, packed once after a few bytes of the carrier's own; the data
    // offset tells which entry a lookup found.
    Entry entry_of(const std::string& name, const std::string& text) {
        if (data_.empty()) data_.assign(16, 'c');
        PackCodec* codec = codec_create(1);
        codec_compress(codec, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
        const Entry e{name, int32_t(data_.size()), codec->output_length};
        data_.insert(data_.end(), codec->output, codec->output + codec->output_length);
        codec_destroy(codec);
        texts_[e.data_offset] = text;
        return e;
    }

    // Entries of long names that all share one text, 83 KB of them: more than a block of the
    // reads, so that the entries behind them lie in a later one.
    std::vector<Entry> fillers(char first_letter) {
        const Entry shared = entry_of("shared", "filler");
        std::vector<Entry> entries;
        for (int k = 0; k < 320; ++k)
            entries.push_back({std::string(250, char(first_letter + k % 26)) + std::to_string(k),
                               shared.data_offset, shared.packed_size});
        return entries;
    }

    // The data, then the directory bytes as given (cut or not), then the trailer.
    std::string write_archive(const Bytes& directory) {
        Bytes file = data_;
        file.insert(file.end(), directory.begin(), directory.end());
        file.insert(file.end(), {'v', 'm', 'Q'});
        put_i32(&file, int32_t(data_.size()));
        return use(file);
    }

    std::string use(const Bytes& file) {
        dir.write("archive.bin", file);
        bytes_ = file;
        const std::string path = dir / "archive.bin";
        archive_finder_set_archives(path.c_str(), path.c_str());
        return path;
    }

    // What the lookup gave, in one line for a readable failure.
    std::string lookup(ArchiveFinder* finder, const std::string& name) {
        char out[ARCHIVE_NAME_MAX];
        const int found = archive_finder_lookup(finder, name.c_str(), out, true);
        std::string seen = found ? "found " : "not found, out '" + std::string(out) + "'";
        if (found) {
            FileChannel c;
            EXPECT_TRUE(file_channel_open(&c, out));
            std::string text(size_t(c.size), '\0');
            EXPECT_TRUE(file_channel_read(&c, text.data(), c.size));
            file_channel_close(&c);
            seen += "'" + text + "'";
        }
        if (!finder->enabled) seen += ", disabled";
        return seen;
    }

    // What the field-by-field scan predicts for the same lookup.
    std::string expected(const ScanResult& r, const std::string& name) {
        switch (r.scan) {
            case Scan::found: return "found '" + texts_.at(r.data_offset) + "'";
            case Scan::missing: return "not found, out ''";
            case Scan::disable: break;
        }
        return "not found, out '" + name + "', disabled";
    }

    // The archive on disk (the media finder's) and the same bytes held in memory (the playback
    // finder pointed at them), each looked up as the reference scan predicts. The reference
    // scans the copy in memory: the same fields, without a read each.
    void expect_as_field_by_field(const std::vector<std::string>& names) {
        MemoryBlock* block = memory_block_create(int64_t(bytes_.size()));
        std::memcpy(block->data, bytes_.data(), bytes_.size());
        ASSERT_TRUE(memory_block_publish(block));
        char block_name[ARCHIVE_NAME_MAX];
        ASSERT_TRUE(memory_file_name_make(block, block_name, sizeof block_name));
        std::snprintf(playback_finder->archive_name, ARCHIVE_NAME_MAX, "%s", block_name);
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            const std::string want = expected(field_by_field(block_name, name), name);
            media_finder->enabled = 1;
            EXPECT_EQ(lookup(media_finder, name), want) << "on disk";
            playback_finder->enabled = 1;
            EXPECT_EQ(lookup(playback_finder, name), want) << "in memory";
        }
        archive_finder_drop_extraction(playback_finder);
        memory_block_withdraw(block);
        memory_block_release(block);
    }

    Bytes data_;
    Bytes bytes_;
    std::map<int32_t, std::string> texts_;
};

// Names of every length from 1 to 255, of letters in both cases and bytes above 127 that do not
// fold, and a name twice in other letters, over a directory several blocks long.
TEST_F(ArchiveDirectoryTest, EveryEntryIsFoundAsTheFieldByFieldScanFoundIt) {
    const std::string letters = "aBcDeFgH0123._-~\xC4\xE4 ";
    std::vector<ArchiveInput> inputs;
    std::vector<std::string> names;
    for (int k = 0; k < 600; ++k) {
        const size_t length = 1 + size_t(k * 37) % 255;
        std::string name;
        for (size_t i = 0; i < length; ++i) name += letters[(size_t(k) * 7 + i * i) % letters.size()];
        inputs.push_back({name, Bytes(size_t(k % 5), uint8_t('a' + k % 26))});
        std::string asked = name;
        for (char& c : asked) c = k % 2 ? ascii_upper(c) : ascii_lower(c);
        names.push_back("Media/" + asked);
    }
    // The same name again in other letters and other bytes: the first entry wins.
    inputs.push_back({"dup.TXT", {'1'}});
    inputs.push_back({"DUP.txt", {'2'}});
    names.insert(names.end(), {"dup.txt", "missing.txt", "Media\\\xC4.txt", "\xE4"});
    for (bool from_end : {true, false}) {
        SCOPED_TRACE(from_end ? "offsets from the end" : "offsets from the start");
        const std::string carrier = "carrier's bytes";
        Bytes appended;
        std::string error;
        ASSERT_TRUE(archive_build(inputs, int64_t(carrier.size()), from_end, &appended, &error)) << error;
        Bytes file(carrier.begin(), carrier.end());
        file.resize(carrier.size() + appended.size());
        std::copy(appended.begin(), appended.end(), file.begin() + long(carrier.size()));
        // The texts by data offset, read back from the directory the writer made.
        texts_.clear();
        const int64_t size = int64_t(file.size());
        const int32_t dir_offset = int32_t(load_le32(&file[file.size() - 4]));
        const size_t directory_start = size_t(dir_offset < 0 ? size + dir_offset : dir_offset);
        size_t at = directory_start;
        for (const ArchiveInput& input : inputs) {
            ASSERT_EQ(file[at], input.name.size());
            texts_[int32_t(load_le32(&file[at + 1 + input.name.size()]))] =
                std::string(input.data.begin(), input.data.end());
            at += 1 + input.name.size() + 8;
        }
        ASSERT_GT(at - directory_start, 80u * 1024) << "the directory spans few blocks";
        use(file);
        expect_as_field_by_field(names);
    }
}

// Entries of one size behind a first entry of every size from 10 to 78 bytes: wherever a block
// of the reads ends, for some first entry it ends at each byte of an entry, its length byte, its
// name or its numbers. The entries that hold a multiple of 4 KiB of the directory are looked up,
// and the last one, which every block's end lies before.
TEST_F(ArchiveDirectoryTest, AnEntryAcrossABlocksEndIsFoundAtEveryByteItMayEndAt) {
    const Entry shared = entry_of("shared", "shared");
    std::vector<Entry> entries;
    for (int k = 0; k < 1300; ++k) {
        std::string name = "E" + std::to_string(k);
        name.resize(60, '_');
        entries.push_back(entry_of(name, "entry " + std::to_string(k)));
    }
    const int64_t entry_size = 1 + 60 + 8;
    for (int64_t first = 10; first < 10 + entry_size; ++first) {
        SCOPED_TRACE("first entry of " + std::to_string(first) + " bytes");
        Bytes directory;
        put_entries(&directory, {{std::string(size_t(first - 9), 'f'), shared.data_offset, shared.packed_size}});
        put_entries(&directory, entries);
        directory.push_back(0);
        write_archive(directory);
        std::vector<std::string> names = {entries.back().name, "missing"};
        for (int64_t edge = 4096; edge < int64_t(directory.size()); edge += 4096)
            if (edge >= first) names.push_back(entries[size_t((edge - first) / entry_size)].name);
        expect_as_field_by_field(names);
        if (HasFatalFailure()) return;
    }
}

// The directory's end (the trailer) placed at every byte of its last entries, behind entries
// enough to fill several blocks: a field that reaches the trailer ends the scan, and the entries
// before it are still found.
TEST_F(ArchiveDirectoryTest, ADirectoryCutShortAtEveryByteEndsWhereTheFieldByFieldScanEnded) {
    const std::vector<Entry> filler = fillers('a');
    const std::vector<Entry> last = {
        entry_of("first.txt", "first"),
        entry_of(std::string("ab\0cd", 5), "ends at its NUL"),
        entry_of(std::string(255, 'L'), "longest name"),
        entry_of("LAST.TXT", "last"),
        entry_of("last.txt", "last again"),
    };
    Bytes directory;
    put_entries(&directory, filler);
    const size_t start = directory.size();
    put_entries(&directory, last);
    directory.push_back(0);
    const std::vector<std::string> names = {"first.txt", "AB", std::string(255, 'l'), "last.txt"};
    for (size_t cut = start - 3; cut <= directory.size(); ++cut) {
        SCOPED_TRACE("directory cut to " + std::to_string(cut) + " bytes");
        write_archive(Bytes(directory.begin(), directory.begin() + long(cut)));
        expect_as_field_by_field(names);
        if (HasFatalFailure()) return;
    }
}

// A damaged byte of the disk, or the file's end where it was cut after the lookup opened it, at
// every byte of the last entries, behind entries enough to fill several blocks, and in the
// trailer: the scan finds what the field-by-field scan, reading the same file, found. A cut
// that leaves the trailer readable (the file shrank after the lookup read it) makes the
// directory's reads find the end: the scan stops there instead of reading on at it.
TEST_F(ArchiveDirectoryTest, AnUnreadableFieldEndsTheScanWhereTheFieldByFieldScanEnded) {
    std::vector<Entry> entries = fillers('A');
    const size_t start = entries.size();
    entries.push_back(entry_of("one.txt", "one"));
    entries.push_back(entry_of(std::string(40, 'n'), "long"));
    entries.push_back(entry_of("two.txt", "two"));
    Bytes directory;
    put_entries(&directory, entries);
    directory.push_back(0);
    const std::string path = write_archive(directory);
    int64_t from = int64_t(data_.size());
    for (size_t k = 0; k < start; ++k) from += 1 + int64_t(entries[k].name.size()) + 8;
    const int64_t trailer = int64_t(bytes_.size()) - 7;
    const std::vector<std::string> names = {"one.txt", "TWO.txt"};
    struct Damage {
        const char* what;
        int error;
        int64_t length;
        bool up_to_trailer;  // the stretch ends where the trailer starts
    };
    const Damage damages[] = {
        {"a damaged byte", EIO, 1, false},
        {"the file's end", 0, INT64_MAX / 2, false},
        {"the file's end behind the trailer it read", 0, 0, true},
    };
    for (const Damage& d : damages) {
        for (int64_t bad = from - 2; bad < int64_t(bytes_.size()); ++bad) {
            const int64_t to = d.up_to_trailer ? trailer : bad + d.length;
            if (to <= bad) break;
            SCOPED_TRACE(std::string(d.what) + " at " + std::to_string(bad));
            for (const std::string& name : names) {
                UnreadableBytes damage(bad, to, d.error);
                const std::string want = expected(field_by_field(path, name), name);
                const int64_t hits_before = damage.hits();
                media_finder->enabled = 1;
                EXPECT_EQ(lookup(media_finder, name), want) << name.substr(0, 8);
                // The scan reached the stretch, unless it found its entry before it, and gave up
                // there instead of reading on at it.
                if (want.rfind("found", 0) != 0) {
                    EXPECT_GT(damage.hits(), hits_before);
                }
                EXPECT_LE(damage.hits() - hits_before, 2);
            }
        }
    }
}

// A 10,000-entry directory scanned to its end in a few dozen reads (a read per field took 40,008).
TEST_F(ArchiveDirectoryTest, ATenThousandEntryScanTakesAFewDozenReads) {
    std::vector<ArchiveInput> inputs;
    char name[16];
    for (int k = 0; k < 10000; ++k) {
        std::snprintf(name, sizeof name, "m%05d.x", k);
        inputs.push_back({name, Bytes{uint8_t('0' + k % 10)}});
    }
    make_carrier(inputs);
    for (const char* wanted : {"M09999.X", "missing.x", "m00000.x"}) {
        SCOPED_TRACE(wanted);
        const int64_t before = file_reads_made();
        char out[ARCHIVE_NAME_MAX];
        archive_finder_lookup(media_finder, wanted, out, true);
        EXPECT_LE(file_reads_made() - before, 36);
    }
    EXPECT_EQ(lookup(media_finder, "M09999.X"), "found '9'");
    EXPECT_EQ(lookup(media_finder, "missing.x"), "not found, out ''");
}

// No directory outlives its lookup: the next one reads the archive as it is then.
TEST_F(ArchiveDirectoryTest, EachLookupReadsTheDirectoryAsTheArchiveIsThen) {
    make_carrier({entry("a.txt", "first archive")});
    EXPECT_EQ(lookup(media_finder, "a.txt"), "found 'first archive'");
    make_carrier({entry("b.txt", "x"), entry("A.TXT", "second archive")});
    EXPECT_EQ(lookup(media_finder, "a.txt"), "found 'second archive'");
}

}  // namespace
