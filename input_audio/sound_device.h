// The sound device and the sound slots. The device is a mixer on the audio output, opened on the
// primary format (PCM, 2 channels, 22050 Hz, 16 bits); without an output it stays neutral and
// every load fails. A slot holds one RIFF/WAVE sound as one to four buffers with the same
// samples, so that a sound can overlap itself; a playing sound is named by its channel number,
// slot * 256 + buffer index.
#pragma once

#include <cstdint>

#include "platform/window.h"
#include "system/file_channel.h"

constexpr int32_t SOUND_SLOT_BUFFERS = 4;
constexpr int32_t SOUND_PRIMARY_RATE = 22050;
constexpr int32_t SOUND_PRIMARY_CHANNELS = 2;
constexpr int32_t SOUND_PRIMARY_BITS = 16;
constexpr uint32_t SOUND_CAPS_SIZE = 96;

// Capability bits of SoundCaps::flags.
constexpr uint32_t SOUND_CAPS_PRIMARY_MONO = 0x1;
constexpr uint32_t SOUND_CAPS_PRIMARY_STEREO = 0x2;
constexpr uint32_t SOUND_CAPS_PRIMARY_8BIT = 0x4;
constexpr uint32_t SOUND_CAPS_PRIMARY_16BIT = 0x8;
constexpr uint32_t SOUND_CAPS_CONTINUOUS_RATE = 0x10;
constexpr uint32_t SOUND_CAPS_EMULATED = 0x20;  // mixed in software
constexpr uint32_t SOUND_CAPS_SECONDARY_MONO = 0x100;
constexpr uint32_t SOUND_CAPS_SECONDARY_STEREO = 0x200;
constexpr uint32_t SOUND_CAPS_SECONDARY_8BIT = 0x400;
constexpr uint32_t SOUND_CAPS_SECONDARY_16BIT = 0x800;

struct SoundCaps {
    uint32_t size;                // SOUND_CAPS_SIZE once read
    uint32_t flags;
    uint32_t min_secondary_rate;
    uint32_t max_secondary_rate;
    uint32_t primary_buffers;
    uint32_t mixing_rate;         // the rate the device really runs at
};

struct SoundDevice {
    uint32_t direct_sound;  // the device's mixer on the audio output; 0 = none
    SoundCaps caps;
    WindowHandle window;    // the window the device is bound to
};

struct SoundSlot {
    int32_t count;                          // buffers, 0 = empty, 1..4 when loaded
    int32_t current;                        // buffer of the last play
    const char* file_name;                  // the name being loaded; null outside a load
    SoundDevice* device;                    // set by the load; null when no device is usable
    uint32_t buffers[SOUND_SLOT_BUFFERS];   // 0 = none; 1..count-1 duplicate buffer 0
};

// Device.
void sound_device_clear(SoundDevice* device);
// 1 when the device is ready; 0 without an audio output (the record stays neutral).
int32_t sound_device_init(SoundDevice* device, WindowHandle window);
void sound_device_set_window(SoundDevice* device, WindowHandle window);
// Closes the mixer (its buffers go with it) and nulls it.
void sound_device_release(SoundDevice* device);
// 0 without a mixer; else fills caps (size 96) and returns 1.
uint8_t sound_device_read_caps(SoundDevice* device);

// Slots.
void sound_slot_init(SoundSlot* slot);
void sound_slot_destroy(SoundSlot* slot);
// Stops and rewinds the buffers, releases them; count and current 0.
void sound_slot_release(SoundSlot* slot);
// sound_slot_release, then count, current, file_name and device zero.
void sound_slot_reset(SoundSlot* slot);
// Zeroes count, current, file_name and device without releasing anything.
void sound_slot_clear_fields(SoundSlot* slot);
// Stops and rewinds buffer i; any i outside 0..count-1 stops every buffer. 0 on failure or when
// nothing is loaded.
uint8_t sound_slot_stop(SoundSlot* slot, int32_t i);
// The buffer for the next play (see sound_slot_play), 0 for none.
uint32_t sound_slot_next_buffer(SoundSlot* slot);
// Reads the RIFF/WAVE file_name into buffer 0 (created to fit). 1 on success.
uint8_t sound_slot_read_wave(SoundSlot* slot);
// Loads name (a path or a "mem://" name) as n buffers (n clamped to 1..4). 1 on success; on
// failure the slot is empty.
uint8_t sound_slot_load(SoundSlot* slot, SoundDevice* device, const char* name, int32_t n);
// Plays the next buffer with pan -10000..10000 and volume 0..100 (log10 rule: 100 -> 0, 50 ->
// -602, 10 -> -2000 hundredths of a decibel, below 1 -> silence); play_flags bit 0 loops.
// Returns the buffer index played, or -1.
int32_t sound_slot_play(SoundSlot* slot, int32_t pan, int32_t volume, int32_t play_flags);
uint8_t sound_slot_is_playing(SoundSlot* slot, int32_t i);
// Gives every buffer the volume v (0..100, the same rule as sound_slot_play).
void sound_slot_set_volume(SoundSlot* slot, int32_t v);
// Creates buffer 0 for bytes of PCM (2 channels when stereo is non-zero, else 1); count stays.
uint8_t sound_slot_create_buffer(SoundSlot* slot, uint32_t bytes, uint32_t rate, uint16_t bits,
                                 uint16_t block_align, int32_t stereo);
// Fills buffer 0 with bytes from an open channel at position (-1: where the channel stands).
uint8_t sound_slot_fill_buffer(SoundSlot* slot, FileChannel* source, uint32_t bytes,
                               int32_t position);

// The volume rule: hundredths of a decibel for a volume of 0..100.
int32_t sound_volume_to_hundredths(int32_t volume);
