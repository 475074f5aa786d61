// Program entry and engine start-up.
#include "frame/engine_startup.h"

#include <cstdio>
#include <new>

#include "frame/engine_shutdown.h"
#include "frame/frame_loop.h"
#include "globals/engine_globals.h"
#include "frame/window_gl.h"
#include "gfx2d/gfx2d.h"
#include "frame/window_modes.h"
#include "gfx3d/gfx3d.h"
#include "input_audio/input_audio.h"
#include "net/session.h"
#include "platform/file_io.h"
#include "platform/file_system.h"
#include "runtime/program_end.h"
#include "runtime/random.h"
#include "runtime/runtime_error.h"
#include "system/archive_finder.h"
#include "system/declare_registry.h"
#include "system/environment.h"
#include "system/error_log.h"
#include "system/program_launch.h"

namespace {

// Both pointers stay null until app_set_game fills them, and each is tested before its call, so a
// program may supply either one alone. Set them before app_main, which reads them straight away.
GameRoutines game_routines = {nullptr, nullptr};
// Keeps a second engine_startup from registering the end steps twice, which would repeat the
// report.
bool end_steps_registered = false;

// Tried in this order: the Media folder before the bare name, and PNG before BMP within each.
const char* const startup_font_names[] = {"Media/smalfont.png", "Media/smalfont.bmp",
                                          "smalfont.png", "smalfont.bmp"};

void run_project_settings() {
    if (game_routines.project_settings_set) game_routines.project_settings_set();
}

// Run after start-up, so that errors raised while the engine was being built are not seen by the
// game or the end report.
void clear_error_state() {
    runtime_error_state.error_line = 0;
    runtime_error_state.error_code = 0;
    runtime_error_state.current_line = 0;
}

// The program path with '/' separators, cut at its last separator.
std::string folder_of(const std::string& path) {
    // Either kind of slash counts: "/opt/game/run" gives "/opt/game". A path with no separator
    // comes back whole.
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(0, cut);
}

// Around a started program: a fullscreen display goes windowed first, and the main window takes
// the focus back afterwards.
void window_before_program_run() {
    if (engine_renderer) renderer_set_windowed(engine_renderer);
}

void window_after_program_run() {
    if (main_window) platform_window_raise(main_window);
}

// The clear-colour step with black: no background picture, the colour buffer cleared to black
// now and at every frame start.
void clear_colour_black(OpenGLVeviveve* renderer) {
    background_slot_release(renderer, &renderer->backgrounds[0]);
    // Set before the GL check, so later frames are cleared even if the context is not ready for
    // the immediate clear.
    renderer->clear_each_frame = 1;
    if (!renderer_gl_ready(renderer)) return;
    gl_clear_colour_set(0.0f, 0.0f, 0.0f, 0.0f);
    gl_clear_buffers(true, false);
}

// Font 0 from the first start-up font file the media finder resolves; the font is then selected
// with size factor 1.0 whatever it holds.
void startup_font_select(OpenGLVeviveve* renderer) {
    char resolved[ARCHIVE_NAME_MAX];
    for (const char* name : startup_font_names) {
        // The search stops at the first name that resolves, even if that file then fails to load;
        // later names are for missing files, not broken ones. If none resolves, font 0 keeps the
        // built-in font that engine_startup installed.
        if (!archive_finder_lookup(media_finder, name, resolved, true)) continue;
        // As the font-load command does: a file that cannot be loaded leaves the built-in font.
        if (renderer_gl_ready(renderer) && !font_load_image(renderer, 0, resolved)) {
            font_install_builtin(renderer, 0);
        }
        break;
    }
    current_font = 0;
    renderer->font_size_factors[0] = 1.0f;
}

void set_frame_times_now() {
    // One reading serves all three values, so the first frame's elapsed time starts from exactly
    // zero.
    double now = timer_ms();
    frame_time_now = now;
    frame_time_previous = now;
    engine_start_time = now;
}

}  // namespace

void app_set_game(const GameRoutines& routines) { game_routines = routines; }

void engine_register_end_steps() {
    if (end_steps_registered) return;
    end_steps_registered = true;
    // The report is registered ahead of the shutdown, the order in which the program end runs
    // them.
    program_end_register(program_end_report);
    program_end_register(engine_shutdown);
}

// Joins the arguments into one line that the usual Windows quoting rules split back into the same
// arguments. A plain word is copied as it is; an empty argument, or one with a space, tab or
// quote, is put in quotes. A null entry counts as empty and becomes "".
std::string command_line_join(int argc, const char* const* argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        if (i > 0) line += ' ';
        if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
            line += arg;
            continue;
        }
        line += '"';
        // Backslashes are held back until the next character shows what they mean. Before an
        // ordinary character they are written unchanged; before a quote, n of them become 2n + 1,
        // so one backslash and a quote turn into three backslashes and a quote.
        size_t backslashes = 0;
        for (char c : arg) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            if (c == '"') backslashes = backslashes * 2 + 1;
            line.append(backslashes, '\\');
            backslashes = 0;
            line += c;
        }
        line.append(backslashes * 2, '\\');
        line += '"';
    }
    return line;
}

std::string program_folder_get() { return folder_of(platform_module_path()); }

// Builds the singletons in dependency order and returns 1, or 0 when the window cannot be created.
// The project settings must already have run, since the screen size, frame rate, multisampling and
// mouse mode are read here.
int32_t engine_startup(void* instance, int32_t show, const char* caption) {
    // Registered before anything can fail, so program_end after a failed start still runs the
    // report and the shutdown.
    engine_register_end_steps();
    if (!caption) caption = "";

    error_log_delete();
    error_log_append("Start new log...\n");
    pause_on_deactivate = 1;

    error_log_append("timer\n");
    // Has to come before the random seed and the frame times, which both read the timer.
    timer_init();

    error_log_append("rbow\n");
    OpenGLVeviveve* renderer = new OpenGLVeviveve();
    engine_renderer = renderer;
    error_log_append("rbow init\n");

    if (!renderer_create_window(renderer, instance, screen_width, screen_height, 0,
                                frames_per_second, multisample_setting, screen_fullscreen != 0)) {
        return 0;
    }

    main_window = renderer->window;
    platform_window_set_title(main_window, caption);
    error_log_append("Cptn\n");
    string_assign_text(&window_caption_get(), caption);
    program_launch_set_window_steps(window_before_program_run, window_after_program_run);

    isaac_seed(uint32_t(int32_t(engine_timer_ms())));

    error_log_append("Network\n");
    session_init();

    // The raw storage is sized for Veviveve3D and constructed in place; engine_shutdown gives it
    // back with a plain delete.
    engine_3d = engine3d_construct(::operator new(sizeof(Veviveve3D)), renderer);

    error_log_append("Input\n");
    input_instance = new InputSystem();
    input_construct(input_instance);

    error_log_append("Window mode\n");
    if (screen_fullscreen != 0) {
        renderer_set_fullscreen(renderer);
    } else {
        renderer_set_windowed(renderer);
    }

    error_log_append("Create DXin\n");
    input_init(input_instance, main_window, instance, direct_mouse_setting != 0 ? 1 : 0);

    error_log_append("reptr\n");
    current_font = 0;
    input_instance->window = renderer->window;

    error_log_append("getexe\n");
    const std::string module_path = platform_module_path();
    const std::string folder = folder_of(module_path);
    error_log_append("cd\n");
    // From here on relative names, the start-up fonts among them, start at the program's folder,
    // wherever it was launched from.
    fs_current_folder_set(folder.c_str());
    {
        std::string line = "exepath=curdir= " + folder + "\n";
        error_log_append(line.c_str());
    }

    playback_finder = archive_finder_create();
    media_finder = archive_finder_create();
    error_log_append("vumbreling...\n");
    archive_finder_set_archives(module_path.c_str(), module_path.c_str());

    error_log_append("init gettimer\n");
    set_frame_times_now();

    error_log_append("clear screen\n");
    clear_colour_black(renderer);

    error_log_append("flip\n");
    // Shows the cleared buffer now, so the window is black while the fonts and sound are still
    // being set up.
    renderer_swap_buffers(renderer, nullptr);

    error_log_append("mk2D\n");
    if (renderer_gl_ready(renderer)) {
        renderer_reset_2d_state(renderer);
        // Installed before the font search, so font 0 is usable even when no font file is found.
        font_install_builtin(renderer, 0);
    }

    error_log_append("finding font...\n");
    startup_font_select(renderer);

    engine_paused = 0;
    // Taken again so that the time spent on the font search does not count towards the first
    // frame.
    set_frame_times_now();

    // A hidden start leaves fullscreen before the window disappears, so the display is not left in
    // the game's mode.
    if (show == 0) {
        renderer_leave_fullscreen(renderer);
        platform_window_show(main_window, SW_HIDE);
    }

    cmd_mouse_pointer_show(direct_mouse_setting == 0 ? 1.0 : 0.0);

    declare_load_all();

    sound_device_instance = new SoundDevice();
    sound_device_clear(sound_device_instance);
    sound_slot_table = new SoundSlot[SOUND_SLOT_COUNT];
    // Each slot is initialised before the device is opened; engine_shutdown undoes this in
    // reverse, slots first and device second.
    for (int32_t i = 0; i < SOUND_SLOT_COUNT; ++i) sound_slot_init(&sound_slot_table[i]);
    sound_device_init(sound_device_instance, main_window);
    sound_device_set_window(sound_device_instance, renderer->window);

    error_log_append("Init Finalized\n");
    return 1;
}

// Runs a program from start to end: settings, start-up, the game's main routine, then
// "QRX_ON_LOOP" if such a routine exists. The settings come first because they may also set
// app_name, which is read for the window caption.
void app_main(void* instance, void*, const char* command_line, int32_t show) {
    command_line_set(command_line ? command_line : "");
    run_project_settings();
    if (!engine_startup(instance, show, app_name().text)) {
        // The failure mark must precede program_end, which ends the run.
        program_end_set_failure();
        program_end();
        return;
    }
    clear_error_state();
    if (game_routines.game_main) game_routines.game_main();
    RtString loop_name("QRX_ON_LOOP");
    if (routine_find(loop_name)) routine_loop(loop_name);
    program_end();
}

// Does app_main's preparation but starts no game routine or loop and does not end the program, so
// control returns to the caller with the engine set up.
int32_t app_dll_entry(void* instance, uint32_t, void*) {
    run_project_settings();
    engine_startup(instance, 1, app_name().text);
    clear_error_state();
    return 1;
}
