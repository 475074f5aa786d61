// Engine shutdown: every singleton that start-up made, released in a fixed order.
#include "frame/engine_shutdown.h"

#include <cstdio>

#include "frame/engine_startup.h"
#include "globals/engine_globals.h"
#include "gfx2d/gfx2d.h"
#include "gfx3d/gfx3d.h"
#include "input_audio/input_audio.h"
#include "net/session.h"
#include "net/socket_layer.h"
#include "platform/file_system.h"
#include "runtime/runtime_error.h"
#include "system/archive_finder.h"
#include "system/error_log.h"
#include "system/file_channels.h"

int32_t quit_routine_done = 0;

namespace {

void append_number_line(int32_t value) {
    // The longest value, -2147483648, takes 11 characters, a newline and the terminator, so 24
    // bytes cannot overflow.
    char line[24];
    snprintf(line, sizeof line, "%d\n", value);
    error_log_append(line);
}

}  // namespace

void program_end_report() {
    if (!debug_mode) return;
    error_log_append("-End On Line\n");
    append_number_line(runtime_error_state.error_code);
    // With no error recorded the stored line is 0, so the report prints -1 here.
    append_number_line(runtime_error_state.error_line - 1);
    append_number_line(runtime_error_state.current_line);
    append_number_line(runtime_error_state.position_number);
}

void engine_shutdown() {
    if (quit_routine_done == 0) {
        // Set before the call, so a quit routine that itself leads back into engine_shutdown is
        // not started a second time.
        quit_routine_done = 1;
        routine_call_once(RtString("QRX_ON_QUIT"));
    }
    // The renderer pointer marks a running engine. It is cleared further down, so a repeated call
    // returns here. Start-up sets it before creating the window, so a start that failed at the
    // window still goes through the releases below, and the pointer checks skip what was never
    // made.
    if (!engine_renderer) return;
    error_log_append("Shut down QRX\n");

    music_stop();
    fs_current_folder_set(program_folder_get().c_str());
    channel_close_all();

    session_shutdown();
    session_instance = nullptr;
    for (int i = 0; i < 16; ++i) net_release();

    if (input_instance) {
        input_shutdown(input_instance);
        delete input_instance;
        input_instance = nullptr;
    }
    if (sound_slot_table) {
        // Slots go from last to first, and before the sound device, which start-up cleared ahead
        // of creating them.
        for (int32_t i = SOUND_SLOT_COUNT - 1; i >= 0; --i) sound_slot_destroy(&sound_slot_table[i]);
        delete[] sound_slot_table;
        sound_slot_table = nullptr;
    }
    if (sound_device_instance) {
        sound_device_release(sound_device_instance);
        delete sound_device_instance;
        sound_device_instance = nullptr;
    }
    if (engine_renderer) {
        delete engine_renderer;
        engine_renderer = nullptr;
    }
    if (engine_3d) {
        delete engine_3d;
        engine_3d = nullptr;
    }
    archive_finder_destroy(playback_finder);
    playback_finder = nullptr;
    archive_finder_destroy(media_finder);
    media_finder = nullptr;
    // The window goes last of all: the renderer, the input system and the sound device were each
    // given its handle and must be gone first.
    if (main_window != 0) {
        platform_window_destroy(main_window);
        main_window = 0;
    }
    error_log_append("qrx is shut down\n");
}
