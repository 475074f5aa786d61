// The process entry of Gridmaven: hands the game's routines to the engine and runs it.
#include "frame/engine_startup.h"
#include "game/game_main.h"
#include "game/project_settings.h"
#include "platform/message_box.h"

int main(int argc, char** argv) {
    // The real program may show boxes on the display; tests that start the engine never do.
    platform_message_box_enable_dialogs(true);
    app_set_game(GameRoutines{project_settings_set, game_main});
    const std::string command_line = command_line_join(argc, argv);
    app_main(nullptr, nullptr, command_line.c_str(), 1);
    return 0;
}
