// The archive finders and memory file names: archives made by our packer, hand-built archives
// with chosen offsets, and truncated or garbage archives.
#include "system/archive_finder.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/temp_folder.h"
#include "system/file_channel.h"
#include "system/memory_file_name.h"
#include "system/pack_codec.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/finder_test_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The value is cast to unsigned before the shift, so negative offsets also come out as two's
// complement, low byte first: -100 is written as 9c ff ff ff.
void put_i32(Bytes* out, int32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

void put_text(Bytes* out, const std::string& s) { out->insert(out->end(), s.begin(), s.end()); }

// The result is copied out before codec_destroy, because the output buffer belongs to the codec.
Bytes packed(const std::string& text) {
    PackCodec* c = codec_create(1);
    codec_compress(c, reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
    Bytes out(c->output, c->output + c->output_length);
    codec_destroy(c);
    return out;
}

// The offset and size are signed and go into the directory unchecked, so a test can ask for
// negative or impossible values.
struct RawEntry {
    std::string name;
    int32_t data_offset;
    int32_t packed_size;
};

// Directory and trailer appended to the given bytes, every field as chosen.
Bytes with_directory(Bytes file, const std::vector<RawEntry>& entries, int32_t directory_offset) {
    // An entry is one length byte, the name without a terminator, then the data offset and the
    // packed size, four bytes each. The single length byte limits a name to 255 characters.
    for (const RawEntry& e : entries) {
        file.push_back(static_cast<uint8_t>(e.name.size()));
        put_text(&file, e.name);
        put_i32(&file, e.data_offset);
        put_i32(&file, e.packed_size);
    }
    // A zero where the next name length would stand ends the directory. The trailer behind it is
    // always 7 bytes, "vmQ" and the directory offset, so the zero is the eighth byte from the end;
    // two tests below count on these distances.
    file.push_back(0);
    put_text(&file, "vmQ");
    put_i32(&file, directory_offset);
    return file;
}

// Opens disk files and memory names alike. The marker "<no file>" keeps a name that cannot be
// opened apart from a file that is merely empty, which gives "".
std::string read_name(const char* name) {
    FileChannel c;
    if (!file_channel_open(&c, name)) return "<no file>";
    std::string s(static_cast<size_t>(c.size), '\0');
    EXPECT_TRUE(file_channel_read(&c, s.data(), c.size));
    file_channel_close(&c);
    return s;
}

class ArchiveFinderTest : public FinderTestFixture {
protected:
    // Looks the name up with the media finder; the contents it resolves to.
    std::string load(const std::string& name) {
        // The last argument asks for extraction to memory, so an archive entry comes back as a
        // memory name. That name is good only until the finder's next lookup, which is why the
        // contents are read here at once.
        char out[ARCHIVE_NAME_MAX];
        if (!archive_finder_lookup(media_finder, name.c_str(), out, true)) return "<not found>";
        return read_name(out);
    }

    // Both arguments name the same file, so that a test can query the media finder and the
    // playback finder on one archive.
    void use_archive(const std::string& file_name, const Bytes& bytes) {
        dir.write(file_name, bytes);
        archive_finder_set_archives((dir / file_name).c_str(), (dir / file_name).c_str());
    }
};

// Size and address are hexadecimal, each padded with blanks to 8 places, and grow past that rather
// than lose digits. 300 is 12c and gets five blanks in front; 0x123456789 takes nine places. The
// short form needs 6 + 8 + 1 + 8 characters and a terminator, 24 bytes, so a buffer of 10 is
// refused. The addresses are invented, so this test relies on the data not being read.
TEST(MemoryFileName, KeepsTheFormAndTheWholeAddress) {
    MemoryBlock fake{reinterpret_cast<uint8_t*>(uintptr_t{0xa1b2c0}), 300, 1, false};
    char out[64];
    ASSERT_TRUE(memory_file_name_make(&fake, out, sizeof out));
    EXPECT_STREQ(out, "mem://     12c.  a1b2c0");
    MemoryBlock wide{reinterpret_cast<uint8_t*>(uintptr_t{0x7ffd12345678}), 0x123456789, 1, false};
    ASSERT_TRUE(memory_file_name_make(&wide, out, sizeof out));
    EXPECT_STREQ(out, "mem://123456789.7ffd12345678");
    char tiny[10];
    EXPECT_FALSE(memory_file_name_make(&fake, tiny, sizeof tiny));
    EXPECT_TRUE(memory_file_name_is("mem://anything"));
    EXPECT_FALSE(memory_file_name_is("Mem://x"));
}

TEST(MemoryFileName, OnlyAPublishedBlockOpens) {
    MemoryBlock* block = memory_block_create(5);
    std::memcpy(block->data, "hello", 5);
    char name[64];
    ASSERT_TRUE(memory_file_name_make(block, name, sizeof name));
    // Making a name does not register it: until memory_block_publish the well-formed name finds
    // nothing and opens nothing.
    EXPECT_EQ(memory_file_name_find(name), nullptr);
    EXPECT_EQ(read_name(name), "<no file>");
    ASSERT_TRUE(memory_block_publish(block));
    EXPECT_EQ(memory_file_name_find(name), block);
    EXPECT_EQ(read_name(name), "hello");
    // the numbers read as strtol reads them: blanks are optional, the whole name must match
    char bare[64];
    std::snprintf(bare, sizeof bare, "mem://5.%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(block->data)));
    EXPECT_EQ(memory_file_name_find(bare), block);
    // One more hexadecimal digit multiplies the address by 16, so the name no longer fits the
    // block.
    std::string longer = std::string(name) + "0";
    EXPECT_EQ(memory_file_name_find(longer.c_str()), nullptr);
    name[13] = '6';  // another size, same address
    EXPECT_EQ(memory_file_name_find(name), nullptr);
    name[13] = '5';
    // a reader's reference keeps the bytes after the owner withdraws the name and lets go
    FileChannel reader;
    ASSERT_TRUE(file_channel_open(&reader, name));
    // The reader is opened before this point because a withdrawn name cannot be opened any more.
    // From here on only the channel's own reference keeps the five bytes alive.
    memory_block_withdraw(block);
    memory_block_release(block);
    EXPECT_EQ(memory_file_name_find(name), nullptr);
    char got[5];
    EXPECT_TRUE(file_channel_read(&reader, got, 5));
    EXPECT_EQ(std::string(got, 5), "hello");
    file_channel_close(&reader);
}

// Only the part after the last slash or backslash is compared, so the folders in the request need
// not exist. An entry of 0 bytes counts as found and reads "", unlike a missing one, and a miss
// leaves the finder enabled.
TEST_F(ArchiveFinderTest, FindsEntriesByFileNameWithoutRegardToCase) {
    for (bool from_end : {true, false}) {
        make_carrier({entry("SMALFONT.PNG", "font bytes"), entry("blocks.PNG", "blocks"), entry("empty.txt", "")},
                     from_end);
        EXPECT_EQ(load("Media/smalfont.png"), "font bytes");
        EXPECT_EQ(load("Media\\Photos\\BLOCKS.png"), "blocks");
        EXPECT_EQ(load("empty.txt"), "");
        EXPECT_EQ(load("Media/missing.png"), "<not found>");
        EXPECT_EQ(media_finder->enabled, 1);
    }
}

// Appending an archive keeps the carrier's bytes and permissions in front of it; an append that
// fails part-way (a file-size limit, as a full disk) leaves the carrier byte for byte, so its
// earlier archive is still found, and leaves nothing else in the folder.
TEST_F(ArchiveFinderTest, AnAppendThatFailsPartWayLeavesTheCarrierAsItWas) {
    namespace fs = std::filesystem;
    const std::string path = make_carrier({entry("first.txt", "first entry")});
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    const std::string before = dir.read("carrier.bin");
    // The generator starts from a fixed seed, so each run gets the same bytes, and it keeps the
    // top byte of each 32-bit state. Such noise hardly packs, so 400000 bytes stay far above the
    // 1000 that the limit below allows.
    std::string noise(400000, 0);
    uint32_t seed = 7;
    for (char& c : noise) c = char((seed = seed * 1664525u + 1013904223u) >> 24);
    std::string error;
    {
        // The limit lies 1000 bytes past the carrier's present size, so the append has room to
        // begin and fails only part-way. The block around it ends the limit before the second
        // append, which must succeed.
        FileSizeLimit limit(before.size() + 1000);
        EXPECT_FALSE(archive_append_to_file(path.c_str(), {entry("second.bin", noise)}, true, &error));
    }
    EXPECT_EQ(error, "cannot write " + path);
    EXPECT_EQ(dir.read("carrier.bin"), before);
    std::vector<std::string> names;
    // The listing would show a partly written helper file left next to the carrier.
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"carrier.bin"});
    EXPECT_EQ(load("first.txt"), "first entry");

    ASSERT_TRUE(archive_append_to_file(path.c_str(), {entry("second.bin", noise)}, true, &error));
    EXPECT_EQ(dir.read("carrier.bin").substr(0, before.size()), before);
    EXPECT_EQ(fs::status(path).permissions(),
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // The archives are not set again after the append, though first.txt was looked up before it. A
    // finder that kept the directory from that lookup would miss second.bin.
    EXPECT_EQ(load("second.bin"), noise);
}

// A file on disk hides the entry of the same name, while a folder called photos does not hide the
// entry photos. The lookup returns the path as it was asked for, GRID.dat, although the file is
// grid.dat, so opening the result has to disregard case as well.
TEST_F(ArchiveFinderTest, TheDiskWinsAndAFolderDoesNot) {
    make_carrier({entry("grid.dat", "from archive"), entry("photos", "an entry")});
    dir.write("grid.dat", "from disk");
    std::filesystem::create_directory(dir / "photos");
    char out[ARCHIVE_NAME_MAX];
    ASSERT_EQ(archive_finder_lookup(media_finder, (dir / "GRID.dat").c_str(), out, true), 1);
    EXPECT_EQ(std::string(out), dir / "GRID.dat");
    EXPECT_EQ(read_name(out), "from disk");
    EXPECT_EQ(load(dir / "photos"), "an entry");
}

TEST_F(ArchiveFinderTest, EachLookupEndsThePreviousBlockExceptForItsOwnName) {
    make_carrier({entry("a.txt", "first"), entry("b.txt", "second")});
    dir.write("disk.txt", "d");
    char first[ARCHIVE_NAME_MAX], again[ARCHIVE_NAME_MAX], other[ARCHIVE_NAME_MAX];
    ASSERT_EQ(archive_finder_lookup(media_finder, "a.txt", first, true), 1);
    // a live memory name comes back unchanged and stays valid
    ASSERT_EQ(archive_finder_lookup(media_finder, first, again, true), 1);
    EXPECT_STREQ(again, first);
    EXPECT_EQ(read_name(first), "first");
    // This lookup extracts nothing, yet it still ends the block of a.txt. Holding a memory name
    // across lookups therefore works only if the name itself is what is looked up.
    ASSERT_EQ(archive_finder_lookup(media_finder, (dir / "disk.txt").c_str(), other, true), 1);
    EXPECT_EQ(read_name(first), "<no file>");
    // a memory name nobody holds any more is no file
    EXPECT_EQ(archive_finder_lookup(media_finder, first, other, true), 0);
    EXPECT_STREQ(other, "");
    EXPECT_EQ(archive_finder_lookup(media_finder, "", other, true), 0);
    EXPECT_STREQ(other, "");
    EXPECT_EQ(archive_finder_lookup(media_finder, nullptr, other, true), 0);
    // ARCHIVE_NAME_MAX characters leave no room for the terminator in an output buffer of that
    // size, so the name is refused and the output emptied, not cut short.
    const std::string too_long(ARCHIVE_NAME_MAX, 'a');
    EXPECT_EQ(archive_finder_lookup(media_finder, too_long.c_str(), other, true), 0);
    EXPECT_STREQ(other, "");
}

TEST_F(ArchiveFinderTest, PlaybackExtractsToANamedTemporaryFile) {
    const std::string text = "abcdefghijklmnopqr";  // 18 distinct bytes pack to 26
    Bytes data = packed(text);
    // The directory below states the packed size as the constant 0x1A, so a codec that packs
    // differently must stop the test here.
    ASSERT_EQ(data.size(), 0x1Au);
    Bytes file(0x41, 'p');
    file.insert(file.end(), data.begin(), data.end());
    // The data starts behind 0x41 (65) filler bytes and takes 26, which puts the directory at 91.
    use_archive("carrier.bin", with_directory(file, {{"Track.WAV", 0x41, 0x1A}}, static_cast<int32_t>(file.size())));
    char out[ARCHIVE_NAME_MAX];
    ASSERT_EQ(archive_finder_lookup(playback_finder, "music/track.wav", out, false), 1);
    // The temporary file ends in the entry's own spelling, Track.WAV, not in the track.wav that
    // was asked for.
    const std::string expected = platform_temp_folder() + "vmqNATrack.WAV";
    EXPECT_EQ(std::string(out), expected);
    EXPECT_EQ(read_name(out), text);
    EXPECT_STREQ(playback_finder->last_temporary_file, out);
    char next[ARCHIVE_NAME_MAX];
    // Even a lookup that finds nothing first deletes the file of the lookup before it, so a caller
    // must be done with the path by then.
    EXPECT_EQ(archive_finder_lookup(playback_finder, "missing.wav", next, false), 0);
    EXPECT_FALSE(std::filesystem::exists(expected));
}

// The file is brought to exactly 5000 bytes so that the offsets are easy to follow: the directory
// at -100 is 5000 - 100 = 4900, and the data at -4000 is 1000, right behind the x bytes.
TEST_F(ArchiveFinderTest, NegativeOffsetsCountFromTheEndOfTheFile) {
    const std::string text = "placed at one thousand";
    Bytes data = packed(text);
    Bytes file(1000, 'x');
    file.insert(file.end(), data.begin(), data.end());
    file.resize(4900, 'y');
    Bytes archive = with_directory(file, {{"far.txt", -4000, static_cast<int32_t>(data.size())}}, -100);
    // The padding length is an unsigned difference and would wrap if the archive were already
    // longer than 5000. With one entry of 17 directory bytes and a trailer of 7 it is 4924, so 76
    // zeros go in, before the trailer, which has to stay last.
    ASSERT_LT(archive.size(), 5000u);
    archive.insert(archive.end() - 7, 5000 - archive.size(), 0);  // pad the directory's end
    ASSERT_EQ(archive.size(), 5000u);
    use_archive("carrier.bin", archive);
    EXPECT_EQ(load("far.txt"), text);
}

TEST_F(ArchiveFinderTest, WithoutAnArchiveTheFinderFallsBackToTheDiskOnly) {
    dir.write("plain.bin", std::string(64, 'p'));
    archive_finder_set_archives((dir / "plain.bin").c_str(), "");
    char out[ARCHIVE_NAME_MAX];
    // The first lookup finds no trailer in the 64 bytes and switches the finder off. The result is
    // 0, but the output holds the requested name unchanged, whereas a miss in a readable archive
    // empties it.
    EXPECT_EQ(archive_finder_lookup(media_finder, "Media/x.png", out, true), 0);
    EXPECT_STREQ(out, "Media/x.png");
    EXPECT_EQ(media_finder->enabled, 0);
    EXPECT_EQ(archive_finder_lookup(playback_finder, "song.mid", out, false), 0);
    EXPECT_STREQ(out, "song.mid");
    EXPECT_EQ(playback_finder->enabled, 0);
    // setting the archives again enables the finders
    make_carrier({entry("x.png", "X")});
    EXPECT_EQ(load("Media/x.png"), "X");
    // a null finder sees only the disk
    EXPECT_EQ(archive_finder_lookup(nullptr, "x.png", out, true), 0);
    EXPECT_STREQ(out, "x.png");
}

TEST_F(ArchiveFinderTest, AnArchiveHeldInMemoryReadsLikeOneOnDisk) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(archive_build({entry("inner.txt", "inside memory")}, 0, true, &bytes, &error));
    MemoryBlock* block = memory_block_create(static_cast<int64_t>(bytes.size()));
    std::memcpy(block->data, bytes.data(), bytes.size());
    // The finders get the archive by name and open it through that name, so it must be published
    // before the first lookup.
    ASSERT_TRUE(memory_block_publish(block));
    char name[ARCHIVE_NAME_MAX];
    ASSERT_TRUE(memory_file_name_make(block, name, sizeof name));
    archive_finder_set_archives(name, name);
    EXPECT_EQ(load("inner.txt"), "inside memory");
    EXPECT_EQ(load("outer.txt"), "<not found>");
    memory_block_release(block);
}

TEST_F(ArchiveFinderTest, DamagedArchivesAndEntriesNeverOverrun) {
    const std::string text = "the real entry";
    const Bytes data = packed(text);
    const int32_t n = static_cast<int32_t>(data.size());
    Bytes base(16 + data.size(), 'h');
    std::copy(data.begin(), data.end(), base.begin() + 16);
    const int32_t dir_at = static_cast<int32_t>(base.size());
    Bytes good = with_directory(base, {{"e.txt", 16, n}}, dir_at);
    use_archive("good.bin", good);
    // The undamaged archive has to load first; otherwise the failures below could come from the
    // way the test builds its files.
    ASSERT_EQ(load("e.txt"), text);

    Bytes damaged_stream = base;
    damaged_stream.resize(damaged_stream.size() - 3);  // the stream's end marker cut off
    const Bytes huge_length = [&] {
        Bytes b = base;
        // The stream begins with its unpacked length in four bytes. 0x7f in the fourth raises it
        // above two billion, which must not lead to an allocation or a write of that size.
        b[16 + 3] = 0x7f;
        return b;
    }();
    Bytes cut_directory = good;  // the name length byte promises more than the directory holds
    // The first directory byte was 5, the length of "e.txt". Only 22 bytes follow from there to
    // the end of the file, trailer included, so a name of 200 would run past it.
    cut_directory[dir_at] = 200;

    // An unusable archive or directory finds nothing; an entry whose data is damaged is found
    // and unpacks to an empty block.
    enum Outcome { kDisables, kNotFound, kEmptyEntry };
    // One damaged file and the outcome that both finders must give for it.
    struct Case {
        const char* what;
        Bytes file;
        Outcome outcome;
    };
    // Offsets of 1 << 30 lie far outside these small files. The directory takes 15 bytes, so
    // dir_at + 17 points at the third byte of the trailer. With two matching names the first
    // decides: its damaged data gives an empty entry and the sound second one is not tried.
    const std::vector<Case> cases = {
        {"shorter than a trailer", Bytes{'v', 'm', 'Q'}, kDisables},
        {"truncated tail", Bytes(good.begin(), good.end() - 2), kDisables},
        {"directory beyond the file", with_directory(base, {{"e.txt", 16, n}}, 1 << 30), kNotFound},
        {"directory before the file", with_directory(base, {{"e.txt", 16, n}}, -(1 << 30)), kNotFound},
        {"directory inside the trailer", with_directory(base, {{"e.txt", 16, n}}, dir_at + 17), kNotFound},
        {"name length past the directory", cut_directory, kNotFound},
        {"packed size under 4", with_directory(base, {{"e.txt", 16, 3}}, dir_at), kEmptyEntry},
        {"negative packed size", with_directory(base, {{"e.txt", 16, -8}}, dir_at), kEmptyEntry},
        {"packed size past the end", with_directory(base, {{"e.txt", 16, 1 << 30}}, dir_at), kEmptyEntry},
        {"negative data offset", with_directory(base, {{"e.txt", -16, n}}, dir_at), kEmptyEntry},
        {"data offset past the end", with_directory(base, {{"e.txt", 0x7fffffff, n}}, dir_at), kEmptyEntry},
        {"damaged stream", with_directory(damaged_stream, {{"e.txt", 16, n - 3}}, dir_at - 3), kEmptyEntry},
        {"absurd unpacked length", with_directory(huge_length, {{"e.txt", 16, n}}, dir_at), kEmptyEntry},
        {"first of two matches damaged",
         with_directory(base, {{"E.TXT", -16, n}, {"e.txt", 16, n}}, dir_at), kEmptyEntry},
        {"no end of directory", [&] {
             // The entry is named f.txt so that the search for e.txt passes it and reaches the
             // missing terminator. The next byte is the trailer's 'v', which must not be taken for
             // a name length of 118.
             Bytes b = with_directory(base, {{"f.txt", 16, n}}, dir_at);
             b.erase(b.end() - 8);  // the terminating length byte
             return b;
         }(),
         kNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        use_archive("bad.bin", c.file);
        for (bool memory : {true, false}) {
            char out[ARCHIVE_NAME_MAX];
            ArchiveFinder* finder = memory ? media_finder : playback_finder;
            const int found = archive_finder_lookup(finder, "e.txt", out, memory);
            // Only an unusable trailer disables a finder. Setting the archives for the next case
            // enables it again, so the order of the cases does not matter.
            EXPECT_EQ(finder->enabled, c.outcome == kDisables ? 0 : 1);
            if (c.outcome != kEmptyEntry) {
                EXPECT_EQ(found, 0);
                EXPECT_STREQ(out, c.outcome == kDisables ? "e.txt" : "");
                EXPECT_EQ(finder->last_block, nullptr);
                EXPECT_STREQ(finder->last_temporary_file, "");
                continue;
            }
            // Found: a channel on it opens with 0 bytes.
            EXPECT_EQ(found, 1);
            FileChannel channel;
            ASSERT_TRUE(file_channel_open(&channel, out)) << out;
            EXPECT_EQ(channel.size, 0);
            file_channel_close(&channel);
            // The empty result still has the form the caller asked for: a memory block of size 0,
            // or a real temporary file of 0 bytes, and never both.
            if (memory) {
                ASSERT_NE(finder->last_block, nullptr);
                EXPECT_EQ(finder->last_block->size, 0);
                EXPECT_EQ(std::string(out, 6), "mem://");
            } else {
                EXPECT_STREQ(finder->last_temporary_file, out);
                EXPECT_EQ(finder->last_block, nullptr);
            }
        }
        // Removes the temporary file now, so that no case starts with the extraction of the one
        // before.
        archive_finder_drop_extraction(playback_finder);
    }
}

}  // namespace
