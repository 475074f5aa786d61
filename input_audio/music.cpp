// Music over the platform's music player, with the engine's own loop deadline.
#include "input_audio/music.h"

#include <cmath>
#include <cstdlib>

#include "globals/engine_globals.h"
#include "input_audio/input_mouse.h"
#include "runtime/routines.h"
#include "runtime/runtime_error.h"
#include "system/archive_finder.h"
#include "system/timer.h"

// Holds the one piece of music that can be open and restarts it by the clock. The sign of
// loop_deadline carries the state: above 0 it is the time of the next restart, 0 means no loop,
// and below 0 a paused loop. cmd_music_play stops the old piece, opens the new one and sets the
// deadline. Looping then depends on music_loop_update being called regularly.
MusicState music_state = {0, 0.0, 0.0, -1.0, RtString()};

// Deadlines and pause times both come from this clock, so a replacement has to count milliseconds
// and should not be swapped in while a deadline is set.
double (*music_clock_ms)() = timer_ms;

namespace {

bool name_destroy_registered = false;

// The length the loop deadline counts with: the player's, at least 500 ms.
double loop_length() {
    // The floor keeps a length of 0 from causing a restart at every update; 300 also becomes 500.
    int64_t length = platform_music_length_ms(music_state.window);
    return length > 499 ? double(length) : 500.0;
}

// Turns 0.5 into 500. NaN becomes 0 and large values are clamped, because converting a double
// outside the int range is undefined.
int32_t volume_units(double v) {
    double units = std::trunc(v * 1000.0);
    if (!(units == units)) return 0;
    if (units > 2147483647.0) return 2147483647;
    if (units < -2147483648.0) return int32_t(-2147483647 - 1);
    return int32_t(units);
}

}  // namespace

void music_loop_update() {
    if (!(music_state.loop_deadline > 0.0) || music_clock_ms() < music_state.loop_deadline) return;
    double length = loop_length();
    // Counts from now, not from the old deadline: with a length of 8000, a deadline of 10000
    // noticed at 10200 moves to 18200.
    music_state.loop_deadline = music_clock_ms() + length;
    platform_music_play(music_state.window);
    platform_music_seek_start(music_state.window);
    platform_music_play(music_state.window);
}

void music_stop() {
    // Differs from full volume, so the next cmd_music_play sends its volume to the new player
    // window.
    music_state.volume = -1.0;
    music_state.loop_deadline = 0.0;
    platform_music_stop(music_state.window);
    platform_music_close(music_state.window);
    music_state.window = 0;
}

void music_name_destroy() { string_destroy(&music_state.file_name); }

void cmd_music_play(const RtString& name, int32_t loop) {
    runtime_set_error(0);
    music_stop();
    if (!name_destroy_registered) {
        name_destroy_registered = true;
        std::atexit(music_name_destroy);
    }
    RtString wanted(name);  // name may be the file name itself, which is rewritten below
    char* path = string_get_buffer(&music_state.file_name, ARCHIVE_NAME_MAX);
    int found = archive_finder_lookup(playback_finder, wanted.text, path, false);
    // The lookup wrote straight into the string's buffer, so the stored length has to be brought
    // in line.
    string_sync_length(&music_state.file_name);
    if (!found) {
        runtime_set_error(ERR_NO_SUCH_FILE);
        return;
    }
    uint8_t pointer_was_visible = engine_input ? engine_input->pointer_visible : 0;
    cmd_mouse_pointer_show(0);

    music_state.window = platform_music_open(music_state.file_name.text);
    double length = loop_length();
    music_state.loop_deadline = loop ? music_clock_ms() + length : 0.0;
    platform_music_seek_start(music_state.window);
    platform_music_play(music_state.window);

    cmd_mouse_pointer_show(pointer_was_visible);
    // music_stop left -1 here, so each piece starts at full volume and an earlier setting does not
    // carry over.
    if (music_state.volume != 1.0) {
        music_state.volume = 1.0;
        platform_music_set_volume(music_state.window, 1000);
    }
    runtime_set_paused(0);
    // A hidden pointer is shown and hidden once more, which puts the system cursor back on the
    // mouse record's position and leaves the mouse in exclusive use.
    if (engine_input && !engine_input->pointer_visible) {
        cmd_mouse_pointer_show(1);
        cmd_mouse_pointer_show(0);
    }
}

int32_t cmd_music_stop() {
    music_stop();
    return 0;
}

void cmd_music_restart() {
    platform_music_seek_start(music_state.window);
    platform_music_play(music_state.window);
}

void cmd_music_volume_set(double v) {
    if (v == music_state.volume) return;
    music_state.volume = v;
    if (music_state.window) platform_music_set_volume(music_state.window, volume_units(v));
}

int32_t cmd_music_is_playing() {
    if (!music_state.window) return 0;
    // A running loop counts as playing even between its end and the restart; a paused loop falls
    // through to the position test.
    if (music_state.loop_deadline > 0.0) return 1;
    return platform_music_position_ms(music_state.window) < platform_music_end_ms(music_state.window)
               ? 1
               : 0;
}

void cmd_music_pause(int32_t pause) {
    if (!music_state.window) return;
    if (pause) {
        if (music_state.loop_deadline > 0.0) {
            music_state.pause_start = music_clock_ms();
            // Negating stops music_loop_update and keeps the time. A second pause finds no
            // positive deadline and leaves pause_start alone.
            music_state.loop_deadline = -music_state.loop_deadline;
        }
        platform_music_pause(music_state.window);
    } else {
        if (music_state.loop_deadline < 0.0) {
            // Moves the deadline by the length of the pause: 10000 paused at 7000 and resumed at
            // 12000 becomes 15000, again 3000 ms ahead.
            music_state.loop_deadline =
                -music_state.loop_deadline + (music_clock_ms() - music_state.pause_start);
        }
        platform_music_resume(music_state.window);
    }
}
