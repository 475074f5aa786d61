// Real starts of the engine under the display, each in a child process that ends the way the
// scenario says: the start-up log line by line, the window, the ends by Escape, Alt+F4, closing
// the window, a fatal error and a signal (each through one shutdown), pause and resume, typed
// characters and the message hook, a start-up that finds no display, and the environment the
// program and its children see.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "frame/engine_startup.h"
#include "frame/frame_loop.h"
#include "globals/engine_globals.h"
#include "frame/window_proc.h"
#include "gfx2d/gfx2d.h"
#include "gfx3d/gfx3d.h"
#include "input_audio/input_audio.h"
#include "net/session.h"
#include "platform/debugger.h"
#include "platform/file_io.h"
#include "platform/process.h"
#include "platform/threads.h"
#include "runtime/runtime_error.h"
#include "system/environment.h"
#include "system/program_launch.h"
#include "tests/support/byte_strings.h"
#include "tests/support/event_wait.h"
#include "tests/support/run_folder.h"

namespace {

enum class Scenario {
    Escape,
    AltF4,
    CloseWindow,
    EscapeSwitchedOff,
    Fatal,
    Pause,
    DebugMode,
    TypedChars,
    NoDisplay,
    Breakpoint,
    MainReturns,
    HiddenStart,
    Environment,
    Signal,
};

Scenario scenario = Scenario::Escape;
int hook_calls = 0;

using qx_test::say;

void on_quit() { say("quit\n"); }
void on_pause() { say("event pause\n"); }
void on_resume() { say("event resume\n"); }
void on_message() { ++hook_calls; }
int loop_calls = 0;
void on_loop() {
    say("loop\n");
    if (++loop_calls == 3) routine_loop(RtString(""));
}

const CallByNameEntry kTable[] = {
    {on_quit, "QRX_ON_QUIT"},
    {on_pause, "QRX_ON_PAUSE"},
    {on_resume, "QRX_ON_RESUME"},
    {nullptr, nullptr},
};
const CallByNameEntry kTableWithLoop[] = {
    {on_quit, "QRX_ON_QUIT"},
    {on_loop, "QRX_ON_LOOP"},
    {nullptr, nullptr},
};
// The signal scenario: which signal comes, and when in the idle frame loop.
enum class SignalMoment { BetweenFrames, InTheWait, FromAnotherThread };
int signal_number = SIGTERM;
SignalMoment signal_moment = SignalMoment::BetweenFrames;
// Long enough for the window system to have nothing more to say about the new window.
constexpr int kFramesBeforeSignal = 40;
std::atomic<int> frames_shown{0};
std::atomic<int> frames_at_signal{-1};

// Held while a frame is counted and while a signal is sent, so that no frame is counted between
// the count taken with the signal and the signal itself, however late another thread's signal
// comes.
std::mutex counting;

void send_signal() {
    std::lock_guard<std::mutex> hold(counting);
    frames_at_signal = frames_shown.load();
    if (signal_moment == SignalMoment::FromAnotherThread) {
        kill(getpid(), signal_number);
    } else {
        raise(signal_number);
    }
}

// The limiter's sleep, into which the signal may come: the first one from that frame on (on a
// busy machine a frame may take its whole time and leave the limiter nothing to wait).
void sleep_with_signal(double until_ms) {
    if (signal_moment == SignalMoment::InTheWait && frames_shown >= kFramesBeforeSignal &&
        frames_at_signal < 0) {
        send_signal();
    }
    frame_clock_default().sleep_until_ms(until_ms);
}

// Another thread's signal, while the main thread runs its frames (mostly asleep in the limiter).
void* signal_from_thread(void*) {
    while (frames_shown < kFramesBeforeSignal) platform_sleep_ms(1);
    platform_sleep_ms(5);
    send_signal();
    return nullptr;
}

void on_quit_after_signal() {
    say("frames after the signal %d\n", frames_shown - frames_at_signal);
    on_quit();
}

const CallByNameEntry kTableAfterSignal[] = {
    {on_quit_after_signal, "QRX_ON_QUIT"},
    {nullptr, nullptr},
};

// The idle frame loop with a signal at the chosen moment: it ends the run. Without an end, the
// loop gives up some frames after the signal, or at the event limit when none came.
void run_until_signal() {
    frame_clock.sleep_until_ms = sleep_with_signal;
    uint64_t thread = 0;
    if (signal_moment == SignalMoment::FromAnotherThread &&
        !platform_thread_start(signal_from_thread, nullptr, false, &thread)) {
        std::_Exit(46);
    }
    const auto limit = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(qx_test::kEventLimitMs);
    while (frames_at_signal < 0 ? std::chrono::steady_clock::now() < limit
                                : frames_shown - frames_at_signal < 10) {
        if (signal_moment == SignalMoment::BetweenFrames && frames_shown == kFramesBeforeSignal) {
            send_signal();
        }
        frame_show();
        std::lock_guard<std::mutex> hold(counting);
        ++frames_shown;
    }
}

const CallByNameEntry kTableWithHook[] = {
    {on_quit, "QRX_ON_QUIT"},
    {on_message, "QRX_WIN32_MSG"},
    {nullptr, nullptr},
};

void test_settings() {
    screen_width = 640;
    screen_height = 480;
    screen_fullscreen = 0;
    frames_per_second = 60;
    multisample_setting = 0;
    direct_mouse_setting = 1;
    debug_mode = scenario == Scenario::DebugMode ? 1 : 0;
    string_assign_text(&app_name(), "Gridmaven");
}

void frames(int n) {
    for (int i = 0; i < n; ++i) frame_show();
}

std::string title() {
    char text[256];
    platform_window_get_title(main_window, text, sizeof text);
    return text;
}

void report_engine() {
    int w = 0, h = 0;
    platform_window_get_client_size(main_window, &w, &h);
    say("window exists=%d visible=%d size=%dx%d title=%s\n",
        platform_window_exists(main_window) ? 1 : 0,
        platform_window_is_visible(main_window) ? 1 : 0, w, h, title().c_str());
    bool linked = engine_renderer && engine_3d && engine_renderer->engine3d == engine_3d &&
                  engine_3d->renderer == engine_renderer;
    NetSession* s = session_instance;
    bool session_idle = s && s->next_player_id == 101 && s->listen_slot == -1 &&
                        s->connection_slot == -1 && s->stop_request == 1 && s->mutex;
    say("linked=%d session=%d input=%d sound=%d font=%d\n", linked ? 1 : 0, session_idle ? 1 : 0,
        input_instance && input_instance->window == main_window ? 1 : 0,
        sound_device_instance && sound_slot_table ? 1 : 0, current_font);
}

void press(uint32_t vk, bool alt = false) { platform_event_push_key(main_window, vk, true, alt); }

// The pause loop's sleep: the window gets its activation back while the engine waits.
int idle_sleeps = 0;
void idle_sleep_then_activate(int32_t) {
    if (++idle_sleeps == 2) platform_event_push_focus(main_window, true);
}

// A run that should never pause: the first sleep of the pause loop ends it at once.
void idle_sleep_fails(int32_t) {
    say("paused\n");
    std::_Exit(45);
}

void scenario_main() {
    if (scenario == Scenario::HiddenStart) idle_sleep_ms = idle_sleep_fails;
    frames(3);
    report_engine();
    switch (scenario) {
        case Scenario::Escape:
        case Scenario::NoDisplay:
            press(VK_ESCAPE);
            break;
        case Scenario::AltF4:
            press(VK_MENU, true);
            press(VK_F4, true);
            break;
        case Scenario::CloseWindow:
            platform_event_push_close(main_window);
            break;
        case Scenario::EscapeSwitchedOff:
            escape_ends_program_set(0);
            press(VK_ESCAPE);
            frames(10);
            say("still running after escape\n");
            press(VK_MENU, true);
            press(VK_F4, true);
            break;
        case Scenario::Fatal:
            runtime_fatal(ERR_OUT_OF_BOUNDS);
            break;
        case Scenario::Pause:
        case Scenario::DebugMode:
            idle_sleep_ms = idle_sleep_then_activate;
            platform_event_push_focus(main_window, false);
            frames(1);
            say("after deactivation paused=%d title=%s\n", engine_paused, title().c_str());
            // The next frame end waits in the pause loop until the activation comes back.
            frames(1);
            say("after activation paused=%d title=%s sleeps=%d\n", engine_paused,
                title().c_str(), idle_sleeps);
            press(VK_ESCAPE);
            break;
        case Scenario::Breakpoint:
            debugger_force_attached(1);
            idle_sleep_ms = idle_sleep_then_activate;
            platform_event_push_focus(main_window, false);
            frames(1);
            say("paused=%d\n", engine_paused);
            debugger_break(0x1f);
            say("after break paused=%d request=%d\n", engine_paused, reactivate_request);
            frames(1);
            say("after frame request=%d\n", reactivate_request);
            press(VK_ESCAPE);
            break;
        case Scenario::MainReturns:
            return;  // the program's main-loop routine takes over
        case Scenario::HiddenStart:
            // Long enough for the window system to report the focus the hidden window lost.
            frames(60);
            say("after 60 frames visible=%d paused=%d\n",
                platform_window_is_visible(main_window) ? 1 : 0, engine_paused);
            platform_event_push_close(main_window);  // keys go to a shown window only
            break;
        case Scenario::Environment: {
            say("program LP_NUM_THREADS=[%s]\n", env_get(RtString("LP_NUM_THREADS")).text);
            say("--- program\n%s--- end\n", env_get(RtString("")).text);
            // The child writes its environment to our standard output.
            say("--- child\n");
            RtString command("env");
            double code = -1.0;
            program_run(&command, 1.0, 1.0, &code);
            say("--- end\nchild status %g\n", code);
            press(VK_ESCAPE);
            break;
        }
        case Scenario::Signal:
            run_until_signal();
            break;
        case Scenario::TypedChars: {
            platform_event_push_text(main_window, "ab\xc3\xa9");
            press(VK_RETURN);
            frames(1);
            std::string popped;
            for (int32_t c; (c = char_queue_pop(input_instance)) != 0;) {
                popped += std::to_string(c) + " ";
            }
            say("typed %s\n", popped.c_str());
            say("hook called per message=%d\n", hook_calls >= 4 ? 1 : 0);
            press(VK_ESCAPE);
            break;
        }
    }
    frames(300);
    say("not ended\n");
    std::_Exit(42);
}

struct RunResult {
    std::string out;
    std::vector<std::string> log;
};

// The folder of one engine run.
class RunFolder : public qx_test::RunFolder {
public:
    explicit RunFolder(const char* name)
        : qx_test::RunFolder("QX_FRAME_RUN_FOLDER", "qx_frame_run_", name) {}
};

using qx_test::file_bytes;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// The child's side: everything it writes to standard output lands in the folder.
void run_engine(const std::string& folder, Scenario which) {
    scenario = which;
    platform_env_set("TMPDIR", folder.c_str());
    if (which == Scenario::NoDisplay) {
        platform_env_set("SDL_VIDEODRIVER", "qx_no_such_driver");
        platform_env_unset("DISPLAY");
    }
    fflush(stdout);
    if (!freopen((folder + "stdout.txt").c_str(), "w", stdout)) std::_Exit(43);
    if (which == Scenario::Environment) {
        say("--- before\n");
        for (const std::string& entry : platform_env_entries()) say("%s\n", entry.c_str());
        say("--- end\n");
    }
    // As a terminal starts a program: a signal the starter ignored, SDL leaves alone.
    if (which == Scenario::Signal) signal(signal_number, SIG_DFL);
    routine_table_set(which == Scenario::TypedChars    ? kTableWithHook
                      : which == Scenario::MainReturns ? kTableWithLoop
                      : which == Scenario::Signal      ? kTableAfterSignal
                                                       : kTable);
    app_set_game(GameRoutines{test_settings, scenario_main});
    app_main(nullptr, nullptr, "gridmaven --test", which == Scenario::HiddenStart ? 0 : 1);
    std::_Exit(44);  // app_main never returns
}

// The engine run with the rasteriser's thread count as the user set it (null: not at all).
void run_engine_with_thread_count(const std::string& folder, const char* count) {
    if (count) {
        platform_env_set("LP_NUM_THREADS", count);
    } else {
        platform_env_unset("LP_NUM_THREADS");
    }
    run_engine(folder, Scenario::Environment);
}

RunResult results_in(const std::string& folder) {
    return RunResult{file_bytes(folder + "stdout.txt"), lines_of(file_bytes(folder + "ErrorLog.txt"))};
}

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

size_t index_of(const std::vector<std::string>& lines, const std::string& line) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == line) return i;
    }
    return lines.size();
}

