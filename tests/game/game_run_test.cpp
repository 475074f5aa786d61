// Real runs of the game under the display, each in a child process started afresh: the main
// program from start-up to the play screen and its end on Escape, a play session driven by
// synthetic mouse events and read back from the screen, the self-solving screen, and a missing
// puzzle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "frame/engine_startup.h"
#include "frame/frame_loop.h"
#include "globals/engine_globals.h"
#include "game/auto_solve_screen.h"
#include "game/decorations.h"
#include "game/game_main.h"
#include "game/game_state.h"
#include "game/play_screen.h"
#include "game/puzzle_editor.h"
#include "game/project_settings.h"
#include "gfx2d/gfx2d.h"
#include "gfx2d/gfx2d_images.h"
#include "input_audio/input_audio.h"
#include "platform/mouse.h"
#include "platform/process.h"
#include "platform/window.h"
#include "runtime/runtime_error.h"
#include "system/archive_finder.h"
#include "system/archive_writer.h"
#include "tests/game/game_test_support.h"
#include "tests/support/display.h"
#include "tests/support/event_wait.h"
#include "tests/support/xtest_pointer.h"
#include "tests/support/run_folder.h"

namespace {

enum class Scenario {
    GameMain,
    Packed,
    Play,
    AutoSolve,
    AutoSolveLargest,
    Editor,
    MissingPuzzle,
    NoDisplay
};

Scenario scenario = Scenario::GameMain;
std::string run_folder;

using qx_test::say;

// The play test's puzzle: 6 x 4 cells of 100 pixels, three tiers and two cells of none.
const PuzzlePicture kPlayPuzzle = {{"111222", "110022", "333222", "333322"}, 3, {10, 24, 19}};

void escape() { platform_event_push_key(main_window, VK_ESCAPE, true, false); }

void report_sprites() {
    const int32_t numbers[] = {STRIP_CONFETTI, STRIP_BLOCKS, STRIP_EDITOR, STRIP_FONT,
                               STRIP_BUTTONS,  SPRITE_PHOTO, SPRITE_CROSS, SPRITE_PLAYER_CROSS,
                               SPRITE_TICK,    SPRITE_BLOCK};
    std::string text = "sprites";
    for (int32_t n : numbers) {
        int32_t w = 0, h = 0;
        cmd_sprite_size(n, &w, &h);
        text += " " + std::to_string(n) + "=" + std::to_string(w) + "x" + std::to_string(h);
    }
    say("%s\n", text.c_str());
}

// The real main program; the frame clock's reads drive the run: a report once the play screen
// has run for a while, then Escape.
int clock_reads = 0;
double clock_then_escape() {
    // Counted from the play screen's first frames on (screen_mode_set shows frames of its own).
    if (puzzle_number == 1 && grid_cols > 0) ++clock_reads;
    if (clock_reads == 30) {
        int w = 0, h = 0;
        platform_window_get_client_size(main_window, &w, &h);
        say("window %dx%d pointer=%d puzzle=%d board=%dx%d tiers=%d folder=%s\n", w, h,
            input_instance->pointer_visible, puzzle_number, grid_cols, grid_rows, tier_count,
            current_folder_get().text);
        std::string colours;
        for (int32_t t = 0; t <= 9; ++t) colours += std::to_string(int_at(&tier_colours, t)) + " ";
        say("tier colours %s\n", colours.c_str());
        say("palette 0=%d 34=%d 35=%d 36=%d 39=%d\n", int_at(&palette, 0), int_at(&palette, 34),
            int_at(&palette, 35), int_at(&palette, 36), int_at(&palette, 39));
        report_sprites();
        escape();
    }
    return frame_clock_default().now_ms();
}

// One play frame with the pointer at (x, y) and the left and right buttons as given.
PlayScreenState play{};
void play_frame(int x, int y, bool left, bool right) {
    static bool was_left = false, was_right = false;
    platform_mouse_warp(main_window, x, y);
    if (left != was_left) platform_mouse_push_button(main_window, PLATFORM_MOUSE_LEFT, left);
    if (right != was_right) platform_mouse_push_button(main_window, PLATFORM_MOUSE_RIGHT, right);
    was_left = left;
    was_right = right;
    play_screen_frame(&play);
}

// The back buffer's colour at (x, y) as r, g, b.
struct Rgb {
    int r, g, b;
};
Rgb pixel(int x, int y) {
    const int32_t c = cmd_pixel_read(x, y);
    return Rgb{c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF};
}
bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

void run_play() {
    game_setup();
    renderer_set_frame_rate(engine_renderer, 0, 0);  // no waiting between frames
    play_screen_setup(&play);
    say("setup pitch=%d debounce=%d tier=%d\n", play.cell_size, play.click_debounce, current_tier);
    // Twenty frames with the left button up before a click counts.
    for (int i = 0; i < 20; ++i) {
        play_frame(400, 460, false, false);
        if (i == 19) {
            say("after wait debounce=%d tier=%d frame=%06x\n", play.click_debounce, current_tier,
                unsigned(cmd_pixel_read(92, 32)));
        }
        frame_show();
    }

    // Tier 3's button, then a sweep over row 3 with the button held: tier 3's three cells fill,
    // tier 2's cell under the sweep does not.
    play_frame(760, 200, true, false);
    frame_show();
    say("picked tier=%d\n", current_tier);
    for (int x : {150, 250, 350, 450}) {
        play_frame(x, 290, true, false);
        frame_show();
    }
    play_frame(450, 290, false, false);
    RgbaImage photo;
    image_read_jpeg(&photo, "photos/1.jpg");
    const uint8_t* p = photo.pixels + (size_t(250) * photo.width + 50) * 4;
    const Rgb want{p[0], p[1], p[2]};
    const Rgb filled = pixel(150, 290), other = pixel(450, 290);
    say("fill painted=%g,%g,%g,%g marks=%d,%d photo=%d white=%d\n", float_at(&painted_grid, 1, 3),
        float_at(&painted_grid, 2, 3), float_at(&painted_grid, 3, 3), float_at(&painted_grid, 4, 3),
        int_at(&player_grid, 1, 3, 3), int_at(&player_grid, 1, 3, 1),
        near(filled, want, 24) ? 1 : 0, near(other, Rgb{255, 255, 255}, 0) ? 1 : 0);
    frame_show();

    // A right press crosses a cell of another tier (drawn from the next frame on, in tier 3's
    // grey); the released left button counts the debounce down from this frame on, so ten frames
    // later the toggle button answers.
    play_frame(650, 90, false, true);
    say("cross mark=%d debounce=%d\n", int_at(&player_grid, 6, 1, 3), play.click_debounce);
    frame_show();
    play_frame(650, 90, false, false);
    const Rgb crossed = pixel(650, 90);
    say("crossed grey=%d\n", near(crossed, Rgb{140, 140, 140}, 16) ? 1 : 0);
    frame_show();
    for (int i = 0; i < 8; ++i) {
        play_frame(400, 460, false, false);
        frame_show();
    }
    play_frame(30, 60, true, false);
    frame_show();
    play_frame(30, 60, false, false);
    frame_show();
    say("toggle=%d debounce=%d\n", play.toggle_state, play.click_debounce);

    // Every cell filled in its own tier: solved, confetti, and a hundred frames later the
    // photograph covers the board, its gaps included.
    for (int32_t r = 1; r <= grid_rows; ++r) {
        for (int32_t c = 1; c <= grid_cols; ++c) {
            const int32_t t = int_at(&solution_grid, c, r);
            float_at(&painted_grid, c, r) = t;
            cell_mark_filled(c, r, t);
        }
    }
    play_frame(400, 460, false, false);
    say("solved=%d confetti=%d\n", play.puzzle_solved, confetti.d0);
    frame_show();
    for (int i = 0; i < 100; ++i) {
        play_frame(400, 460, false, false);
        if (i < 99) frame_show();
    }
    const uint8_t* g = photo.pixels + (size_t(50) * photo.width + 99) * 4;
    say("fade=%.17g gap=%d\n", play.photo_fade,
        near(pixel(199, 90), Rgb{g[0], g[1], g[2]}, 24) ? 1 : 0);
    escape();
    frame_show();
}

void run_auto_solve() {
    game_setup();
    renderer_set_frame_rate(engine_renderer, 0, 0);
    PlayScreenState s{};
    auto_solve_setup(&s);
    int frames = 0;
    while (!s.puzzle_solved && frames < 400) {
        auto_solve_frame(&s);
        frame_show();
        ++frames;
    }
    say("auto solved=%d within=%d confetti=%d board=%dx%d\n", s.puzzle_solved, frames < 400 ? 1 : 0,
        confetti.d0, grid_cols, grid_rows);
    escape();
    frame_show();
}

// The largest board with every tier: 3 x 3 squares of tiers 1..6 (the last row of squares two
// high) between one-cell lines of tiers 7, 8, 9 and no tier, so every line cell touches a square.
// Squares fill the last column, whose neighbours lie in the border column past the painted grid.
PuzzlePicture largest_puzzle() {
    PuzzlePicture p{{}, 9, {10, 24, 19, 27, 33, 4, 30, 14, 8}};
    const char line_tier[4] = {'7', '8', '9', '0'};
    for (int y = 1; y <= 18; ++y) {
        std::string row;
        for (int x = 1; x <= 19; ++x) {
            if (x % 4 == 0) {
                row += line_tier[x / 4 - 1];
            } else if (y % 4 == 0) {
                row += line_tier[y / 4 - 1];
            } else {
                row += char('1' + (x / 4 + 5 * (y / 4)) % 6);
            }
        }
        p.rows.push_back(row);
    }
    return p;
}

// The self-solving screen until its photograph has faded in, or 1000 frames.
void run_auto_solve_to_the_end() {
    game_setup();
    renderer_set_frame_rate(engine_renderer, 0, 0);
    PlayScreenState s{};
    auto_solve_setup(&s);
    int frames = 0;
    while (s.photo_fade > -1 && frames < 1000) {
        auto_solve_frame(&s);
        frame_show();
        ++frames;
    }
    say("largest solved=%d faded=%d board=%dx%d tiers=%d last=%g\n", s.puzzle_solved,
        s.photo_fade <= -1 ? 1 : 0, grid_cols, grid_rows, tier_count,
        float_at(&painted_grid, 19, 18));
    escape();
    frame_show();
}

// The editor with the pointer placed by another client of the window system, no button pressed:
// Backspace clears the cell under the pointer, not the one last pressed. Then the widest status lines against the window's edge.
void run_editor() {
    game_setup();
    renderer_set_frame_rate(engine_renderer, 0, 0);
    EditorState e{};
    editor_setup(&e);
    auto frame = [&] {
        editor_frame(&e);
        editor_frame_end(&e);
    };
    // Tier 1 into cells (2, 1) and (3, 1), at (32c, 32r + 32), with the left button held.
    platform_mouse_warp(main_window, 72, 72);
    platform_mouse_push_button(main_window, PLATFORM_MOUSE_LEFT, true);
    frame();
    platform_mouse_warp(main_window, 104, 72);
    frame();
    platform_mouse_push_button(main_window, PLATFORM_MOUSE_LEFT, false);
    frame();
    say("painted %d,%d\n", int_at(&solution_grid, 2, 1), int_at(&solution_grid, 3, 1));
    int x = 72, y = 72;
    platform_mouse_client_to_screen(main_window, &x, &y);
    if (!xtest_pointer_warp(x, y)) say("no X display of our own\n");
    qx_test::wait_for(
        [&] {
            frame();
            return e.slot_col == 2;
        },
        qx_test::kEventLimitMs, 10);
    platform_event_push_key(main_window, VK_BACK, true, false);
    frame();
    platform_event_push_key(main_window, VK_BACK, false, false);
    frame();
    say("hover CX %d CY %d cells %d,%d\n", e.slot_col, e.slot_row, int_at(&solution_grid, 2, 1),
        int_at(&solution_grid, 3, 1));
    // Start-up looked for Media beside the test program, where there is none; the game finds
    // its font there, so font 0 is loaded from the run's Media folder as start-up would.
    cmd_font_load(RtString("smalfont.png"), 0);
    int32_t widest = 0;
    for (const char* line : {"CX 25   CY 15", "TIER 7", "MAX TIER 7", "LEVEL 99"}) {
        widest = std::max(widest, cmd_text_width(RtString(line), 0));
    }
    say("status lines %s\n", 700 + widest <= 800 ? "fit the window" : "run past the window");
    escape();
    frame();
}

// The packed copy's program: any file, with the archive appended to it.
constexpr const char* kCarrier = "carrier";

void scenario_main() {
    RtString folder(run_folder.c_str());
    current_folder_set(&folder);
    switch (scenario) {
        case Scenario::GameMain:
            frame_clock.now_ms = clock_then_escape;
            game_main();
            break;
        case Scenario::Packed:
            // As start-up points the finders at the program itself, which carries the archive.
            archive_finder_set_archives((run_folder + kCarrier).c_str(),
                                        (run_folder + kCarrier).c_str());
            frame_clock.now_ms = clock_then_escape;
            game_main();
            break;
        case Scenario::Play:
            run_play();
            break;
        case Scenario::AutoSolve:
            run_auto_solve();
            break;
        case Scenario::AutoSolveLargest:
            run_auto_solve_to_the_end();
            break;
        case Scenario::Editor:
            run_editor();
            break;
        case Scenario::MissingPuzzle:
        case Scenario::NoDisplay:
            game_main();
            break;
    }
    say("not ended\n");
    std::_Exit(42);
}

// The folder of one run, holding a copy of the generated Media folder.
class RunFolder : public qx_test::RunFolder {
public:
    explicit RunFolder(const char* name)
        : qx_test::RunFolder("QX_GAME_RUN_FOLDER", "qx_game_run_", name) {
        if (owner()) {
            std::filesystem::copy(QX_GAME_MEDIA_DIR, path() + "Media",
                                  std::filesystem::copy_options::recursive);
        }
    }
};

// video_driver: for NoDisplay, what SDL_VIDEODRIVER names (none when null).
void run_game(const std::string& folder, Scenario which, const char* video_driver = nullptr) {
    scenario = which;
    run_folder = folder;
    platform_env_set("TMPDIR", folder.c_str());
    if (which == Scenario::NoDisplay) {
        // As a user would start it on a machine without a display.
        platform_env_unset("DISPLAY");
        platform_env_unset("WAYLAND_DISPLAY");
        if (video_driver) {
            platform_env_set("SDL_VIDEODRIVER", video_driver);
        } else {
            platform_env_unset("SDL_VIDEODRIVER");
        }
    }
    fflush(stdout);
    if (!freopen((folder + "stdout.txt").c_str(), "w", stdout)) std::_Exit(43);
    app_set_game(GameRoutines{project_settings_set, scenario_main});
    app_main(nullptr, nullptr, "gridmaven", 1);
    std::_Exit(44);
}

std::string output_of(const std::string& folder) {
    return std::string(reinterpret_cast<const char*>(read_bytes(folder + "stdout.txt").data()),
                       read_bytes(folder + "stdout.txt").size());
}

std::string log_of(const std::string& folder) {
    const std::vector<uint8_t> b = read_bytes(folder + "ErrorLog.txt");
    return std::string(b.begin(), b.end());
}

void expect_line(const std::string& out, const std::string& line) {
    EXPECT_NE(out.find(line + "\n"), std::string::npos) << "missing: " << line << "\n" << out;
}

}  // namespace

