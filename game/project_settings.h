// The game's compiled-in engine settings, filled before engine start-up.
#pragma once

// 640 x 480 windowed, 60 frames per second, the exclusive mouse with the pointer hidden at
// start-up, no multisampling, no debug mode, application name "Gridmaven".
void project_settings_set();