// The lines between "--- name" and the next "--- end", sorted.
std::vector<std::string> block_of(const std::string& out, const std::string& name) {
    std::vector<std::string> lines = lines_of(out), block;
    size_t at = index_of(lines, "--- " + name);
    for (++at; at < lines.size() && lines[at] != "--- end"; ++at) block.push_back(lines[at]);
    std::sort(block.begin(), block.end());
    return block;
}

// One shutdown: the quit routine once, the shutdown lines once, "exit" once and last.
void expect_one_clean_end(const RunResult& r) {
    EXPECT_EQ(count_of(r.out, "quit\n"), 1u) << r.out;
    EXPECT_EQ(count_of(r.out, "exit\n"), 1u) << r.out;
    ASSERT_GE(r.out.size(), 5u);
    EXPECT_EQ(r.out.substr(r.out.size() - 5), "exit\n") << r.out;
    EXPECT_LT(r.out.find("quit\n"), r.out.find("exit\n"));
    EXPECT_EQ(r.out.find("not ended"), std::string::npos);
    ASSERT_GE(r.log.size(), 2u);
    EXPECT_EQ(r.log[r.log.size() - 2], "Shut down QRX");
    EXPECT_EQ(r.log.back(), "qrx is shut down");
    size_t shutdowns = 0;
    for (const std::string& line : r.log) shutdowns += line == "Shut down QRX" ? 1 : 0;
    EXPECT_EQ(shutdowns, 1u);
}

