// The engine's process-wide globals: the settings the game fills before start-up, the pointers to
// the engine's singletons, the main window and the small flags that the frame loop, the window
// procedure and shutdown share. They sit below every subsystem that reads them (renderer, input,
// sound, 3D, network), so only forward declarations of the singleton types appear here.
//
// Owned elsewhere and re-exported for convenience: engine_paused and pause_on_deactivate
// (runtime/routines.h), the frame times (system/timer.h), media_finder and playback_finder
// (system/archive_finder.h).
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "runtime/routines.h"
#include "runtime/string_value.h"
#include "system/archive_finder.h"
#include "system/timer.h"

class OpenGLVeviveve;
struct Veviveve3D;
struct NetSession;
struct InputSystem;
struct SoundDevice;
struct SoundSlot;

constexpr int32_t SOUND_SLOT_COUNT = 4096;

// Settings (the game's project settings fill them before start-up).
extern int32_t screen_width;
extern int32_t screen_height;
extern int32_t screen_fullscreen;
extern int32_t frames_per_second;
extern int32_t multisample_setting;
extern int32_t direct_mouse_setting;
extern int32_t debug_mode;

extern int32_t desktop_width;
extern int32_t desktop_height;

// Singletons: made by engine start-up, freed by engine shutdown.
extern OpenGLVeviveve* engine_renderer;
extern Veviveve3D* engine_3d;
extern NetSession* session_instance;
extern InputSystem* input_instance;
extern InputSystem*& engine_input;  // the same pointer under the input layer's name
extern SoundDevice* sound_device_instance;
extern SoundSlot* sound_slot_table;  // SOUND_SLOT_COUNT slots
extern SoundSlot*& sound_slots;      // the same pointer under the sound layer's name

extern WindowHandle main_window;
extern int32_t current_font;
extern int32_t escape_ends_program;  // 1 at load; defined beside document_open, which reads it
extern int32_t reactivate_request;

// The program's "QRX_WIN32_MSG" routine, shared by the frame end, the idle waits and the movie
// player: state -1 not looked up yet, 0 looked up and absent, 1 found.
extern ProgramRoutine win32_msg_hook;
extern int32_t win32_msg_hook_state;

// Looks "QRX_WIN32_MSG" up once per process (while the state is -1) and returns the hook.
ProgramRoutine win32_msg_hook_lookup();

WindowHandle app_window_handle();

// The caption start-up was given; empty before start-up.
RtString& window_caption_get();

// Stores screen_width / screen_height through the out-pointers that are not null.
void screen_size_get(int32_t* width, int32_t* height);