TEST(GameRun, MainProgramOpensThePlayScreenOnItsMediaAndEndsOnEscape) {
    RunFolder run("main");
    EXPECT_EXIT(run_game(run.path(), Scenario::GameMain), testing::ExitedWithCode(0), "");
    const std::string out = output_of(run.path());
    // 800 x 480 with the pointer shown, although the settings asked for 640 x 480 and a hidden
    // pointer; puzzle 1 of the generated media, tiers beyond its count still 0.
    const std::string window = "window 800x480 pointer=1 puzzle=1 board=9x6 tiers=3 folder=";
    const size_t at = out.find(window);
    ASSERT_NE(at, std::string::npos) << out;
    const size_t from = at + window.size();
    const std::string folder = out.substr(from, out.find('\n', from) - from);
    // The same folder, however the two paths to it are spelled (the program names it resolved).
    std::error_code error;
    EXPECT_TRUE(std::filesystem::equivalent(folder, run.path() + "Media", error)) << folder;
    EXPECT_TRUE(!folder.empty() && folder.back() == '/') << folder;
    EXPECT_NE(out.find("tier colours 0 "), std::string::npos) << out;
    EXPECT_NE(out.find(" 0 0 0 0 0 0 \n"), std::string::npos) << out;  // tiers 4..9
    expect_line(out, "palette 0=0 34=8192255 35=16737996 36=0 39=0");
    expect_line(out,
                "sprites 17=60x84 100=256x32 200=320x64 1000=288x924 50=240x60 1=594x396 "
                "10=100x100 11=100x100 300=40x40 501=64x64");
    EXPECT_EQ(out.find("not ended"), std::string::npos) << out;
    const std::string log = log_of(run.path());
    EXPECT_NE(log.find("Shut down QRX\n"), std::string::npos) << log;
}

