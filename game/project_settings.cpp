// The game's engine settings.
#include "game/project_settings.h"

#include "globals/engine_globals.h"
#include "game/game_main.h"
#include "system/environment.h"
#include "system/file_channels.h"

void project_settings_set() {
    screen_width = 640;
    screen_height = 480;
    screen_fullscreen = 0;
    frames_per_second = 60;
    multisample_setting = 0;
    direct_mouse_setting = 1;
    debug_mode = 0;
    string_assign_text(&app_name(), "Gridmaven");
    // The file channels sit below the game; the hook they run last at shutdown comes from here.
    channel_set_shutdown_hook(game_shutdown_hook);
}
