// The window procedure's messages and the engine globals' accessors, without a window.
#include <gtest/gtest.h>

#include <memory>

#include <fstream>
#include <sstream>
#include <string>

#include "globals/engine_globals.h"
#include "frame/screen_size.h"
#include "frame/window_proc.h"
#include "platform/process.h"
#include "system/error_log.h"
#include "tests/support/environment.h"
#include "tests/support/scratch_folder.h"

namespace {

// Feeds messages straight to window_proc with window handle 0 and checks its return value,
// engine_paused and the handlers it calls. Each handler appends one letter to events, P for pause
// and R for resume, so the string shows both the number and the order of calls. The fixture clears
// that string and resets the flags before each test. The EngineGlobals tests run without the
// fixture and check the globals and their accessors directly.
std::string events;
void on_pause() { events += "P"; }
void on_resume() { events += "R"; }

// The table is passed without a count; the null pair marks its end.
const CallByNameEntry kTable[] = {
    {on_pause, "QRX_ON_PAUSE"},
    {on_resume, "QRX_ON_RESUME"},
    {nullptr, nullptr},
};

class WindowProcTest : public ::testing::Test {
protected:
    void SetUp() override {
        events.clear();
        routine_table_set(kTable);
        pause_on_deactivate = 1;
        engine_paused = 0;
        debug_mode = 0;
    }
    void TearDown() override {
        routine_table_set(nullptr);
        engine_paused = 0;
        debug_mode = 0;
    }
};

// WA_CLICKACTIVE (2) is sent as 0x10002, so comparing the whole wParam would match no state.
intptr_t activate(uint32_t state) {
    // The high word (minimised flag) must not count.
    return window_proc(0, WM_ACTIVATE, uintptr_t(state) | 0x10000u, 0);
}

}  // namespace

TEST_F(WindowProcTest, DeactivationPausesAndActivationResumesWithOneEventEach) {
    EXPECT_EQ(activate(WA_INACTIVE), 0);
    EXPECT_EQ(engine_paused, 1);
    EXPECT_EQ(activate(WA_INACTIVE), 0);  // no second pause event
    EXPECT_EQ(activate(WA_CLICKACTIVE), 0);
    EXPECT_EQ(engine_paused, 0);
    // A second round shows that resuming makes the next deactivation pause again.
    activate(WA_INACTIVE);
    activate(WA_ACTIVE);
    EXPECT_EQ(events, "PRPR");
    activate(3);  // larger states do nothing
    EXPECT_EQ(events, "PRPR");
}

TEST_F(WindowProcTest, DebugModeAndTheProgramsSwitchKeepTheEngineRunning) {
    debug_mode = 1;
    activate(WA_INACTIVE);
    EXPECT_EQ(engine_paused, 0);
    // Cleared so that pause_on_deactivate alone must prevent the second pause.
    debug_mode = 0;
    pause_on_deactivate = 0;
    activate(WA_INACTIVE);
    EXPECT_EQ(engine_paused, 0);
    EXPECT_EQ(events, "");
}

TEST_F(WindowProcTest, SwallowedMessages) {
    // Nonzero tells Windows the background needs no further erasing.
    EXPECT_EQ(window_proc(0, WM_ERASEBKGND, 0, 0), 1);
    EXPECT_EQ(window_proc(0, WM_SYSKEYUP, VK_MENU, 0), 0);
    // Windows uses the low four bits of this wParam itself, so 0xF145 must still count as
    // SC_SCREENSAVE (0xF140).
    EXPECT_EQ(window_proc(0, WM_SYSCOMMAND, SC_SCREENSAVE | 0x5, 0), 0);
    EXPECT_EQ(window_proc(0, WM_SYSCOMMAND, SC_MONITORPOWER, 2), 0);
}

TEST(EngineGlobals, DefaultsBeforeStartUp) {
    EXPECT_EQ(window_caption_get().length, 0);
    EXPECT_EQ(escape_ends_program, 1);
    EXPECT_EQ(engine_renderer, nullptr);
    EXPECT_EQ(app_window_handle(), main_window);
    EXPECT_EQ(&engine_input, &input_instance);
}

TEST(EngineGlobals, ScreenSizeGetStoresOnlyThroughGivenPointers) {
    screen_width = 640;
    screen_height = 480;
    // Starting at -1 makes a missing store visible.
    int32_t w = -1, h = -1;
    screen_size_get(&w, nullptr);
    EXPECT_EQ(w, 640);
    screen_size_get(nullptr, &h);
    EXPECT_EQ(h, 480);
    screen_size_get(nullptr, nullptr);
}

TEST(EngineGlobals, NotifiedScreenSizeIsLoggedAndStored) {
    ScratchFolder scratch;
    auto tmpdir = std::make_unique<qx_test::TmpdirAt>(std::filesystem::current_path().string());
    // The whole log is compared below, so earlier entries must go first.
    error_log_delete();
    qrx_notify_screen_size(800, 600);
    std::ifstream in(error_log_path(), std::ios::binary);
    std::stringstream log;
    log << in.rdbuf();
    tmpdir.reset();
    EXPECT_EQ(log.str(), "qrx_notify_screen_size 800x600\n");
    EXPECT_EQ(desktop_width, 800);
    EXPECT_EQ(screen_width, 800);
    EXPECT_EQ(desktop_height, 600);
    EXPECT_EQ(screen_height, 600);
}
