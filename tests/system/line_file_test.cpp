#include "system/line_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/runtime_error.h"
#include "tests/support/file_reads.h"
#include "tests/support/packed_archive_fixture.h"
#include "tests/support/scratch_folder.h"

namespace {

class LineFileTest : public ::testing::Test {
protected:
    void TearDown() override { line_file_flush(); }  // written back while still in the folder
    ScratchFolder folder_;
};

std::string read_line(const char* name, int32_t n) {
    RtString out;
    line_file_read(name, n, &out);
    return std::string(out.text, size_t(out.length));
}

TEST_F(LineFileTest, ReadsLinesAndAnswersForEmptyAndBadLines) {
    ScratchFolder::write("f.txt", "first\r\n\r\nabc \t\nabc\t \n\t\r\nlast");
    EXPECT_EQ(read_line("f.txt", 0), "first");
    EXPECT_EQ(runtime_error_state.error_code, 0);
    EXPECT_EQ(read_line("f.txt", 1), "NO_DATA");
    EXPECT_EQ(runtime_error_state.error_code, 0);
    EXPECT_EQ(read_line("f.txt", 2), "abc ");
    EXPECT_EQ(read_line("f.txt", 3), "abc\t ");
    EXPECT_EQ(read_line("f.txt", 4), "NO_DATA");
    EXPECT_EQ(read_line("f.txt", 5), "last");
    EXPECT_EQ(read_line("f.txt", 6), "NO_DATA");
    EXPECT_EQ(read_line("f.txt", 255), "NO_DATA");
    for (int32_t bad : {256, 300, -1}) {
        EXPECT_EQ(read_line("f.txt", bad), "NO_DATA");
        EXPECT_EQ(runtime_error_state.error_code, ERR_OUT_OF_MEMORY);
    }
}

TEST_F(LineFileTest, BadLineNumberLoadsNothing) {
    line_file_write("a.txt", 0, "x");
    RtString out;
    line_file_read("b.txt", 300, &out);  // would write a.txt back if it switched files
    EXPECT_FALSE(ScratchFolder::exists("a.txt"));
    line_file_write("b.txt", 256, "y");
    EXPECT_EQ(runtime_error_state.error_code, ERR_OUT_OF_MEMORY);
    EXPECT_FALSE(ScratchFolder::exists("a.txt"));
}

TEST_F(LineFileTest, OverlongNameFailsAndIsNeverCut) {
    const std::string name(1500, 'n');
    EXPECT_EQ(read_line(name.c_str(), 0), "NO_FILE");
    EXPECT_EQ(runtime_error_state.error_code, ERR_NO_SUCH_FILE);
    line_file_write(name.c_str(), 0, "x");
    line_file_flush();
    EXPECT_EQ(folder_.listing(), "");
}

TEST_F(LineFileTest, MissingFileThenNoDataThenCreatedByWriteBack) {
    EXPECT_EQ(read_line("new.txt", 0), "NO_FILE");
    EXPECT_EQ(runtime_error_state.error_code, ERR_NO_SUCH_FILE);
    EXPECT_EQ(read_line("new.txt", 0), "NO_DATA");
    EXPECT_EQ(runtime_error_state.error_code, 0);

    line_file_write("new.txt", 3, "text");
    EXPECT_EQ(read_line("new.txt", 3), "text");  // from the buffer, before any write-back
    EXPECT_FALSE(ScratchFolder::exists("new.txt"));
    EXPECT_EQ(read_line("other.txt", 0), "NO_FILE");
    EXPECT_EQ(ScratchFolder::read("new.txt"), "\r\n\r\n\r\ntext\r\n");
    EXPECT_EQ(folder_.listing(), "new.txt|");
}

TEST_F(LineFileTest, WriteBackRewritesUpToTheHighestLine) {
    ScratchFolder::write("w.txt", "a\nb\nc\n");
    line_file_write("w.txt", 1, "B");
    line_file_flush();
    EXPECT_EQ(ScratchFolder::read("w.txt"), "a\r\nB\r\nc\r\n");
    // A write that is cut to the line size.
    line_file_write("w.txt", 0, std::string(2000, 'z').c_str());
    line_file_flush();
    EXPECT_EQ(ScratchFolder::read("w.txt"), std::string(1023, 'z') + "\r\nB\r\nc\r\n");
}

TEST_F(LineFileTest, FullLengthLinesReadBackAsTheyWereWritten) {
    const std::string full(1023, 'f');
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> lines;
    } cases[] = {
        {"ended by CR LF", full + "\r\nb\r\n", {full, "b", "NO_DATA"}},
        {"ended by LF", full + "\nb\n", {full, "b", "NO_DATA"}},
        {"then an empty line", full + "\r\n\r\nc\r\n", {full, "NO_DATA", "c"}},
        {"one byte longer", full + "g\r\nb\r\n", {full, "g", "b"}},
        {"a carriage return that is not a line end", full + "\rb\r\n", {full, "\rb", "NO_DATA"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder::write("full.txt", c.file);
        for (size_t n = 0; n < c.lines.size(); ++n) EXPECT_EQ(read_line("full.txt", int32_t(n)), c.lines[n]) << n;
        line_file_flush();
    }
    // Written back and loaded again, every line stays where it was.
    line_file_write("round.txt", 0, full.c_str());
    line_file_write("round.txt", 1, "after");
    line_file_write("round.txt", 2, full.c_str());
    line_file_flush();
    EXPECT_EQ(read_line("round.txt", 0), full);
    EXPECT_EQ(read_line("round.txt", 1), "after");
    EXPECT_EQ(read_line("round.txt", 2), full);
    EXPECT_EQ(read_line("round.txt", 3), "NO_DATA");
}

// A file of CR LF lines that fit the buffer comes back byte for byte when it is written back,
// also with lines whose text or carriage return reaches the buffer's last byte.
TEST_F(LineFileTest, AWrittenBackFileOfFittingLinesIsUnchanged) {
    const std::string text = std::string(1022, 'a') + "\r\n" + std::string(1023, 'b') + "\r\n" +
                             "\r\n" + std::string(1021, 'c') + "\r\n" + "last\r\n";
    ScratchFolder::write("same.txt", text);
    EXPECT_EQ(read_line("same.txt", 0), std::string(1022, 'a'));
    EXPECT_EQ(read_line("same.txt", 4), "last");
    line_file_write("same.txt", 4, "last");  // rewritten with the text it had
    line_file_flush();
    EXPECT_EQ(ScratchFolder::read("same.txt"), text);
}

TEST_F(LineFileTest, NamesDifferingInCaseSwitchTheBuffer) {
    ScratchFolder::write("data.txt", "one\n");
    line_file_write("data.txt", 0, "two");
    // Another spelling is another buffer: the first is written back, then the same file found
    // without regard to case is loaded again.
    EXPECT_EQ(read_line("DATA.TXT", 0), "two");
    line_file_write("DATA.TXT", 1, "three");
    line_file_flush();
    EXPECT_EQ(folder_.listing(), "data.txt|");
    EXPECT_EQ(ScratchFolder::read("data.txt"), "two\r\nthree\r\n");
}

TEST_F(LineFileTest, TypedCommands) {
    line_file_write_number("n.txt", 0.0, 2.50);
    line_file_write_number("n.txt", 1.9, 3.0);  // line number truncated toward zero
    line_file_write_string("n.txt", 2, " -42xyz");
    line_file_write_number("n.txt", 3, -0.125);
    line_file_flush();
    EXPECT_EQ(ScratchFolder::read("n.txt"), "2.5\r\n3\r\n -42xyz\r\n-0.125\r\n");

    int32_t i = 7;
    double d = 7;
    line_file_read_int("n.txt", 2.7, &i);
    EXPECT_EQ(i, -42);
    line_file_read_float("n.txt", 0, &d);
    EXPECT_DOUBLE_EQ(d, 2.5);
    line_file_read_int("n.txt", 9, &i);  // "NO_DATA"
    EXPECT_EQ(i, 0);
    line_file_read_int("n.txt", 1e12, &i);  // far outside the lines
    EXPECT_EQ(i, 0);
    EXPECT_EQ(runtime_error_state.error_code, ERR_OUT_OF_MEMORY);
    RtString s;
    line_file_read_string("n.txt", 3, &s);
    EXPECT_STREQ(s.text, "-0.125");
}

TEST_F(LineFileTest, OversizedFilesLoadTheirFirst256LinesInPieces) {
    std::string text = std::string(1500, 'a') + "\n";  // lines 0 and 1
    for (int i = 2; i < 300; ++i) text += "line" + std::to_string(i) + "\r\n";
    ScratchFolder::write("big.txt", text);
    EXPECT_EQ(read_line("big.txt", 0), std::string(1023, 'a'));
    EXPECT_EQ(read_line("big.txt", 1), std::string(477, 'a'));
    EXPECT_EQ(read_line("big.txt", 255), "line255");
    // A write-back keeps exactly what was loaded.
    line_file_write("big.txt", 2, "changed");
    line_file_flush();
    const std::string back = ScratchFolder::read("big.txt");
    EXPECT_EQ(back.substr(back.size() - 9), "line255\r\n");
    EXPECT_EQ(back.find("line256"), std::string::npos);

    // One endless line without a line end.
    ScratchFolder::write("endless.txt", std::string(300000, 'q'));
    EXPECT_EQ(read_line("endless.txt", 255), std::string(1023, 'q'));
}

// A read that fails during the load, at any read and once or from then on, leaves the lines read
// before it and the file as it was: the write-back of a change never replaces it. Reads that come
// short without an error still load every line.
TEST_F(LineFileTest, AReadThatFailsInTheLoadLeavesTheFile) {
    const std::string text = "zero\r\n" + std::string(150, 'o') + "\r\n\r\nthree\nfour\r\n" +
                             std::string(70, 'f') + "\r\n";
    const std::string rewritten = "zero\r\n" + std::string(150, 'o') + "\r\nchanged\r\nthree\r\n" +
                                  "four\r\n" + std::string(70, 'f') + "\r\n";
    expect_failed_reads_keep_the_file(
        "r.txt", text, rewritten, [] { read_line("r.txt", 0); },
        [] {
            line_file_write("r.txt", 2, "changed");
            EXPECT_EQ(read_line("r.txt", 2), "changed");
            line_file_flush();
        },
        6);  // the line reader reads 64 bytes at a time
}

TEST_F(LineFileTest, FileFromArchiveIsNeverWrittenBack) {
    PackedArchiveFixture archive("host.bin", {{"levels.txt", "l0\r\nl1\r\n"}});
    EXPECT_EQ(read_line("levels.txt", 1), "l1");
    line_file_write("levels.txt", 0, "changed");
    EXPECT_EQ(read_line("levels.txt", 0), "changed");
    EXPECT_EQ(read_line("other.txt", 0), "NO_FILE");
    EXPECT_EQ(folder_.listing(), "host.bin|");
}

}  // namespace
