// The game's main program. So far it only keeps the frame loop running: the window stays up
// until Escape, Alt+F4 or closing it ends the program.
#include "game/game_main.h"

#include "frame/frame_loop.h"
#include "input_audio/input_system.h"

void game_main() {
    cmd_mouse_pointer_show(1.0);
    for (;;) frame_show();
}

void game_shutdown_hook() {}