// The packed copy of the README: the PNG pictures in the archive, the puzzles and the JPEG
// photographs (which are read from disk only) in Media beside it, nothing else. Every sprite
// loads as it does from the full folder.
TEST(GameRun, ThePackedCopyFindsEveryPicture) {
    RunFolder run("packed");
    if (run.owner()) {
        std::vector<ArchiveInput> entries;
        for (const auto& e : std::filesystem::directory_iterator(QX_GAME_MEDIA_DIR)) {
            const std::string ext = e.path().extension().string();
            if (ext != ".png" && ext != ".PNG") continue;
            entries.push_back(ArchiveInput{e.path().filename().string(), read_bytes(e.path())});
        }
        ASSERT_FALSE(entries.empty());
        const std::string carrier = run.path() + kCarrier;
        write_bytes(carrier, {'p', 'r', 'o', 'g', 'r', 'a', 'm'});
        std::string error;
        ASSERT_TRUE(archive_append_to_file(carrier.c_str(), entries, true, &error)) << error;
        for (const auto& e : std::filesystem::directory_iterator(run.path() + "Media")) {
            const std::string name = e.path().filename().string();
            const bool puzzle = name.rfind("gridmaven", 0) == 0 && e.path().extension() == ".dat";
            if (!puzzle && name != "photos") std::filesystem::remove_all(e.path());
        }
    }
    EXPECT_EXIT(run_game(run.path(), Scenario::Packed), testing::ExitedWithCode(0), "");
    const std::string out = output_of(run.path());
    expect_line(out,
                "sprites 17=60x84 100=256x32 200=320x64 1000=288x924 50=240x60 1=594x396 "
                "10=100x100 11=100x100 300=40x40 501=64x64");
    EXPECT_EQ(out.find("not ended"), std::string::npos) << out;
}

TEST(GameRun, MouseFillsCrossesAndTogglesAndTheSolvedBoardShowsThePhotograph) {
    RunFolder run("play");
    if (run.owner()) write_bytes(run.path() + "Media/gridmaven1.dat", kPlayPuzzle.file_bytes());
    EXPECT_EXIT(run_game(run.path(), Scenario::Play), testing::ExitedWithCode(0), "");
    const std::string out = output_of(run.path());
    expect_line(out, "setup pitch=100 debounce=20 tier=0");
    // The first clue pass picked tier 1 (block (1, 1) holds four unknown cells of it): blue frame.
    expect_line(out, "after wait debounce=0 tier=1 frame=ff0000");
    expect_line(out, "picked tier=3");
    expect_line(out, "fill painted=3,3,3,0 marks=1,9 photo=1 white=1");
    expect_line(out, "cross mark=9 debounce=9");
    expect_line(out, "crossed grey=1");
    expect_line(out, "toggle=0 debounce=9");
    expect_line(out, "solved=1 confetti=51");
    expect_line(out, "fade=-1.0000000000000007 gap=1");
    EXPECT_EQ(out.find("not ended"), std::string::npos) << out;
}

TEST(GameRun, SelfSolvingScreenSolvesTheFirstPuzzle) {
    RunFolder run("auto");
    EXPECT_EXIT(run_game(run.path(), Scenario::AutoSolve), testing::ExitedWithCode(0), "");
    expect_line(output_of(run.path()), "auto solved=1 within=1 confetti=51 board=9x6");
}