// Runs the engine in a run folder of its own: the run exits with the status, writes what
// matches the pattern to standard error, and ends once, cleanly. What it printed and logged.
RunResult run_to_one_clean_end(const char* name,
                               const std::function<void(const std::string&)>& run, int status = 0,
                               const char* stderr_pattern = "") {
    RunFolder folder(name);
    EXPECT_EXIT(run(folder.path()), testing::ExitedWithCode(status), stderr_pattern);
    RunResult r = results_in(folder.path());
    expect_one_clean_end(r);
    return r;
}
RunResult run_to_one_clean_end(const char* name, Scenario which, int status = 0,
                               const char* stderr_pattern = "") {
    return run_to_one_clean_end(
        name, [which](const std::string& folder) { run_engine(folder, which); }, status,
        stderr_pattern);
}

}  // namespace

TEST(EngineRun, StartUpLogsEveryStepInOrderAndEscapeEnds) {
    RunResult r = run_to_one_clean_end("startup", Scenario::Escape);
    EXPECT_NE(r.out.find("window exists=1 visible=1 size=640x480 title=Gridmaven\n"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("linked=1 session=1 input=1 sound=1 font=0\n"), std::string::npos)
        << r.out;

    const std::vector<std::string> before_window = {"Start new log...", "timer", "rbow",
                                                    "rbow init"};
    ASSERT_GE(r.log.size(), before_window.size());
    EXPECT_EQ(std::vector<std::string>(r.log.begin(), r.log.begin() + 4), before_window);
    // The window creation's own lines come next, from its first to its last.
    size_t created = index_of(r.log, "OGRB init [OK]");
    ASSERT_LT(created, r.log.size());
    EXPECT_EQ(r.log[4], "WIN32 init video");
    std::string folder_of_program = platform_module_path();
    folder_of_program = folder_of_program.substr(0, folder_of_program.find_last_of('/'));
    const std::vector<std::string> after_window = {
        "Cptn", "Network", "Input", "Window mode", "Create DXin", "reptr", "getexe", "cd",
        "exepath=curdir= " + folder_of_program, "vumbreling...", "init gettimer", "clear screen",
        "flip", "mk2D", "finding font...", "Init Finalized", "Shut down QRX",
        "qrx is shut down"};
    EXPECT_EQ(std::vector<std::string>(r.log.begin() + long(created) + 1, r.log.end()),
              after_window);
}

TEST(EngineRun, NoDisplayEndsAfterTheWindowStepWithStatusOne) {
    RunResult r = run_to_one_clean_end("nodisplay", Scenario::NoDisplay, 1);
    // The main program never ran: no report of the window.
    EXPECT_EQ(r.out.find("window"), std::string::npos) << r.out;
    ASSERT_GE(r.log.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(r.log.begin(), r.log.begin() + 4),
              (std::vector<std::string>{"Start new log...", "timer", "rbow", "rbow init"}));
    EXPECT_EQ(index_of(r.log, "Cptn"), r.log.size());
    EXPECT_EQ(index_of(r.log, "OGRB init [OK]"), r.log.size());
}

struct EndCase {
    const char* name;
    Scenario scenario;
    int status;
    const char* marker;  // a line the run must print, or ""
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class EngineEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(EngineEnd, EndsThroughOneShutdown) {
    const EndCase& c = GetParam();
    RunResult r = run_to_one_clean_end(c.name, c.scenario, c.status);
    EXPECT_NE(r.out.find(c.marker), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EngineEnd,
    ::testing::Values(EndCase{"AltF4", Scenario::AltF4, 0, "window exists=1"},
                      EndCase{"CloseWindow", Scenario::CloseWindow, 0, "window exists=1"},
                      EndCase{"EscapeSwitchedOff", Scenario::EscapeSwitchedOff, 0,
                              "still running after escape\n"},
                      EndCase{"Fatal", Scenario::Fatal, 1, "window exists=1"}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST(EngineRun, StartedHiddenTheWindowIsMadeAndSwitchedAndTheGameRuns) {
    RunResult r = run_to_one_clean_end("hidden", Scenario::HiddenStart);
    EXPECT_NE(r.out.find("window exists=1 visible=0 size=640x480 title=Gridmaven\n"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("after 60 frames visible=0 paused=0\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("event pause"), std::string::npos) << r.out;
    EXPECT_LT(index_of(r.log, "Window mode"), index_of(r.log, "Init Finalized"));
}

TEST(EngineRun, DeactivationPausesWithCaptionAndEventsAndActivationResumes) {
    RunResult r = run_to_one_clean_end("pause", Scenario::Pause);
    const std::string expected =
        "event pause\n"
        "after deactivation paused=1 title=Gridmaven <pause>\n"
        "event resume\n"
        "after activation paused=0 title=Gridmaven sleeps=2\n";
    EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
    size_t begin = index_of(r.log, "pause loop in showscreen/hibernate");
    ASSERT_LT(begin, r.log.size());
    EXPECT_EQ(r.log[begin + 1], "pause loop ended");
}

TEST(EngineRun, DebugModeNeverPausesAndReportsTheEnd) {
    RunResult r = run_to_one_clean_end("debug", Scenario::DebugMode);
    EXPECT_NE(r.out.find("after deactivation paused=0 title=Gridmaven\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("after activation paused=0 title=Gridmaven sleeps=0\n"),
              std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("event pause"), std::string::npos);
    size_t report = index_of(r.log, "-End On Line");
    ASSERT_LT(report + 5, r.log.size());
    EXPECT_EQ(std::vector<std::string>(r.log.begin() + long(report), r.log.begin() + long(report) + 6),
              (std::vector<std::string>{"-End On Line", "0", "-1", "0", "0", "Shut down QRX"}));
}

TEST(EngineRun, PumpFeedsTypedCharactersAndCallsTheMessageHook) {
    RunResult r = run_to_one_clean_end("typed", Scenario::TypedChars);
    // 'a', 'b', e-acute as a signed byte, Enter as a line feed.
    EXPECT_NE(r.out.find("typed 97 98 -23 10 \n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("hook called per message=1\n"), std::string::npos) << r.out;
}

TEST(EngineRun, BreakpointResumesAndTheNextFrameBringsTheWindowBack) {
    RunResult r = run_to_one_clean_end("breakpoint", Scenario::Breakpoint, 0, "BP1f");
    EXPECT_NE(r.out.find("paused=1\nafter break paused=0 request=1\nactivate\nok\n"
                         "after frame request=0\n"),
              std::string::npos) << r.out;
}

TEST(EngineRun, AReturningMainProgramHandsOverToTheLoopRoutineThenEnds) {
    RunResult r = run_to_one_clean_end("mainreturns", Scenario::MainReturns);
    EXPECT_NE(r.out.find("loop\nloop\nloop\nquit\nexit\n"), std::string::npos) << r.out;
}

// Nothing the engine does to open its window shows in the environment: a variable the user did
// not set stays unset for the program and for the programs it starts, and one the user set
// reaches both unchanged.
class EngineEnvironment : public ::testing::TestWithParam<const char*> {};

TEST_P(EngineEnvironment, AfterTheFirstWindowIsTheOneTheUserGave) {
    const char* given = GetParam();
    RunResult r = run_to_one_clean_end(
        given ? "environment_set" : "environment_unset",
        [given](const std::string& folder) { run_engine_with_thread_count(folder, given); });
    EXPECT_NE(r.out.find(std::string("program LP_NUM_THREADS=[") + (given ? given : "") + "]\n"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("child status 0\n"), std::string::npos) << r.out;
    const std::vector<std::string> before = block_of(r.out, "before");
    ASSERT_FALSE(before.empty()) << r.out;
    EXPECT_EQ(block_of(r.out, "program"), before);
    EXPECT_EQ(block_of(r.out, "child"), before);
}

INSTANTIATE_TEST_SUITE_P(RasteriserThreads, EngineEnvironment,
                         ::testing::Values(static_cast<const char*>(nullptr), "3"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param ? "UserSetIt" : "UserSetNone");
                         });

// SIGINT and SIGTERM end the run through one shutdown, as closing the window does, within two
// frames of the signal: the first take of the window system's events after it ends the run, so a
// signal before a frame end or in the limiter's wait ends that frame, and one from another thread
// that just missed a take shows at most one frame more.
struct SignalCase {
    const char* name;
    int signal;
    SignalMoment moment;
    int frames_after_most;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class EngineSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(EngineSignal, EndsTheIdleFrameLoopWithinTwoFrames) {
    const SignalCase& c = GetParam();
    signal_number = c.signal;
    signal_moment = c.moment;
    RunResult r = run_to_one_clean_end(c.name, Scenario::Signal);
    int after = -1;
    const size_t at = r.out.find("frames after the signal ");
    ASSERT_NE(at, std::string::npos) << r.out;
    ASSERT_EQ(std::sscanf(r.out.c_str() + at, "frames after the signal %d", &after), 1) << r.out;
    EXPECT_GE(after, 0);
    EXPECT_LE(after, c.frames_after_most);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EngineSignal,
    ::testing::Values(
        SignalCase{"TermBetweenFrames", SIGTERM, SignalMoment::BetweenFrames, 0},
        SignalCase{"TermInTheWait", SIGTERM, SignalMoment::InTheWait, 0},
        SignalCase{"TermFromAnotherThread", SIGTERM, SignalMoment::FromAnotherThread, 1},
        SignalCase{"IntInTheWait", SIGINT, SignalMoment::InTheWait, 0},
        SignalCase{"IntFromAnotherThread", SIGINT, SignalMoment::FromAnotherThread, 1}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });
