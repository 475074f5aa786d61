// The language's sound commands over the engine's sound device and its 4096 slots. Bad slot or
// channel numbers set error 7, missing or unreadable files error 3.
#pragma once

#include <cstdint>

#include "input_audio/sound_device.h"
#include "runtime/string_value.h"

// The device under the sound layer's name (the same pointer as sound_device_instance).
extern SoundDevice*& engine_sound;

// The highest slot number (4095 down to 0) that holds no sound; -1 and error 7 when all do.
int32_t cmd_sound_free_slot();

// Loads the RIFF/WAVE file (through the media finder) into slot n as buffers copies (1..4).
void cmd_sound_load(const RtString& name, uint32_t n, int32_t buffers);

// Plays slot n with pan -1..1 and volume 0..1; the channel number n * 256 + buffer, or -1 when
// nothing could play, or 0 (error 7) for a bad slot.
int32_t cmd_sound_play(uint32_t n, double pan, double volume);

// 1 while the channel's buffer plays; a bad channel is error 7 and 0.
int32_t cmd_sound_is_playing(int32_t channel);

// Stops a channel; a buffer index at or above the slot's count stops the whole slot.
void cmd_sound_stop(int32_t channel);

void cmd_sound_stop_all();
