// Music loop and stop over the (not yet present) player.
#include "input_audio/music.h"

#include "system/timer.h"

MusicState music_state = {nullptr, 0.0, -1.0};

void music_loop_update() {
    if (music_state.loop_deadline <= 0.0 || timer_ms() < music_state.loop_deadline) return;
    // Without a player there is nothing to restart; the loop ends here.
    if (!music_state.window) {
        music_state.loop_deadline = 0.0;
        return;
    }
    music_state.loop_deadline = timer_ms() + 500.0;
}

void music_stop() {
    music_state.volume = -1.0;
    music_state.loop_deadline = 0.0;
    music_state.window = nullptr;
}
