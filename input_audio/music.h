// The music player's state as the frame end, the waits and shutdown use it: the loop restart when
// its deadline has come, and the stop at shutdown. No music can be started yet.
#pragma once

#include <cstdint>

struct MusicState {
    void* window;          // the player, null while no music plays
    double loop_deadline;  // timer_ms of the next restart; 0 = no loop
    double volume;         // cached volume, -1 = unset
};

extern MusicState music_state;

// Restarts looping music from the beginning once its deadline has been reached.
void music_loop_update();

// Volume unset, no loop, the player stopped and closed.
void music_stop();
