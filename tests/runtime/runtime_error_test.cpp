/*
 * Checks how the runtime stores an error and what it tells an attached debugger. The state lives
 * in the global runtime_error_state, which the fixture zeroes around each test, and debugger
 * output is read back from stderr, where it starts with "TX". The fixture begins with the debugger
 * forced on, so a test that wants silence turns it off itself. The calls that end the program run
 * in a child process, whose stdout goes to a file that the parent reads afterwards.
 */
#include "runtime/runtime_error.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/debugger.h"
#include "tests/runtime/end_capture.h"

namespace {

class RuntimeErrorTest : public ::testing::Test {
protected:
    void SetUp() override {
        runtime_error_state = {0, 0, 0, 0};
        debugger_force_attached(1);
    }
    void TearDown() override {
        debugger_force_attached(-1);
        runtime_error_state = {0, 0, 0, 0};
    }
    // Everything written to stderr while the action runs is returned. GoogleTest allows one stderr
    // capture at a time, so the action must not call this helper itself.
    template <typename F>
    std::string debugger_text(F&& action) {
        testing::internal::CaptureStderr();
        action();
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(RuntimeErrorTest, SetErrorAnnouncesTheCodeInHex) {
    struct Case {
        int32_t code;
        const char* line;
    };
    // The code is printed as unsigned hex without padding: 20 gives 14 and -1 gives ffffffff. Zero
    // is stored but prints nothing.
    const Case cases[] = {
        {20, "TXerror: 14\n"}, {9, "TXerror: 9\n"}, {-1, "TXerror: ffffffff\n"},
        {255, "TXerror: ff\n"}, {0, ""},
    };
    for (const Case& c : cases) {
        std::string out = debugger_text([&] { EXPECT_EQ(runtime_set_error(c.code), c.code); });
        EXPECT_EQ(out, c.line) << c.code;
        EXPECT_EQ(runtime_error_state.error_code, c.code);
    }
}

TEST_F(RuntimeErrorTest, ErrorLineFollowsCurrentLineOnEveryCall) {
    debugger_force_attached(0);
    runtime_set_line(2, 40);
    runtime_set_error(3);
    EXPECT_EQ(runtime_error_state.error_line, 40);
    EXPECT_EQ(runtime_error_state.current_line, 40);
    EXPECT_EQ(runtime_error_state.position_number, 2);

    runtime_set_line(1, 7);
    runtime_clear_error();  // keeps the line of the last error
    EXPECT_EQ(runtime_error_state.error_code, 0);
    EXPECT_EQ(runtime_error_state.error_line, 40);

    runtime_set_error(0);  // clearing through set_error copies the line too
    EXPECT_EQ(runtime_error_state.error_line, 7);
}

TEST_F(RuntimeErrorTest, ErrorTextNamesKnownCodes) {
    struct Case {
        int32_t code;
        const char* text;
    };
    // Codes are padded to four digits with the sign outside them, and longer codes are not cut. 8
    // and 21 lie just past known codes.
    const Case cases[] = {
        {0, "0000 success"},        {3, "0003 no such file"},   {7, "0007 out of memory"},
        {9, "0009 out of bounds"},  {20, "0020 out of data"},   {8, "0008 unknown error"},
        {21, "0021 unknown error"}, {-1, "-0001 unknown error"}, {12345, "12345 unknown error"},
    };
    debugger_force_attached(0);
    for (const Case& c : cases) {
        // Written straight into the state, so the text is tested without runtime_set_error.
        runtime_error_state.error_code = c.code;
        RtString text = runtime_error_text();
        EXPECT_STREQ(text.text, c.text);
        EXPECT_EQ(text.length, static_cast<int32_t>(strlen(c.text)));
    }
}

TEST_F(RuntimeErrorTest, DebugPrintSendsTxLinesOnlyWhileAttached) {
    EXPECT_EQ(debugger_text([] { debug_print(RtString("hello\n")); }), "TXhello\n");
    EXPECT_EQ(debugger_text([] { debug_print_text("plain"); }), "TXplain");
    debugger_force_attached(0);
    std::string out = debugger_text([] {
        debug_print(RtString("hello\n"));
        runtime_set_error(9);
        runtime_assert(5);
    });
    EXPECT_EQ(out, "");
    EXPECT_EQ(runtime_error_state.error_code, 9);  // stored all the same
}

TEST_F(RuntimeErrorTest, AssertOnNonZeroDoesNothing) {
    EXPECT_EQ(debugger_text([] { runtime_assert(5); }), "");
    EXPECT_EQ(runtime_error_state.error_code, 0);
}

using RuntimeErrorDeathTest = RuntimeErrorTest;

TEST_F(RuntimeErrorDeathTest, FailedAssertionEndsTheProgramAsAFailure) {
    const std::string out = end_capture_path("assert");
    // The pattern is anchored at both ends, so extra stderr output fails. Code 21 shows as hex 15.
    EXPECT_EXIT(
        {
            end_capture_stdout(out);
            runtime_assert(0);
            fputs("returned\n", stdout);
        },
        testing::ExitedWithCode(1), "^TXAssertion: Value = 0\nTXerror: 15\n$");
    EXPECT_EQ(end_capture_read(out), "exit\n");
}

TEST_F(RuntimeErrorDeathTest, FatalErrorRecordsTheCodeBeforeTheEnd) {
    const std::string out = end_capture_path("fatal");
    EXPECT_EXIT(
        {
            end_capture_stdout(out);
            runtime_fatal(20);
        },
        testing::ExitedWithCode(1), "^TXerror: 14\n$");
    EXPECT_EQ(end_capture_read(out), "exit\n");
}

}  // namespace
