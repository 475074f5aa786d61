// The language's file channels on disk files and archive blocks: transfers, lines, positions,
// the errors that end the program and those that only report.
#include "system/file_channels.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/program_end.h"
#include "runtime/runtime_error.h"
#include "system/file_channel.h"
#include "system/memory_file_name.h"
#include "tests/support/file_reads.h"
#include "tests/support/finder_test_fixture.h"

namespace {

void report_code_at_end() { std::fprintf(stderr, "[code %d]", runtime_error_state.error_code); }

// The statement must end the program as a failure with the given error code.
#define EXPECT_ENDS_WITH_CODE(statement, code)                                                  \
    EXPECT_EXIT(                                                                                \
        {                                                                                       \
            program_end_register(report_code_at_end);                                           \
            statement;                                                                          \
        },                                                                                      \
        ::testing::ExitedWithCode(1), "\\[code " #code "\\]")

class FileChannels : public FinderTestFixture {
protected:
    RtString path(const std::string& name) { return RtString((dir / name).c_str()); }

    int32_t open_read(int32_t n, const std::string& name) { return channel_open(n, path(name), 1); }
    int32_t open_write(int32_t n, const std::string& name) { return channel_open(n, path(name), 0); }

    // An archive entry open on channel n as a memory channel.
    void open_entry(int32_t n, const std::string& text) {
        make_carrier({entry("entry.dat", text)});
        ASSERT_EQ(open_read(n, "entry.dat"), 1);
        ASSERT_NE(channel_table[n].memory_base, nullptr);
    }
};

TEST_F(FileChannels, BinaryNumbersRoundTripLittleEndian) {
    ASSERT_EQ(open_write(1, "numbers.bin"), 1);
    channel_write_u16(1, 65535);
    channel_write_u8(1, 200);
    channel_write_f32(1, 0.1);
    channel_write_f64(1, -2.5);
    channel_write_s32(1, -5);
    channel_write_u32(1, 0x01020304);
    channel_write_s16(1, 0x12345678);  // the low 16 bits
    channel_write_s8(1, -1);
    channel_close(1);
    const std::string bytes = dir.read("numbers.bin");
    ASSERT_EQ(bytes.size(), 2u + 1 + 4 + 8 + 4 + 4 + 2 + 1);
    EXPECT_EQ(bytes.substr(19, 4), std::string("\x04\x03\x02\x01", 4));
    EXPECT_EQ(bytes.substr(23, 2), std::string("\x78\x56", 2));

    ASSERT_EQ(open_read(1, "numbers.bin"), 1);
    int32_t i = 0;
    double d = 0;
    EXPECT_EQ(channel_read_u16(1, &i), 65535);
    EXPECT_EQ(i, 65535);
    channel_seek(1, 0, 0);
    EXPECT_EQ(channel_read_s16(1, &i), -1);
    EXPECT_EQ(channel_read_s8(1, &i), -56);
    channel_seek(1, -1, 1);
    EXPECT_EQ(channel_read_u8(1, &i), 200);
    channel_read_f32(1, &d);
    EXPECT_EQ(d, static_cast<double>(0.1f));
    EXPECT_NEAR(d, 0.100000001490116, 1e-15);
    channel_read_f64(1, &d);
    EXPECT_EQ(d, -2.5);
    channel_read_s32(1, &i);
    EXPECT_EQ(i, -5);
    channel_read_u32(1, &i);
    EXPECT_EQ(i, 0x01020304);
    EXPECT_EQ(channel_read_u16(1, &i), 0x5678);
    EXPECT_EQ(channel_read_u8(1, &i), 255);
    EXPECT_EQ(channel_position(1), 26);
    EXPECT_EQ(channel_eof(1), 1);
    EXPECT_EQ(runtime_error_state.error_code, 0);
}

TEST_F(FileChannels, LinesEndAtLineFeedsWithTheirCarriageReturnRemoved) {
    const std::string long_cr = std::string(63, 'x') + "\r\n";  // CR is byte 64, LF byte 65
    const std::string last64(64, 'z');                           // no line feed
    dir.write("lines.txt", "abc\r\nde\n\n" + long_cr + std::string(1030, 'L') + "\n" + last64);
    for (bool memory : {false, true}) {
        if (memory) {
            open_entry(2, dir.read("lines.txt"));
        } else {
            ASSERT_EQ(open_read(2, "lines.txt"), 1);
        }
        RtString line;
        const char* expected[] = {"abc", "de", ""};
        for (const char* e : expected) {
            channel_read_line(2, &line);
            EXPECT_STREQ(line.text, e);
        }
        channel_read_line(2, &line);
        EXPECT_EQ(std::string(line.text), std::string(63, 'x'));
        channel_read_line(2, &line);  // a line delivers at most 1024 bytes; the rest comes next
        EXPECT_EQ(line.length, 1024);
        channel_read_line(2, &line);
        EXPECT_EQ(std::string(line.text), std::string(6, 'L'));
        EXPECT_EQ(channel_eof(2), 0);
        channel_read_line(2, &line);
        EXPECT_EQ(std::string(line.text), last64);
        EXPECT_EQ(channel_position(2), channel_table[2].size);
        EXPECT_EQ(channel_eof(2), 1);
        EXPECT_ENDS_WITH_CODE(channel_read_line(2, &line), 3);
        channel_close(2);
    }
}

TEST_F(FileChannels, NumbersFromLines) {
    dir.write("values.txt", "  42 apples\r\n-3.25e2\nnone\n");
    ASSERT_EQ(open_read(0, "values.txt"), 1);
    int32_t i = 7;
    double d = 0;
    channel_read_int(0, &i);
    EXPECT_EQ(i, 42);
    channel_read_float(0, &d);
    EXPECT_EQ(d, -325.0);
    channel_read_int(0, &i);
    EXPECT_EQ(i, 0);
}

TEST_F(FileChannels, MemoryReadsClipAtTheEndWhereFileReadsFail) {
    open_entry(0, "abcdef");
    channel_seek(0, 4, 0);
    int32_t v = -1;
    channel_read_u32(0, &v);  // two bytes left: low bytes, zeros above, no error
    EXPECT_EQ(v, 'e' | 'f' << 8);
    EXPECT_EQ(channel_position(0), 6);
    EXPECT_EQ(channel_read_u8(0, &v), 0);  // at the end: 0 without failing
    RtString text;
    channel_seek(0, 3, 0);
    channel_read_text(0, &text, 5);
    EXPECT_EQ(text.length, 5);
    EXPECT_EQ(std::string(text.text, 5), std::string("def\0\0", 5));
    channel_seek(0, 2, 1);  // past the end: the next read fails
    EXPECT_ENDS_WITH_CODE(channel_read_u8(0, &v), 3);
    channel_seek(0, -1, 0);  // before the start
    EXPECT_ENDS_WITH_CODE(channel_read_u8(0, &v), 3);

    dir.write("six.bin", "abcdef");
    ASSERT_EQ(open_read(1, "six.bin"), 1);
    channel_seek(1, 4, 0);
    EXPECT_ENDS_WITH_CODE(channel_read_u32(1, &v), 3);
    channel_seek(1, -2, 0);
    EXPECT_ENDS_WITH_CODE(channel_read_u8(1, &v), 3);
    channel_seek(1, -2, -1);
    channel_read_text(1, &text, 2);
    EXPECT_STREQ(text.text, "ef");
    EXPECT_ENDS_WITH_CODE(channel_read_text(1, &text, 1), 3);
}

TEST_F(FileChannels, AMemoryChannelOutlivesTheFindersNextLookup) {
    make_carrier({entry("first.txt", "first entry"), entry("second.txt", "second entry")});
    ASSERT_EQ(open_read(0, "first.txt"), 1);
    ASSERT_EQ(open_read(1, "second.txt"), 1);  // the finder has moved on from the first block
    RtString text;
    channel_read_text(0, &text, 11);
    EXPECT_STREQ(text.text, "first entry");
    channel_read_text(1, &text, 12);
    EXPECT_STREQ(text.text, "second entry");
    EXPECT_EQ(channel_free(), 2);
}

TEST_F(FileChannels, OpenResults) {
    // a name that is neither on disk nor in the archive
    EXPECT_EQ(open_read(0, "missing.txt"), 0);
    EXPECT_EQ(runtime_error_state.error_code, 3);
    // found without regard to case
    dir.write("Found.TXT", "x");
    EXPECT_EQ(open_read(0, "found.txt"), 1);
    EXPECT_EQ(runtime_error_state.error_code, 0);
    // a file being read is no file to write
    EXPECT_EQ(channel_open(2, path("Found.TXT"), -1), 0);
    EXPECT_EQ(runtime_error_state.error_code, 3);
    channel_close(0);
    // found, but the platform refuses: open for writing elsewhere
    ASSERT_EQ(channel_open(2, path("Found.TXT"), -1), 1);
    EXPECT_EQ(open_read(1, "Found.TXT"), 0);
    EXPECT_EQ(runtime_error_state.error_code, 0);
    channel_close(2);
    // writers refuse memory names; a channel number above 7 reports without ending
    EXPECT_EQ(channel_open(3, RtString("mem://       6.    1000"), 0), 0);
    EXPECT_EQ(runtime_error_state.error_code, 3);
    EXPECT_FALSE(file_channel_is_open(channel_table[3]));
    EXPECT_EQ(channel_open(3, RtString("mem://       6.    1000"), -1), 0);
    EXPECT_EQ(runtime_error_state.error_code, 3);
    // a memory name that no finder holds is no file
    EXPECT_EQ(channel_open(3, RtString("mem://       6.    1000"), 1), 0);
    EXPECT_EQ(runtime_error_state.error_code, 3);
    EXPECT_EQ(channel_open(8, path("Found.TXT"), 1), 0);
    EXPECT_EQ(runtime_error_state.error_code, 7);
    EXPECT_EQ(channel_open(-1, path("Found.TXT"), 1), 0);
    EXPECT_EQ(runtime_error_state.error_code, 7);
    // no folder to write into; a name longer than the platform allows
    EXPECT_EQ(open_write(0, "no/such/folder.txt"), 0);
    EXPECT_EQ(runtime_error_state.error_code, 3);
    EXPECT_EQ(channel_open(0, RtString(std::string(2000, 'n').c_str()), 0), 0);
    EXPECT_EQ(runtime_error_state.error_code, 3);
    EXPECT_EQ(channel_open(0, RtString(std::string(2000, 'n').c_str()), 1), 0);
    EXPECT_EQ(runtime_error_state.error_code, 3);
}

TEST_F(FileChannels, WritesMoveNeitherSizeNorPosition) {
    ASSERT_EQ(open_write(3, "ten.bin"), 1);
    channel_write_text(3, RtString("0123456789"));
    EXPECT_EQ(channel_position(3), 0);
    EXPECT_EQ(channel_eof(3), 1);
    channel_seek(3, 0, 1);  // back to the start of the file
    channel_write_text(3, RtString("ab"));
    channel_write_line(3, RtString(""));
    // reopening the channel for reading closes the written file first
    ASSERT_EQ(open_read(3, "ten.bin"), 1);
    RtString line;
    channel_read_line(3, &line);
    EXPECT_STREQ(line.text, "ab");
    EXPECT_EQ(channel_position(3), 4);
    EXPECT_EQ(channel_table[3].size, 10);
}

TEST_F(FileChannels, WriteReplacesAndAppendExtends) {
    dir.write("log.txt", "old contents");
    std::filesystem::create_directory(dir / "folder.txt");
    ASSERT_EQ(open_write(0, "log.txt"), 1);
    channel_write_line(0, RtString("one"));
    ASSERT_EQ(open_write(1, "folder.txt"), 1);  // an empty folder of that name goes first
    channel_close(1);
    ASSERT_EQ(channel_open(0, path("log.txt"), -1), 1);
    EXPECT_EQ(channel_eof(0), 1);
    channel_write_line(0, RtString("two"));
    channel_close(0);
    EXPECT_EQ(dir.read("log.txt"), "one\r\ntwo\r\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "folder.txt"));
}

TEST_F(FileChannels, FailedTransfersEndTheProgram) {
    RtString none;
    channel_write_text(5, none);  // nothing to write succeeds even on a closed channel
    channel_read_text(9, &none, 0);  // nothing to read touches no channel
    EXPECT_EQ(none.length, 0);
    int32_t v;
    EXPECT_ENDS_WITH_CODE(channel_write_line(5, none), 3);
    EXPECT_ENDS_WITH_CODE(channel_write_u8(5, 1), 3);
    EXPECT_ENDS_WITH_CODE(channel_read_u8(5, &v), 3);
    EXPECT_ENDS_WITH_CODE(channel_read_line(5, &none), 3);
    open_entry(4, "block");
    EXPECT_ENDS_WITH_CODE(channel_write_text(4, RtString("x")), 3);  // memory channels are read-only
    // numbers outside 0..7, end of file included
    EXPECT_ENDS_WITH_CODE(channel_close(8), 7);
    EXPECT_ENDS_WITH_CODE(channel_eof(-1), 7);
    EXPECT_ENDS_WITH_CODE(channel_seek(8, 0, 0), 7);
    EXPECT_ENDS_WITH_CODE(channel_position(100), 7);
    EXPECT_ENDS_WITH_CODE(channel_read_text(9, &none, 1), 7);
    EXPECT_ENDS_WITH_CODE(channel_write_f64(8, 1.0), 7);
}

TEST_F(FileChannels, CloseAllClosesEveryChannelThenRunsTheGameHook) {
    static int hook_calls;
    static int open_when_hooked;
    hook_calls = 0;
    open_when_hooked = -1;
    channel_set_shutdown_hook([] {
        ++hook_calls;
        open_when_hooked = 0;
        for (int32_t n = 0; n < CHANNEL_COUNT; ++n) open_when_hooked += file_channel_is_open(channel_table[n]);
    });
    for (int32_t n = 0; n < CHANNEL_COUNT; ++n) ASSERT_EQ(open_write(n, "c" + std::to_string(n)), 1);
    EXPECT_EQ(channel_free(), -1);
    channel_close_all();
    channel_set_shutdown_hook(nullptr);
    EXPECT_EQ(hook_calls, 1);
    EXPECT_EQ(open_when_hooked, 0);
    EXPECT_EQ(channel_free(), 0);
    EXPECT_EQ(channel_close(0), 0);
}

TEST_F(FileChannels, LoaderChannelsReadWithoutErrors) {
    dir.write("loader.txt", "first\r\nsecond line\n");
    FileChannel c;
    EXPECT_FALSE(file_channel_open(&c, ""));
    EXPECT_FALSE(file_channel_open(&c, (dir / "nothing").c_str()));
    ASSERT_TRUE(file_channel_open(&c, (dir / "LOADER.txt").c_str()));
    char buffer[5];
    ASSERT_TRUE(file_channel_read_line(&c, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "firs");  // at most size - 1 bytes; the rest comes next
    ASSERT_TRUE(file_channel_read_line(&c, buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "t");
    char line[64];
    ASSERT_TRUE(file_channel_read_line(&c, line, sizeof line));
    EXPECT_STREQ(line, "second line");
    EXPECT_FALSE(file_channel_read_line(&c, line, sizeof line));
    c.position = 0;
    platform_file_seek(c.handle, 0, PLATFORM_SEEK_START);
    uint32_t word = 0;
    ASSERT_TRUE(file_channel_read_u32(&c, &word));
    EXPECT_EQ(word, 0x73726966u);  // "firs"
    char rest[64] = {};
    EXPECT_FALSE(file_channel_read(&c, rest, 100));  // a file read needs every byte
    file_channel_close(&c);
    file_channel_close(&c);
    EXPECT_EQ(runtime_error_state.error_code, 0);
}

// A loader's line read: the bool is true for every line, an empty one too, and false both at the
// end of the data and at a read that fails; the result tells those two apart. The same bytes
// unreadable with an error fail the read, and cut off without one end the data there.
TEST_F(FileChannels, LoaderLineReadTellsTheEndFromAFailedRead) {
    static_assert(!std::is_constructible<bool, FileLineResult>::value,
                  "a line result must not pass for the bool of the line read");
    using R = FileLineResult;
    const std::string text = "a\n\n" + std::string(20, 'b');
    const std::string b15(15, 'b');
    const struct Case {
        const char* what;
        bool memory;
        int64_t unreadable_from;  // to the end of the file; -1 for none
        int error;
        std::vector<std::pair<R, std::string>> reads;
    } cases[] = {
        {"file", false, -1, 0,
         {{R::line, "a"}, {R::line, ""}, {R::line, b15}, {R::line, "bbbbb"}, {R::end, ""}}},
        {"memory", true, -1, 0,
         {{R::line, "a"}, {R::line, ""}, {R::line, b15}, {R::line, "bbbbb"}, {R::end, ""}}},
        // The third line's read looks 2 bytes past it for its line end, into the stretch.
        {"file, a read fails in the third line", false, 19, EIO,
         {{R::line, "a"}, {R::line, ""}, {R::failed, {}}}},
        {"file, cut off in the fourth line", false, 19, 0,
         {{R::line, "a"}, {R::line, ""}, {R::line, b15}, {R::line, "b"}, {R::end, ""}}},
    };
    for (const Case& c : cases) {
        for (bool as_bool : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (as_bool ? " (bool)" : " (result)"));
            if (c.memory) {
                open_entry(4, text);
            } else {
                dir.write("lines.txt", text);
                ASSERT_EQ(open_read(4, "lines.txt"), 1);
            }
            std::unique_ptr<UnreadableBytes> unreadable;
            if (c.unreadable_from >= 0) {
                unreadable = std::make_unique<UnreadableBytes>(c.unreadable_from,
                                                               int64_t(text.size()), c.error);
            }
            for (const auto& expected : c.reads) {
                char buffer[16] = "left over";
                if (as_bool) {
                    EXPECT_EQ(file_channel_read_line(&channel_table[4], buffer, sizeof buffer),
                              expected.first == R::line);
                } else {
                    EXPECT_EQ(file_channel_read_line_result(&channel_table[4], buffer,
                                                            sizeof buffer),
                              expected.first);
                }
                // What a failed read leaves in the buffer is no line.
                if (expected.first != R::failed) {
                    EXPECT_EQ(std::string(buffer), expected.second);
                }
            }
            if (unreadable) {
                EXPECT_GT(unreadable->hits(), 0);
            }
            unreadable.reset();
            channel_close(4);
        }
    }
    FileChannel closed;
    char buffer[16];
    EXPECT_FALSE(file_channel_read_line(&closed, buffer, sizeof buffer));
    EXPECT_EQ(file_channel_read_line_result(&closed, buffer, sizeof buffer), R::failed);
    EXPECT_EQ(runtime_error_state.error_code, 0);
}

}  // namespace

// Lines at the edge of an 8-byte loader buffer: a line of up to 7 bytes comes whole with its
// line end taken, whichever way the line end falls around the buffer's last byte; a longer one
// is cut after 7 bytes. The language's channel keeps its own rule: 1024 bytes without a line feed
// are a line, and the line end after them comes as an empty one.
TEST_F(FileChannels, LoaderLinesAtTheBufferEdge) {
    const struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> lines;
    } cases[] = {
        {"CR in the last byte, LF after", "abcdef\r\nz\n", {"abcdef", "z"}},
        {"exact fit, LF after", "abcdefg\nz\n", {"abcdefg", "z"}},
        {"exact fit, CR LF after", "abcdefg\r\nz", {"abcdefg", "z"}},
        {"exact fit, then an empty line", "abcdefg\n\nz\n", {"abcdefg", "", "z"}},
        {"exact fit at the end of the data", "abcdefg", {"abcdefg"}},
        {"exact fit, a lone CR at the end", "abcdefg\r", {"abcdefg", "\r"}},
        {"exact fit, a CR that ends nothing", "abcdefg\rz\n", {"abcdefg", "\rz"}},
        {"a CR that ends nothing in the last byte", "abcdef\rz\n", {"abcdef\r", "z"}},
        {"one byte too long, LF", "abcdefgh\n", {"abcdefg", "h"}},
        {"one byte too long, CR LF", "abcdefgh\r\n", {"abcdefg", "h"}},
        {"short lines", "ab\r\n\ncd", {"ab", "", "cd"}},
    };
    for (const Case& c : cases) {
        for (bool memory : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (memory ? " (memory)" : " (file)"));
            FileChannel* channel = &channel_table[4];
            if (memory) {
                open_entry(4, c.file);
            } else {
                dir.write("edge.txt", c.file);
                ASSERT_EQ(open_read(4, "edge.txt"), 1);
            }
            char buffer[8];
            for (const std::string& expected : c.lines) {
                ASSERT_TRUE(file_channel_read_line(channel, buffer, sizeof buffer));
                EXPECT_EQ(std::string(buffer), expected);
            }
            EXPECT_EQ(channel->position, int64_t(c.file.size()));
            EXPECT_EQ(file_channel_read_line_result(channel, buffer, sizeof buffer),
                      FileLineResult::end);
            channel_close(4);
        }
    }
    const std::string full(1024, 'w');
    dir.write("wide.txt", full + "\r\nx\n");
    ASSERT_EQ(open_read(4, "wide.txt"), 1);
    RtString line;
    const std::string expected[] = {full, "", "x"};
    for (const std::string& e : expected) {
        channel_read_line(4, &line);
        EXPECT_EQ(std::string(line.text, size_t(line.length)), e);
    }
    channel_close(4);
    EXPECT_EQ(runtime_error_state.error_code, 0);
}
