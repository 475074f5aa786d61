// What the rest of the engine may call in input and audio: the input object and its commands
// (keys, mice, controllers, typed characters), the message pump, the sound device and slots,
// music and movies. The other headers of this folder are its own.
#pragma once

#include "input_audio/input_joystick.h"
#include "input_audio/input_keys.h"
#include "input_audio/input_mouse.h"
#include "input_audio/input_system.h"
#include "input_audio/message_pump.h"
#include "input_audio/movie_player.h"
#include "input_audio/music.h"
#include "input_audio/sound_commands.h"
#include "input_audio/sound_device.h"
#include "input_audio/typed_chars.h"
