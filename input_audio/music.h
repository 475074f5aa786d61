// Music: one music file at a time on the platform's music player, looped by the engine itself:
// a loop deadline on the engine clock says when to start the music again, and music_loop_update
// (run by the frame end, the waits and the movie loop) restarts it once the deadline has passed.
// Files come through the playback finder, which hands archived entries out as real files.
#pragma once

#include <cstdint>

#include "platform/music_player.h"
#include "runtime/string_value.h"

struct MusicState {
    MusicHandle window;    // the music player, 0 while no music is loaded
    double loop_deadline;  // music clock of the next restart; 0 = no loop; negative while paused
    double pause_start;    // when looping music was paused
    double volume;         // last volume set, 0..1 scale; -1 = none since the last stop
    RtString file_name;    // the resolved music file
};

extern MusicState music_state;

// The clock of the loop deadlines: timer_ms unless a test puts its own.
extern double (*music_clock_ms)();

// Restarts looping music from the beginning once its deadline has been reached; the new deadline
// is the restart time plus the music's length (at least 500 ms).
void music_loop_update();

// Volume unset, no loop, the player stopped and closed (what engine shutdown runs).
void music_stop();

// Replaces the music with a new file; loop non-zero loops it. A name the playback finder cannot
// resolve is error 3 (the old music is stopped already).
void cmd_music_play(const RtString& name, int32_t loop);
// music_stop; returns 0.
int32_t cmd_music_stop();
// From the start again (also when no music is loaded: then nothing happens).
void cmd_music_restart();
// Records v and, when music is loaded and v is new, gives the player v * 1000.
void cmd_music_volume_set(double v);
// 0 without music; 1 while it loops; else 1 until the position reaches the end.
int32_t cmd_music_is_playing();
// Pauses (non-zero) or resumes (0); a looping deadline moves on by the time spent paused.
void cmd_music_pause(int32_t pause);

// Frees the file name (registered for program exit by the first cmd_music_play).
void music_name_destroy();
