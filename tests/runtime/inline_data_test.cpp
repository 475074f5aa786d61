/*
 * Checks the reading of inline data items as integers, texts and floats, and what happens when
 * there is nothing to read. A block has to be selected with data_restore first; the reads take no
 * block argument and move through that block one item at a time, whichever type is asked for. The
 * current block is shared global state, so the fixture clears it around each test. Reads that fail
 * end the process, so they run in a child whose standard output is captured in a file.
 */
#include "runtime/inline_data.h"

#include <gtest/gtest.h>

#include "platform/debugger.h"
#include "runtime/runtime_error.h"
#include "tests/runtime/end_capture.h"

namespace {

// An item with a text pointer is a text; a null pointer makes it the number in the first field.
const DataItem kMixed[] = {{3.7, nullptr}, {0.0, "12abc"}, {-2.5, nullptr}};

class InlineDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        data_current_block = nullptr;
        debugger_force_attached(1);
    }
    // The tests' blocks are local variables, so the pointer must not outlive them.
    void TearDown() override {
        data_current_block = nullptr;
        debugger_force_attached(-1);
    }
};

TEST_F(InlineDataTest, ReadsConvertEachItemKind) {
    // The read index starts at 2 so that the check below proves data_restore sets it back to 0.
    DataBlock block = {kMixed, 3, 2};
    EXPECT_EQ(data_restore(&block), &block);
    EXPECT_EQ(block.read_index, 0);
    int32_t n = 99;
    data_read_int(&n);
    EXPECT_EQ(n, 3);
    data_read_int(&n);
    EXPECT_EQ(n, 12);
    data_read_int(&n);
    // Conversion cuts towards zero; rounding down would give -3.
    EXPECT_EQ(n, -2);

    data_restore(&block);
    RtString s;
    const char* expected[] = {"3.7", "12abc", "-2.5"};
    for (const char* e : expected) {
        data_read_string(&s);
        EXPECT_STREQ(s.text, e);
    }

    data_restore(&block);
    double d = 0;
    data_read_float(&d);
    EXPECT_EQ(d, 3.7);
    data_read_float(&d);
    EXPECT_EQ(d, 12.0);
    data_read_float(&d);
    EXPECT_EQ(d, -2.5);
}

TEST_F(InlineDataTest, NumberTextsAndOddValues) {
    // One item for each read below, in the same order, so adding or removing a read shifts the
    // items that the later ones get.
    const DataItem items[] = {{5.0, nullptr},          {5.0, nullptr},      {0.0, "  -42x"},
                              {0.0, "abc"},            {1e300, nullptr},    {0.0, "99999999999"},
                              {0.0, "  .5e1"},         {0.0, nullptr}};
    DataBlock block = {items, 8, 0};
    data_restore(&block);
    RtString s;
    data_read_string(&s);
    EXPECT_STREQ(s.text, "5");
    double d = 0;
    data_read_float(&d);
    EXPECT_EQ(d, 5.0);
    int32_t n = 1;
    data_read_int(&n);
    EXPECT_EQ(n, -42);
    data_read_int(&n);
    EXPECT_EQ(n, 0);  // a text without a number reads 0
    data_read_int(&n);
    EXPECT_EQ(n, INT32_MIN);  // out of range: the x86 conversion result
    data_read_int(&n);
    // A text beyond the range stops at the nearest limit, unlike the number 1e300 just before it.
    EXPECT_EQ(n, INT32_MAX);
    data_read_float(&d);
    EXPECT_EQ(d, 5.0);
    data_read_string(&s);
    EXPECT_STREQ(s.text, "0");
}

TEST_F(InlineDataTest, RestoreMovesToAnotherBlock) {
    const DataItem first[] = {{1, nullptr}, {2, nullptr}};
    const DataItem second[] = {{7, nullptr}};
    DataBlock a = {first, 2, 0}, b = {second, 1, 0};
    int32_t n = 0;
    data_restore(&a);
    data_read_int(&n);
    data_restore(&b);
    data_read_int(&n);
    EXPECT_EQ(n, 7);
    // The second item of the first block was still unread, so continuing from the old position
    // would give 2.
    data_restore(&a);  // starts again at the first item
    data_read_int(&n);
    EXPECT_EQ(n, 1);
}

TEST_F(InlineDataTest, ReadingPastTheDataEndsTheProgram) {
    const std::string out = end_capture_path("data");
    const DataItem one[] = {{1, nullptr}};
    struct Case {
        const char* name;
        DataBlock block;
        int reads_before;
        bool restore;
    };
    const Case cases[] = {
        {"past the end", {one, 1, 0}, 1, true},
        {"empty block", {one, 0, 0}, 0, true},
        {"before restore", {one, 1, 0}, 0, false},
    };
    for (const Case& c : cases) {
        // The pattern for standard error is anchored at both ends, so the error line must be the
        // whole output there. The block is copied because the case is const and reading moves its
        // index.
        EXPECT_EXIT(
            {
                end_capture_stdout(out);
                DataBlock block = c.block;
                if (c.restore) data_restore(&block);
                int32_t n = 0;
                for (int r = 0; r < c.reads_before; ++r) data_read_int(&n);
                n = 55;
                data_read_int(&n);
                printf("unchanged %d\n", n);
            },
            testing::ExitedWithCode(1), "^TXerror: 14\n$")
            << c.name;
        // A lone "exit" shows that the failing read never returned to print the "unchanged" line.
        EXPECT_EQ(end_capture_read(out), "exit\n") << c.name;
    }
}

}  // namespace
