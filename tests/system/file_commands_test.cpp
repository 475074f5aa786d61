#include "system/file_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/language_array.h"
#include "runtime/runtime_error.h"
#include "system/memory_file_name.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/scratch_folder.h"

namespace {

// GoogleTest builds a new fixture object for each test, so each has its own ScratchFolder.
class FileCommandsTest : public ::testing::Test {
protected:
    ScratchFolder folder_;
};

// "YYYY-MM-DD hh:mm:ss"
bool looks_like_time(const std::string& s) {
    // A 'd' stands for any digit and every other character for itself. Only the form is compared,
    // because the time itself depends on the run.
    const std::string shape = "dddd-dd-dd dd:dd:dd";
    if (s.size() != shape.size()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        if (shape[i] == 'd' ? !(s[i] >= '0' && s[i] <= '9') : s[i] != shape[i]) return false;
    }
    return true;
}

// A published memory block of the given bytes and its "mem://" name; released with the object.
struct MemoryFile {
    // The bytes are copied in before the block is published, and the name is made last, from the
    // published block. The name lies inside this object, so a pointer to it is good only as long
    // as the object lives.
    explicit MemoryFile(const std::string& bytes) {
        block = memory_block_create(int64_t(bytes.size()));
        std::memcpy(block->data, bytes.data(), bytes.size());
        memory_block_publish(block);
        memory_file_name_make(block, name, sizeof name);
    }
    ~MemoryFile() { memory_block_release(block); }
    MemoryBlock* block;
    char name[64];
};

TEST_F(FileCommandsTest, ExistsDeleteAndCreate) {
    ScratchFolder::write("file.txt", "x");
    std::filesystem::create_directories("full/inner");
    std::filesystem::create_directories("empty");
    EXPECT_EQ(file_exists("file.txt"), 1);
    EXPECT_EQ(file_exists("FILE.TXT"), 1);  // found without regard to case
    EXPECT_EQ(file_exists("full"), 0);
    EXPECT_EQ(file_exists("missing"), 0);
    EXPECT_EQ(folder_exists("full"), 1);
    EXPECT_EQ(folder_exists("full\\inner"), 1);
    EXPECT_EQ(folder_exists("Full/Inner/"), 1);
    EXPECT_EQ(folder_exists("file.txt"), 0);

    EXPECT_EQ(file_delete("full"), 0);  // still holds a folder
    EXPECT_EQ(folder_exists("full"), 1);
    EXPECT_EQ(file_delete("missing"), 0);
    // An empty folder is deleted like a file, and its name too is found without regard to case.
    EXPECT_EQ(file_delete("EMPTY"), 1);
    EXPECT_EQ(file_delete("File.Txt"), 1);
    // The listing ends each name with '|' and shows the top level only: "inner" is still there but
    // does not appear.
    EXPECT_EQ(folder_.listing(), "full|");

    EXPECT_EQ(folder_create("made"), 1);
    // Creating a folder that already exists counts as a failure, and further down a missing parent
    // is not made along the way.
    EXPECT_EQ(folder_create("made"), 0);
    EXPECT_EQ(folder_create("made\\sub"), 1);
    EXPECT_EQ(folder_create("no/such/parent"), 0);
    EXPECT_EQ(folder_exists("made/sub"), 1);
    // A name longer than the platform's buffers fails; it is never cut to another name.
    EXPECT_EQ(folder_create(std::string(1100, 'm').c_str()), 0);
    EXPECT_EQ(folder_.listing(), "full|made|");
}

TEST_F(FileCommandsTest, CurrentFolder) {
    std::filesystem::create_directories("a/b");
    const std::string start = current_folder_get().text;
    EXPECT_EQ(start, std::filesystem::current_path().string() + "/");

    RtString path("a/b");
    EXPECT_EQ(current_folder_set(&path), 1.0);
    EXPECT_STREQ(path.text, "a\\b");  // the caller's variable keeps the '\' form
    EXPECT_EQ(runtime_error_state.error_code, 0);
    EXPECT_EQ(std::string(current_folder_get().text), start + "a/b/");

    // A failed change records the error and leaves the current folder where it was.
    RtString missing("nowhere");
    EXPECT_EQ(current_folder_set(&missing), 0.0);
    EXPECT_EQ(runtime_error_state.error_code, ERR_NO_SUCH_FILE);
    EXPECT_EQ(std::string(current_folder_get().text), start + "a/b/");

    // Two levels up from a/b is the starting folder again, this time given with '\' as the
    // separator.
    RtString up("..\\..");
    EXPECT_EQ(current_folder_set(&up), 1.0);
    EXPECT_EQ(std::string(current_folder_get().text), start);

    RtString root("/");
    EXPECT_EQ(current_folder_set(&root), 1.0);
    EXPECT_STREQ(current_folder_get().text, "/");  // a root keeps its single '/'
    // The current folder belongs to the whole process, so the test goes back from the root to the
    // scratch folder before it ends.
    RtString back(start.c_str());
    EXPECT_EQ(current_folder_set(&back), 1.0);
}

// '?' takes exactly one character but not a dot, while '*' takes any run, an empty one included.
// "*.*" matches even a name without a dot, and '[' is an ordinary character. "*a" on "banana"
// needs a second try: the first 'a' is not the end of the name, so '*' has to stretch up to the
// last one.
TEST_F(FileCommandsTest, WildcardMatch) {
    struct Case {
        const char* pattern;
        const char* name;
        int32_t match;
    };
    const Case cases[] = {
        {"a?c", "abc", 1},          {"a?c", "a.c", 0},       {"*.TXT", "readme.txt", 1},
        {"*", "", 1},               {"*.*", "Makefile", 1},  {"a*b*c", "axxbyyc", 1},
        {"ab", "abc", 0},           {"abc", "ab", 0},        {"", "", 1},
        {"", "a", 0},               {"*.png", "y.PNG", 1},   {"*.png", "note.txt", 0},
        {"a**", "a", 1},            {"*a", "banana", 1},     {"*an*na", "banana", 1},
        {"*.?", "x.y", 1},          {"?", ".", 0},           {"[", "[", 1},
        {"\xc4*", "\xe4x", 0},  // only A-Z fold
    };
    // The bytes \xc4 and \xe4 differ by 0x20, just as 'A' and 'a' do, so folding by that bit alone
    // would wrongly match the last case.
    for (const Case& c : cases) {
        EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match)
            << "'" << c.pattern << "' on '" << c.name << "'";
    }
}

