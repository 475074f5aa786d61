#include "system/ini_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/ascii_case.h"
#include "system/error_log.h"
#include "system/memory_file_name.h"
#include "tests/support/environment.h"
#include "tests/support/file_reads.h"
#include "tests/support/ini_model.h"
#include "tests/support/packed_archive_fixture.h"
#include "tests/support/scratch_folder.h"
#include "tests/system/failing_realloc.h"

namespace {

class IniStoreTest : public ::testing::Test {
protected:
    void TearDown() override { ini_open(RtString()); }  // leave the global store empty
    ScratchFolder folder_;
};

std::string get(const IniStore& store, const char* section, const char* key) {
    return ini_store_get(&store, section, key, "<default>").text;
}

TEST_F(IniStoreTest, SectionsPairsAndFirstMatchLookup) {
    ScratchFolder::write("a.ini", "a=1\r\n[s]\r\nb = 2 \r\n[t]\r\n[s]\r\nb=3\r\n");
    IniStore store;
    ini_load(&store, "a.ini");
    ASSERT_EQ(store.sections.count, 3);
    EXPECT_STREQ(store.sections.data[0].name.text, "");
    EXPECT_STREQ(store.sections.data[1].name.text, "s");
    EXPECT_STREQ(store.sections.data[2].name.text, "s");
    EXPECT_EQ(get(store, "", "A"), "1");
    EXPECT_EQ(get(store, "S", "B"), "2 ");  // the first s only, trailing blank kept
    EXPECT_EQ(get(store, "t", "b"), "<default>");
    EXPECT_EQ(get(store, "s", "missing"), "<default>");
    EXPECT_EQ(store.dirty, 0);
}

TEST_F(IniStoreTest, LineForms) {
    struct Case {
        const char* line;
        const char* section;
        const char* key;
        const char* value;  // null: the line stores nothing
    };
    const Case cases[] = {
        {"k=   ", "", "k", nullptr},
        {"k=;x", "", "k", ";x"},
        {"k=a=b ; c", "", "k", "a=b ; c"},
        {"  \tk \t=\t v", "", "k", "v"},
        {"k=v\t", "", "k", "v"},
        {"k=v \t", "", "k", "v "},
        {"k=v\t ", "", "k", "v\t "},
        {"=v", "", "", "v"},
        {"my key=1", "", "my", nullptr},
        {"key only", "", "key", nullptr},
        {"key", "", "key", nullptr},
        {";k=v", "", ";k", nullptr},
        {"[My Section]\nk=v", "My", "k", "v"},
        {"[ x ]\nk=v", "x", "k", "v"},
        {"[x=y]\nk=v", "x", "k", "v"},
        {"[a]\n[]\nk=v", "a", "k", "v"},
        {"[a]\n[ ]\nk=v", "a", "k", "v"},
        {";VXW model set\n[m]\nk=v", "m", "k", "v"},
        {"k=\x01\x02", "", "k", ""},  // only control characters: stored empty
    };
    for (const Case& c : cases) {
        ScratchFolder::write("c.ini", c.line);
        IniStore store;
        ini_load(&store, "c.ini");
        const std::string got = get(store, c.section, c.key);
        EXPECT_EQ(got, c.value ? c.value : "<default>") << "line: " << c.line;
    }
}

TEST_F(IniStoreTest, WriteBackIsExactAndDropsCommentsAndBlanks) {
    ScratchFolder::write("w.ini",
                         "; settings\n\n"
                         "top = 1\n"
                         "[Video]\r\n"
                         "  width=640  \r\n"
                         "height=480\n"
                         "[Empty]\n"
                         "[Sound]\n"
                         "volume=7");
    ini_open("w.ini");
    ini_set("video", "HEIGHT", "600");
    ini_set("sound", "music", "on");
    ini_set("new", "k", "v");
    ini_open(RtString());
    EXPECT_EQ(ScratchFolder::read("w.ini"),
              "[]\r\ntop=1\r\n"
              "[Video]\r\nwidth=640  \r\nheight=600\r\n"
              "[Sound]\r\nvolume=7\r\nmusic=on\r\n"
              "[new]\r\nk=v\r\n");
    EXPECT_EQ(folder_.listing(), "w.ini|");  // no temporary file left beside it
}

TEST_F(IniStoreTest, UnchangedStoreIsNotWritten) {
    const std::string original = "; kept as it is\n[a]\nk = v\n";
    ScratchFolder::write("u.ini", original);
    ini_open("u.ini");
    EXPECT_STREQ(ini_get("A", "K", "").text, "v");
    ini_set("a", "missing", "");  // deleting nothing changes nothing
    ini_open(RtString());
    EXPECT_EQ(ScratchFolder::read("u.ini"), original);
}

TEST_F(IniStoreTest, SetDeletesPairsAndSections) {
    ScratchFolder::write("d.ini", "[a]\nx=1\ny=2\nz=3\n[b]\nk=1\n[c]\nk=2\n[a]\nx=9\n");
    ini_open("d.ini");
    ini_set("A", "x", "");  // the first a loses x; its last pair takes the place
    EXPECT_STREQ(ini_get("a", "x", "none").text, "none");  // the second a is never searched
    ini_set("b", "", "");   // the first section b goes; the last section takes its place
    ini_open(RtString());
    EXPECT_EQ(ScratchFolder::read("d.ini"),
              "[a]\r\nz=3\r\ny=2\r\n[a]\r\nx=9\r\n[c]\r\nk=2\r\n");
}

TEST_F(IniStoreTest, SetOnEmptyValueOfMissingKeyAddsEmptySection) {
    ScratchFolder::write("e.ini", "[a]\nk=1\n");
    ini_open("e.ini");
    ini_set("fresh", "k", "");
    EXPECT_EQ(ini_store_instance()->dirty, 0);
    ini_set("a", "k", "2");
    ini_open(RtString());
    EXPECT_EQ(ScratchFolder::read("e.ini"), "[a]\r\nk=2\r\n[fresh]\r\n");
}

TEST_F(IniStoreTest, MissingFileIsCreatedOnWriteBack) {
    ini_open("new.ini");
    EXPECT_STREQ(ini_store_instance()->name.text, "new.ini");
    EXPECT_STREQ(ini_get("s", "k", "dflt").text, "dflt");
    ini_set("s", "k", "v");
    ini_open("other.ini");
    EXPECT_EQ(ScratchFolder::read("new.ini"), "[s]\r\nk=v\r\n");
    EXPECT_FALSE(ScratchFolder::exists("other.ini"));
}

TEST_F(IniStoreTest, WriteBackGoesToTheFileFoundWithoutRegardToCase) {
    ScratchFolder::write("config.ini", "[a]\nk=1\n");
    ini_open("CONFIG.INI");
    EXPECT_STREQ(ini_get("a", "k", "").text, "1");
    ini_set("a", "k", "2");
    ini_open(RtString());
    EXPECT_EQ(folder_.listing(), "config.ini|");
    EXPECT_EQ(ScratchFolder::read("config.ini"), "[a]\r\nk=2\r\n");
}

TEST_F(IniStoreTest, FailedWriteBackKeepsTheOldFile) {
    // A folder with contents stands where the file is to go: it cannot be replaced.
    std::filesystem::create_directories("busy.ini/inside");
    ini_open("busy.ini");
    ini_set("s", "k", "v");
    ini_open(RtString());
    EXPECT_TRUE(std::filesystem::is_directory("busy.ini/inside"));
    EXPECT_EQ(folder_.listing(), "busy.ini|");
    // An empty folder of that name is removed in favour of the file.
    std::filesystem::remove("busy.ini/inside");
    ini_open("busy.ini");
    ini_set("s", "k", "v");
    ini_open(RtString());
    EXPECT_EQ(ScratchFolder::read("busy.ini"), "[s]\r\nk=v\r\n");
}

TEST_F(IniStoreTest, StoreFromArchiveIsNeverWrittenBack) {
    PackedArchiveFixture archive("host.bin", {{"GAME.INI", "[s]\nk=packed\n"}});
    ini_open("media/game.ini");
    EXPECT_TRUE(memory_file_name_is(ini_store_instance()->name.text));
    EXPECT_STREQ(ini_get("s", "k", "").text, "packed");
    ini_set("s", "k", "changed");
    EXPECT_STREQ(ini_get("s", "k", "").text, "changed");
    ini_open(RtString());
    EXPECT_EQ(folder_.listing(), "host.bin|");
}

TEST_F(IniStoreTest, StoreFromMemoryBlock) {
    const std::string text = "[m]\r\nk=from memory\r\n";
    MemoryBlock* block = memory_block_create(int64_t(text.size()));
    std::memcpy(block->data, text.data(), text.size());
    ASSERT_TRUE(memory_block_publish(block));
    char name[64];
    ASSERT_TRUE(memory_file_name_make(block, name, sizeof name));
    IniStore store;
    ini_load(&store, name);
    EXPECT_EQ(get(store, "M", "K"), "from memory");
    memory_block_release(block);
}

TEST_F(IniStoreTest, LongLinesAreCutAndTheRestReadOn) {
    // No line end at all, far longer than the line buffer.
    std::string text = "k=" + std::string(3000, 'x') + "=tail";
    ScratchFolder::write("long.ini", text);
    IniStore store;
    ini_load(&store, "long.ini");
    EXPECT_EQ(get(store, "", "k"), std::string(1021, 'x'));
    // The third piece of the line is "xxx...=tail": a key line of its own.
    const std::string third = std::string(3000 - 1021 - 1023, 'x');
    EXPECT_EQ(get(store, "", third.c_str()), "tail");
    // A header that never ends.
    ScratchFolder::write("hdr.ini", "[" + std::string(5000, 's'));
    ini_load(&store, "hdr.ini");
    EXPECT_EQ(store.sections.count, 0);
}

// Whichever allocation of the load fails, a set and a write-back never lose a pair on disk: the
// store that lost part of the file leaves its file as it was and says so in the log; a whole one
// writes every pair back with the new one.
TEST_F(IniStoreTest, AStoreCutShortByMemoryIsNeverWrittenBack) {
    qx_test::TmpdirAt tmpdir(folder_.path().string());
    // Ten sections, the last of 40 pairs, so that the section list, the pending pairs and every
    // section's pairs all need storage, the first two several times over.
    std::string text, rewritten;
    for (int s = 0; s < 10; ++s) {
        const std::string header = "[sec" + std::to_string(s) + "]\r\n";
        text += header;
        rewritten += header;
        for (int k = 0; k < (s == 9 ? 40 : 6); ++k) {
            const std::string pair = "k" + std::to_string(k) + "=v" + std::to_string(s * 100 + k);
            text += pair + "\r\n";
            rewritten += pair + "\r\n";
        }
        if (s == 2) rewritten += "added=yes\r\n";
    }
    int refused_in_load = 0;
    for (int64_t n = 1;; ++n) {
        SCOPED_TRACE(n);
        ScratchFolder::write("keep.ini", text);
        error_log_delete();
        bool refused;
        {
            FailingRealloc failing(n);
            ini_open("keep.ini");
            refused = failing.refused() > 0;
        }
        ini_set("sec2", "added", "yes");
        EXPECT_STREQ(ini_get("sec2", "added", "").text, "yes");
        ini_open(RtString());
        const std::string log = ScratchFolder::read(error_log_path());
        if (!refused) {
            EXPECT_EQ(ScratchFolder::read("keep.ini"), rewritten);
            EXPECT_EQ(log, "");
            break;
        }
        ++refused_in_load;
        EXPECT_EQ(ScratchFolder::read("keep.ini"), text);
        EXPECT_EQ(log, "INI keep.ini: not written back, part of it was lost for want of memory\n");
        EXPECT_EQ(folder_.listing(), "ErrorLog.txt|keep.ini|");
    }
    EXPECT_GT(refused_in_load, 10);
}

// A set that cannot grow the section list, or a section's pairs, empties that list in memory;
// the file keeps every pair.
TEST_F(IniStoreTest, ASetThatRunsOutOfMemoryLeavesTheFile) {
    qx_test::TmpdirAt tmpdir(folder_.path().string());
    // Eight sections fill the section list a load gives.
    std::string text;
    for (int s = 0; s < 8; ++s) text += "[s" + std::to_string(s) + "]\r\nk=1\r\n";
    for (const char* section : {"new", "s3"}) {
        SCOPED_TRACE(section);
        ScratchFolder::write("set.ini", text);
        error_log_delete();
        ini_open("set.ini");
        ini_set("s0", "k", "2");
        {
            FailingRealloc failing;
            ini_set(section, "p", "x");
        }
        ini_open(RtString());
        EXPECT_EQ(ScratchFolder::read("set.ini"), text);
        EXPECT_EQ(ScratchFolder::read(error_log_path()),
                  "INI set.ini: not written back, part of it was lost for want of memory\n");
    }
}

// A read that fails during the load, at any read and once or from then on, leaves a store that is
// read as far as it came and never written back: the file stays byte for byte. Reads that come
// short without an error still load every pair.
TEST_F(IniStoreTest, AReadThatFailsInTheLoadLeavesTheFile) {
    // Lines longer than one read of the line reader, a comment, and one section twice.
    const std::string text = "; kept\r\n[first]\r\nshort=1\r\nlong=" + std::string(150, 'v') +
                             "\r\n[second]\nk=2\n[first]\r\nk=3\r\n" + std::string(70, 'x') +
                             "=last\r\n";
    const std::string rewritten = "[first]\r\nshort=1\r\nlong=" + std::string(150, 'v') +
                                  "\r\n[second]\r\nk=changed\r\n[first]\r\nk=3\r\n" +
                                  std::string(70, 'x') + "=last\r\n";
    expect_failed_reads_keep_the_file(
        "r.ini", text, rewritten, [] { ini_open("r.ini"); },
        [] {
            ini_set("second", "k", "changed");
            EXPECT_STREQ(ini_get("second", "k", "").text, "changed");
            ini_open(RtString());
        },
        8);  // the line reader reads 64 bytes at a time
}

// A crowded store, written from plain lists: 120 sections, every third under one name in two
// cases, the rest under 62 names (30 in both cases, and two with bytes past ASCII that never
// fold); sections of 1 to 41 pairs under 46 keys, one in ten all under one key in two cases.
// Then 6,000 changes (sets, deletions of pairs and of sections), each followed by lookups and
// the store's text checked against the lists changed the plain way. A third of the changes take
// keys from a pool of 400, their sets going to the first section of the crowded name, and one in
// six names a section from a pool of 900, so that the index of the sections and that section's
// index of pairs grow past their first lay-out several times.
TEST_F(IniStoreTest, LookupsAndChangesAgreeWithPlainListsOnCrowdedNames) {
    std::vector<std::string> names, keys, more_names, more_keys;
    for (int i = 0; i < 30; ++i) {
        names.push_back("Sec" + std::to_string(i));
        names.push_back("sEC" + std::to_string(i));
    }
    names.push_back("\xc9t\xe9");
    names.push_back("\xe9T\xe9");
    for (int j = 0; j < 22; ++j) {
        keys.push_back("Key" + std::to_string(j));
        keys.push_back("kEY" + std::to_string(j));
    }
    keys.push_back("\xc9");
    keys.push_back("\xe9");
    for (int i = 0; i < 900; ++i) {
        more_names.push_back((i % 2 ? "Grow" : "gROW") + std::to_string(i / 2));
    }
    for (int j = 0; j < 400; ++j) {
        more_keys.push_back((j % 2 ? "More" : "mORE") + std::to_string(j / 2));
    }
    std::mt19937 random(20240611);
    auto pick = [&random](const std::vector<std::string>& from) {
        return from[random() % from.size()];
    };
    std::vector<IniModel::Section> lists;
    for (int i = 0; i < 120; ++i) {
        const size_t name = i % 3 == 0 ? size_t(i % 2) : size_t(i * 7) % names.size();
        lists.push_back({names[name], {}});
        const int pairs = (i * 13) % 41 + 1;
        for (int j = 0; j < pairs; ++j) {
            const std::string key = i % 10 == 3 ? keys[size_t(j % 2)] : pick(keys);
            const std::string value = "v" + std::to_string(i) + "_" + std::to_string(j);
            lists.back().second.push_back({key, value});
        }
    }
    IniModel model(std::move(lists));
    ScratchFolder::write("crowd.ini", model.text());
    ini_open("crowd.ini");
    const IniStore& store = *ini_store_instance();
    auto expect_lookup = [&](const std::string& section, const std::string& key) {
        const std::string* want = model.find(section, key);
        ASSERT_EQ(ini_get(section.c_str(), key.c_str(), "<default>").text,
                  want ? *want : std::string("<default>"))
            << section << " " << key;
    };
    auto expect_all_lookups = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const std::string& name : names) {
            for (const std::string& key : keys) ASSERT_NO_FATAL_FAILURE(expect_lookup(name, key));
        }
        for (const IniModel::Section& section : model.sections()) {
            for (const IniModel::Pair& pair : section.second) {
                ASSERT_NO_FATAL_FAILURE(expect_lookup(section.first, pair.first));
            }
        }
    };
    expect_all_lookups("loaded");
    EXPECT_EQ(ini_store_text(&store), model.text());
    for (int change = 0; change < 6000; ++change) {
        SCOPED_TRACE(change);
        const uint32_t kind = random() % 20;
        const uint32_t where = random() % 6;
        // One change in twenty removes a section, seven remove a pair, the rest set one.
        const std::string name = kind >= 8 && where < 2 ? names[where]
                                 : where == 2           ? pick(more_names)
                                                        : pick(names);
        const std::string key = kind == 0 ? "" : where < 2 ? pick(more_keys) : pick(keys);
        const std::string value = kind < 8 ? "" : "n" + std::to_string(change);
        ini_set(name.c_str(), key.c_str(), value.c_str());
        model.set(name, key, value);
        for (const std::string& asked : {key, pick(keys), pick(more_keys)}) {
            ASSERT_NO_FATAL_FAILURE(expect_lookup(name, asked));
        }
        ASSERT_EQ(ini_store_text(&store), model.text());
        if (change % 1000 == 999) expect_all_lookups("changed");
    }
    EXPECT_EQ(ini_store_text(&store), model.text());
}

TEST_F(IniStoreTest, PairListsGrowAndClear) {
    GrowArray<IniPair> pairs;
    ASSERT_TRUE(ini_pairs_reserve(&pairs, 33));
    EXPECT_EQ(pairs.capacity, 33);
    grow_array_append_slot(&pairs)->key = RtString("k");
    ini_pairs_clear(&pairs, true);
    EXPECT_EQ(pairs.capacity, 0);
    EXPECT_EQ(pairs.count, 0);
}

}  // namespace
