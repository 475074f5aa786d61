// Storage of the engine globals.
#include "globals/engine_globals.h"

// Holds the engine's shared settings, singleton pointers and window values as plain globals that
// start at zero or null. The renamed pointers are references, so an assignment through either name
// is seen through both.
int32_t screen_width = 0;
int32_t screen_height = 0;
int32_t screen_fullscreen = 0;
int32_t frames_per_second = 0;
int32_t multisample_setting = 0;
int32_t direct_mouse_setting = 0;
int32_t debug_mode = 0;

int32_t desktop_width = 0;
int32_t desktop_height = 0;

OpenGLVeviveve* engine_renderer = nullptr;
Veviveve3D* engine_3d = nullptr;
NetSession* session_instance = nullptr;
InputSystem* input_instance = nullptr;
InputSystem*& engine_input = input_instance;
SoundDevice* sound_device_instance = nullptr;
SoundSlot* sound_slot_table = nullptr;
SoundSlot*& sound_slots = sound_slot_table;

WindowHandle main_window = 0;
int32_t current_font = 0;
int32_t reactivate_request = 0;

ProgramRoutine win32_msg_hook = nullptr;
int32_t win32_msg_hook_state = -1;

// The hook is stored before the state leaves -1. An absent routine is remembered as state 0 with a
// null hook, so later calls return null without searching again.
ProgramRoutine win32_msg_hook_lookup() {
    if (win32_msg_hook_state == -1) {
        win32_msg_hook = routine_find(RtString("QRX_WIN32_MSG"));
        win32_msg_hook_state = win32_msg_hook ? 1 : 0;
    }
    return win32_msg_hook;
}

WindowHandle app_window_handle() { return main_window; }

// Returns a reference, so a caller can also assign the caption through it.
RtString& window_caption_get() {
    // Made on first use; its destructor runs at process exit.
    static RtString caption;
    return caption;
}

void screen_size_get(int32_t* width, int32_t* height) {
    if (width) *width = screen_width;
    if (height) *height = screen_height;
}
