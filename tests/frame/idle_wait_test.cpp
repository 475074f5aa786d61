// The idle waits without a window: their sleep budget, the pause loop's exit on a re-activation
// request, the return on a held key, and the key wait swallowing characters on both sides.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "globals/engine_globals.h"
#include "frame/window_proc.h"
#include "input_audio/input_audio.h"
#include "platform/process.h"
#include "system/error_log.h"
#include "tests/support/environment.h"
#include "tests/support/scratch_folder.h"

namespace {

std::vector<int32_t> sleeps;
int push_at_sleep = 0;  // the sleep after which a character is typed (0 = never)

void recording_sleep(int32_t ms) {
    sleeps.push_back(ms);
    if (push_at_sleep != 0 && int(sleeps.size()) == push_at_sleep) char_queue_push('x');
}

class IdleWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        sleeps.clear();
        push_at_sleep = 0;
        idle_sleep_ms = recording_sleep;
        input_construct(&input_);
        input_instance = &input_;
        engine_paused = 0;
        reactivate_request = 0;
    }
    void TearDown() override {
        input_instance = nullptr;
        input_shutdown(&input_);
        engine_paused = 0;
        reactivate_request = 0;
    }
    InputSystem input_;
};

}  // namespace

TEST_F(IdleWaitTest, WithoutInputReturnsAfterFifteenSleepsOfFiveMilliseconds) {
    frame_idle_wait();
    EXPECT_EQ(sleeps, std::vector<int32_t>(15, 5));
}

TEST_F(IdleWaitTest, AHeldKeyReturnsAtOnce) {
    input_.keyboard = 1;
    input_.key_state[30] = 0x80;
    frame_idle_wait();
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(IdleWaitTest, PauseLoopEndsOnAReactivationRequestAndLogsBothEnds) {
    ScratchFolder scratch;
    auto tmpdir = std::make_unique<qx_test::TmpdirAt>(std::filesystem::current_path().string());
    error_log_delete();
    engine_paused = 1;
    reactivate_request = 1;
    frame_idle_wait();
    std::ifstream in(error_log_path(), std::ios::binary);
    std::stringstream log;
    log << in.rdbuf();
    tmpdir.reset();
    EXPECT_EQ(log.str(), "pause loop in showscreen/hibernate\npause loop ended\n");
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(engine_paused, 1);  // only the window's activation resumes
}

TEST_F(IdleWaitTest, KeyWaitIgnoresEarlierCharactersAndSwallowsTheOneThatEndsIt) {
    char_queue_push('a');
    char_queue_push('b');
    push_at_sleep = 3;
    wait_for_key_press();
    // A typed character is no key-state change: the idle step in progress runs to its end.
    EXPECT_EQ(sleeps.size(), 15u);
    EXPECT_EQ(char_queue_pop(&input_), 0);
}
