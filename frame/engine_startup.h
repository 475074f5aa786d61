// Program entry and engine start-up: the singletons in their fixed order, each step announced
// in the error log.
#pragma once

#include <cstdint>
#include <string>

// The game's two routines that the entry runs. The game sits above the frame, so it hands them
// over before calling app_main; without them the settings stay as they are and the main program
// is empty.
struct GameRoutines {
    void (*project_settings_set)();
    void (*game_main)();
};
void app_set_game(const GameRoutines& routines);

// The entry body: command line, project settings, start-up, the game's main program, the
// optional "QRX_ON_LOOP" routine, the end. Does not return: the process ends in program_end,
// with status 1 when start-up failed.
void app_main(void* instance, void* previous_instance, const char* command_line, int32_t show);

// The DLL-shaped entry: settings, start-up with the show flag 1, error state cleared; 1.
int32_t app_dll_entry(void* instance, uint32_t reason, void* reserved);

// 1 after the last step; 0 when the window or its GL context cannot be made.
int32_t engine_startup(void* instance, int32_t show, const char* caption);

// The whole command line of a process, as the platform would report it: the arguments joined
// by blanks, each quoted (with backslashes before quotes doubled) when it holds a blank, a tab
// or a quote, or is empty.
std::string command_line_join(int argc, const char* const* argv);

// The program's folder: the executable's path cut at its last separator (no trailing '/'; a path
// without a separator stays whole).
std::string program_folder_get();

// Registers the debug-mode end report and engine shutdown with the program end, once.
void engine_register_end_steps();