TEST_F(FileCommandsTest, FolderListSortsFoldersThenMatchingFiles) {
    std::filesystem::create_directories("B");
    std::filesystem::create_directories("a");
    ScratchFolder::write("Z.png", "");
    ScratchFolder::write("y.PNG", "");
    ScratchFolder::write("note.txt", "");
    RtArray out{};
    // The result packs two counts: matching files plus 65536 times the folders. Here that is 2 + 4
    // * 65536 = 262146, with "." and ".." among the folders.
    EXPECT_EQ(folder_list("*.png", &out), 262146.0);
    ASSERT_EQ(out.d0, 6);
    const RtString* names = static_cast<const RtString*>(out.data);
    // Folders come first whatever the pattern, and each group is sorted without regard to case.
    // Plain byte order would put "B" (66) before "a" (97).
    const char* expected[] = {".", "..", "a", "B", "y.PNG", "Z.png"};
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(names[i].text, expected[i]) << i;

    // The same array is passed again without a release between the calls; each call replaces its
    // contents, and one release at the end is enough.
    EXPECT_EQ(folder_list("*.*", &out), 3.0 + 65536.0 * 4);
    EXPECT_EQ(folder_list("nothing", &out), 65536.0 * 4);
    EXPECT_EQ(out.d0, 4);
    array_release_string(&out);
}

// Past the lists' first capacity the names go through growths; each keeps the capacity that
// assigning its text onto a fresh string gives.
TEST_F(FileCommandsTest, FolderListNamesHaveTheirCopysCapacity) {
    // The run of x's grows from 0 to 39 and then starts over, so the names vary from 2 bytes
    // ("f0") to 44. The number at the end keeps them distinct.
    for (int i = 0; i < 1300; ++i) {
        ScratchFolder::write("f" + std::string(size_t(i % 40), 'x') + std::to_string(i), "");
    }
    RtArray out{};
    EXPECT_EQ(folder_list("*.*", &out), 1300.0 + 65536.0 * 2);
    ASSERT_EQ(out.d0, 1302);
    const RtString* names = static_cast<const RtString*>(out.data);
    for (int i = 0; i < 1302; ++i) {
        // Made anew for each name, so its capacity comes from this one text and not from a longer
        // one before it.
        RtString copy;
        copy = names[i];
        EXPECT_EQ(names[i].capacity, copy.capacity) << names[i].text;
    }
    array_release_string(&out);
}

