/*
 * Checks how the program ends: registered steps run in order, "exit" is printed, then the process
 * exits with status 0 or 1. Each ending runs in a child process, so the steps registered and the
 * failure mark set there do not reach the parent or the next test. The steps write lines to
 * standard output, and the parent compares the captured file with the expected order once the
 * child is gone.
 */
#include "runtime/program_end.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/debugger.h"
#include "runtime/runtime_error.h"
#include "tests/runtime/end_capture.h"

namespace {

void step_first() { fputs("first\n", stdout); }
void step_second() { fputs("second\n", stdout); }
void step_reenters() {
    program_end();  // the end is under way: returns at once
    fputs("reentered\n", stdout);
}
void step_fails() {
    runtime_fatal(9);  // a fatal error inside a step marks the end a failure and returns
    fputs("after fatal\n", stdout);
}
void at_exit_handler() { fputs("at exit\n", stdout); }

TEST(ProgramEndDeathTest, RunsStepsOnceInOrderThenPrintsExit) {
    const std::string out = end_capture_path("order");
    EXPECT_EXIT(
        {
            end_capture_stdout(out);
            program_end_register(step_first);
            program_end_register(step_second);
            program_end();
            fputs("returned\n", stdout);
        },
        testing::ExitedWithCode(0), "");
    // The missing "returned" line shows that the outermost program_end does not come back.
    EXPECT_EQ(end_capture_read(out), "first\nsecond\nexit\n");
}

TEST(ProgramEndDeathTest, ExitHandlersStillRun) {
    const std::string out = end_capture_path("atexit");
    EXPECT_EXIT(
        {
            end_capture_stdout(out);
            atexit(at_exit_handler);
            program_end();
        },
        testing::ExitedWithCode(0), "");
    // The handler's line comes after "exit", so the process leaves through the normal exit path,
    // which also flushes the buffered output file.
    EXPECT_EQ(end_capture_read(out), "exit\nat exit\n");
}

TEST(ProgramEndDeathTest, EndRequestedDuringTheEndReturnsToItsCaller) {
    const std::string out = end_capture_path("reenter");
    EXPECT_EXIT(
        {
            end_capture_stdout(out);
            program_end_register(step_reenters);
            program_end_register(step_second);
            program_end();
        },
        testing::ExitedWithCode(0), "");
    // The nested call neither restarts the steps nor skips the remaining one.
    EXPECT_EQ(end_capture_read(out), "reentered\nsecond\nexit\n");
}

TEST(ProgramEndDeathTest, FailureEndsWithStatusOne) {
    const std::string out = end_capture_path("failure");
    EXPECT_EXIT(
        {
            end_capture_stdout(out);
            program_end_set_failure();
            program_end();
        },
        testing::ExitedWithCode(1), "");
    EXPECT_EQ(end_capture_read(out), "exit\n");

    // The same file can be used again because the read above removed it.
    EXPECT_EXIT(
        {
            end_capture_stdout(out);
            debugger_force_attached(0);
            program_end_register(step_fails);
            program_end_register(step_first);
            program_end();
        },
        testing::ExitedWithCode(1), "");
    // The step after the failing one still runs; the fatal error changes the status and does not
    // cut the end short.
    EXPECT_EQ(end_capture_read(out), "after fatal\nfirst\nexit\n");
}

}  // namespace