TEST(GameRun, SelfSolvingScreenRunsTheLargestBoardWithEveryTierToItsEnd) {
    RunFolder run("auto_largest");
    if (run.owner()) write_bytes(run.path() + "Media/gridmaven1.dat", largest_puzzle().file_bytes());
    EXPECT_EXIT(run_game(run.path(), Scenario::AutoSolveLargest), testing::ExitedWithCode(0), "");
    const std::string out = output_of(run.path());
    expect_line(out, "largest solved=1 faded=1 board=19x18 tiers=9 last=1");
    EXPECT_EQ(out.find("bounds: "), std::string::npos) << out;
}

TEST(GameRun, EditorFollowsThePointerWithoutClicksAndItsStatusLinesFit) {
    QX_NEED(xtest_pointer_available(), xtest_pointer_missing());
    RunFolder run("editor");
    EXPECT_EXIT(run_game(run.path(), Scenario::Editor), testing::ExitedWithCode(0), "");
    const std::string out = output_of(run.path());
    expect_line(out, "painted 1,1");
    expect_line(out, "hover CX 2 CY 2 cells 0,1");
    expect_line(out, "status lines fit the window");
}

// Without a display the game ends at once and says why. Who named a driver is told whether it is
// built in at all, and which ones are (the list holds at least the two the tests use).
TEST(GameRun, WithoutADisplayTheGameEndsAtOnceWithAMessage) {
    const std::string built_in = "ones built in are (.*, )?x11, (.*, )?dummy(, .*)?\\.\n";
    const struct Case {
        const char* video_driver;
        std::string message;
    } cases[] = {
        {nullptr,
         "Quarnix: cannot open a window: no display \\(x11: .*\\)\\. Run it on a desktop, under "
         "xvfb-run, or name a video driver in SDL_VIDEODRIVER\\.\n"},
        {"qx_no_such_driver",
         "Quarnix: cannot open a window: video driver qx_no_such_driver is not available\\. The " +
             built_in},
        {"x11",
         "Quarnix: cannot open a window: video driver x11: .*\\. Run it on a desktop, under "
         "xvfb-run, or name another video driver in SDL_VIDEODRIVER; the " +
             built_in},
    };
    RunFolder run("nodisplay");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.video_driver ? c.video_driver : "none named");
        EXPECT_EXIT(run_game(run.path(), Scenario::NoDisplay, c.video_driver),
                    testing::ExitedWithCode(1), c.message);
        EXPECT_EQ(output_of(run.path()).find("not ended"), std::string::npos);
        EXPECT_EQ(log_of(run.path()),
                  "Start new log...\ntimer\nrbow\nrbow init\nShut down QRX\nqrx is shut down\n");
    }
}

TEST(GameRun, WithoutAPuzzleTheGameEndsWithAMessage) {
    RunFolder run("missing");
    if (run.owner()) std::filesystem::remove(run.path() + "Media/gridmaven1.dat");
    EXPECT_EXIT(run_game(run.path(), Scenario::MissingPuzzle), testing::ExitedWithCode(1), "");
    const std::string log = log_of(run.path());
    EXPECT_NE(log.find("No puzzle to play in gridmaven1.dat\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Shut down QRX\n"), std::string::npos) << log;
}