TEST_F(FileCommandsTest, SizeTimeAndCopyOfFiles) {
    ScratchFolder::write("src.bin", std::string(10000, '\x5a') + "end");
    EXPECT_EQ(file_size("SRC.BIN"), 10003);
    EXPECT_EQ(runtime_error_state.error_code, 0);
    // "." exists but is a folder, so it has no file size and gives the same error as a missing
    // name.
    for (const char* bad : {"", "missing", "."}) {
        EXPECT_EQ(file_size(bad), 0) << bad;
        EXPECT_EQ(runtime_error_state.error_code, ERR_NO_SUCH_FILE) << bad;
    }

    const std::string when = file_time("src.bin").text;
    EXPECT_TRUE(looks_like_time(when)) << when;
    EXPECT_EQ(runtime_error_state.error_code, 0);
    EXPECT_STREQ(file_time("missing").text, "");
    EXPECT_EQ(runtime_error_state.error_code, ERR_NO_SUCH_FILE);

    ScratchFolder::write("dst.bin", "old contents that are longer than nothing");
    file_copy("src.bin", "dst.bin");
    EXPECT_EQ(runtime_error_state.error_code, 0);
    EXPECT_EQ(ScratchFolder::read("dst.bin"), ScratchFolder::read("src.bin"));

    // A missing source leaves the destination alone.
    file_copy("missing", "dst.bin");
    EXPECT_EQ(runtime_error_state.error_code, ERR_NO_SUCH_FILE);
    // Still the size from the successful copy above: 10000 + 3 bytes.
    EXPECT_EQ(file_size("dst.bin"), 10003);

    // A destination that cannot be made.
    file_copy("src.bin", "no/such/folder/x.bin");
    EXPECT_EQ(runtime_error_state.error_code, ERR_NO_SUCH_FILE);
    // Copying a file onto itself cannot truncate it.
    file_copy("src.bin", "Src.bin");
    EXPECT_EQ(file_size("src.bin"), 10003);
    // No separate "Src.bin" appears, so the destination's name was matched to the existing file
    // without regard to case.
    EXPECT_EQ(folder_.listing(), "dst.bin|src.bin|");
}

TEST_F(FileCommandsTest, MemoryFileNames) {
    MemoryFile memory(std::string(300, '\x07'));
    EXPECT_EQ(file_size(memory.name), 300);
    EXPECT_EQ(runtime_error_state.error_code, 0);

    file_copy(memory.name, "copy.bin");
    EXPECT_EQ(runtime_error_state.error_code, 0);
    EXPECT_EQ(ScratchFolder::read("copy.bin"), std::string(300, '\x07'));

    // A memory block has a size but no time, so asking for one gives an empty text and the error.
    EXPECT_STREQ(file_time(memory.name).text, "");
    EXPECT_EQ(runtime_error_state.error_code, ERR_NO_SUCH_FILE);

    // Memory names can be read from but not copied to, and the listing shows that no disk file of
    // that name was made instead.
    file_copy("copy.bin", memory.name);
    EXPECT_EQ(runtime_error_state.error_code, ERR_NO_SUCH_FILE);
    EXPECT_EQ(folder_.listing(), "copy.bin|");

    // A "mem://" name of no live block is a file that does not exist.
    EXPECT_EQ(file_size("mem://     12c.  a1b2c0"), 0);
    EXPECT_EQ(runtime_error_state.error_code, ERR_NO_SUCH_FILE);
}

// A copy that fails part-way (a file-size limit, as a full disk) records error 3 and leaves the
// old destination byte for byte, from a disk file and from a memory block alike, with no other
// file left behind.
TEST_F(FileCommandsTest, ACopyThatFailsPartWayLeavesTheOldDestination) {
    ScratchFolder::write("big.bin", std::string(300000, 'b'));
    MemoryFile memory(std::string(300000, 'm'));
    ScratchFolder::write("dst.bin", "the old destination");
    // The cast is needed because a braced list in a range-for must have one element type, and the
    // name would otherwise decay to char* beside a const char*.
    for (const char* source : {"big.bin", static_cast<const char*>(memory.name)}) {
        SCOPED_TRACE(source);
        {
            // The limit lies well below the 300000 bytes of either source, so the copy starts and
            // then fails. The inner block lifts it before the checks.
            FileSizeLimit limit(100000);
            file_copy(source, "dst.bin");
        }
        EXPECT_EQ(runtime_error_state.error_code, ERR_NO_SUCH_FILE);
        EXPECT_EQ(ScratchFolder::read("dst.bin"), "the old destination");
        EXPECT_EQ(folder_.listing(), "big.bin|dst.bin|");
    }
    // The same copy succeeds without the limit, which shows that the limit caused the failures
    // above.
    file_copy("big.bin", "dst.bin");
    EXPECT_EQ(runtime_error_state.error_code, 0);
    EXPECT_EQ(ScratchFolder::read("dst.bin"), ScratchFolder::read("big.bin"));
}

TEST_F(FileCommandsTest, ForwardSlashesAndNameOrder) {
    RtString path("a\\b\\c.txt");
    // The result is the length of the text, 9 characters here, and not the number of slashes
    // replaced.
    EXPECT_EQ(path_to_forward_slashes(&path), 9);
    EXPECT_STREQ(path.text, "a/b/c.txt");
    RtString empty;
    EXPECT_EQ(path_to_forward_slashes(&empty), 0);

    EXPECT_LT(folder_name_compare("a", "B"), 0);
    EXPECT_GT(folder_name_compare("b", "A"), 0);
    EXPECT_EQ(folder_name_compare("ABC", "abc"), 0);
    // '_' is 95, between 'A' (65) and 'a' (97), so it sorts before letters only when they fold to
    // lower case.
    EXPECT_LT(folder_name_compare("_", "a"), 0);  // letters fold down, as the platform's does
    EXPECT_LT(folder_name_compare("ab", "abc"), 0);
}

}  // namespace
