/*
 * Checks calling routines by name: finding them in a table, looping on them, calling them once and
 * sending pause events. The fixture installs a table whose routines each add a letter to a shared
 * string, so a test reads the order of calls from that string. A routine leaves or switches the
 * loop by calling routine_loop itself, which sets the next name and returns to the loop already
 * running. The table, the pause flags and the call counters are global and are set afresh before
 * each test.
 */
#include "runtime/routines.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/debugger.h"
#include "runtime/runtime_error.h"
#include "tests/runtime/end_capture.h"

namespace {

std::string calls;  // what the routines of the test table did, in order
int a_calls = 0;
int b_calls = 0;

void routine_a() {
    calls += 'a';
    // The third call asks for B, so a loop started on A runs it three times before the switch.
    if (++a_calls == 3) routine_loop(RtString("B"));
}
void routine_b() {
    calls += 'b';
    // An empty name asks the running loop to stop after this call.
    if (++b_calls == 2) routine_loop(RtString(""));
}
void routine_to_missing() {
    calls += 'm';
    routine_loop(RtString("C"));
}
void routine_pause() { calls += 'P'; }
void routine_resume() { calls += 'R'; }
void routine_quit() { calls += 'Q'; }
void routine_ends() {
    calls += 'E';
    runtime_end_statement();
}

// The search goes from the top and stops at the entry of null pointers, so that entry must stay
// last.
const CallByNameEntry kTable[] = {
    {routine_a, "A"},
    {routine_b, "B"},
    {routine_to_missing, "M"},
    {routine_pause, "QRX_ON_PAUSE"},
    {routine_resume, "QRX_ON_RESUME"},
    {routine_quit, "QRX_ON_QUIT"},
    {routine_ends, "END"},
    {routine_b, "A"},  // a later duplicate never wins
    {nullptr, nullptr},
};

class RoutinesTest : public ::testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        a_calls = b_calls = 0;
        routine_table_set(kTable);
        pause_on_deactivate = 1;
        engine_paused = 0;
        debugger_force_attached(1);
    }
    void TearDown() override {
        routine_table_set(nullptr);
        debugger_force_attached(-1);
        pause_on_deactivate = 1;
        engine_paused = 0;
    }
};

TEST_F(RoutinesTest, FindMatchesWholeNameCaseSensitively) {
    EXPECT_EQ(routine_find(RtString("A")), &routine_a);
    EXPECT_EQ(routine_find(RtString("QRX_ON_QUIT")), &routine_quit);
    // The misses cover a different case, a prefix of a name, a name with a character too many and
    // the empty name.
    for (const char* miss : {"a", "QRX_ON", "QRX_ON_QUITX", "qrx_on_quit", ""}) {
        EXPECT_EQ(routine_find(RtString(miss)), nullptr) << miss;
    }
    routine_table_set(nullptr);
    EXPECT_EQ(routine_find(RtString("A")), nullptr);
}

TEST_F(RoutinesTest, LoopRunsAndSwitchesRoutines) {
    routine_loop(RtString("A"));
    EXPECT_EQ(calls, "aaabb");
    EXPECT_EQ(routine_loop_current.length, 0);

    calls.clear();
    routine_loop(RtString("X"));  // not in the table: returns at once
    EXPECT_EQ(calls, "");
    EXPECT_EQ(routine_loop_current.length, 0);

    routine_loop(RtString("M"));  // switches to a missing routine: the loop ends
    EXPECT_EQ(calls, "m");
    EXPECT_EQ(routine_loop_current.length, 0);

    calls.clear();
    // The routines compare their counters for equality; left at 3 and 2, the counters would pass
    // by those values and the loop would never end.
    a_calls = b_calls = 0;
    routine_loop(RtString("A"));  // a following loop runs normally
    EXPECT_EQ(calls, "aaabb");
    routine_loop(RtString(""));
    EXPECT_EQ(calls, "aaabb");
}

TEST_F(RoutinesTest, CallOnceAndItsFailureLine) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(routine_call_once(RtString("QRX_ON_QUIT")), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(calls, "Q");

    // Three calls miss and return 0, but a line is expected for the pause routine alone; the quit
    // and message names fail silently.
    routine_table_set(nullptr);  // the game's table: nothing is ever found
    testing::internal::CaptureStderr();
    EXPECT_EQ(routine_call_once(RtString("QRX_ON_PAUSE")), 0);
    EXPECT_EQ(routine_call_once(RtString("QRX_ON_QUIT")), 0);
    EXPECT_EQ(routine_call_once(RtString("QRX_WIN32_MSG")), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "TXCALLBYNAME \"QRX_ON_PAUSE\" *** failed ***\n");

    // With the debugger state forced to 0 the result is still 0, but nothing is printed.
    debugger_force_attached(0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(routine_call_once(RtString("QRX_ON_RESUME")), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(RoutinesTest, PauseSwitchSendsEachEventOnce) {
    runtime_set_paused(1);
    runtime_set_paused(1);
    EXPECT_EQ(engine_paused, 1);
    runtime_set_paused(0);
    runtime_set_paused(0);
    EXPECT_EQ(engine_paused, 0);
    // Repeating the current state calls nothing, so four requests give one P and one R.
    EXPECT_EQ(calls, "PR");

    calls.clear();
    runtime_set_pause_on_deactivate(0);
    EXPECT_EQ(calls, "");  // not paused: nothing to resume
    // With the switch off, a request to pause is ignored and no routine runs.
    runtime_set_paused(1);
    EXPECT_EQ(engine_paused, 0);
    EXPECT_EQ(calls, "");

    // Values other than 0 are stored as 1.
    runtime_set_pause_on_deactivate(5);
    EXPECT_EQ(pause_on_deactivate, 1);
    runtime_set_paused(1);
    runtime_set_pause_on_deactivate(0);  // resumes at once
    EXPECT_EQ(engine_paused, 0);
    EXPECT_EQ(calls, "PR");
}

TEST_F(RoutinesTest, EndStatementEndsTheLoopAndTheProgram) {
    const std::string out = end_capture_path("end_statement");
    // An error code left from earlier must not turn a regular end into a failure: the expected
    // status is 0.
    runtime_error_state.error_code = 9;
    EXPECT_EXIT(
        {
            end_capture_stdout(out);
            routine_loop(RtString("END"));
            fputs("returned\n", stdout);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(end_capture_read(out), "exit\n");
}

}  // namespace
