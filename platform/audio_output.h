// The sound output device: one SDL audio device (opened through SDL_mixer, which also plays the
// music on it) fed with the engine's primary format, and the mixers of sound buffers
// (sound_buffers.h) that it plays. Each open returns a mixer of its own; the device stays open
// while any mixer or the music player holds it.
#pragma once

#include <cstdint>

struct PlatformAudioFormat {
    int frequency;  // samples per second
    int channels;
    int bits;       // bits per sample
};

// Opens (or shares) the default output device (SDL's audio driver; "dummy" or "disk" in tests)
// and returns a new mixer attached to it. Only 16-bit stereo is mixed, so wanted asks for the
// frequency; obtained gets the device's real format. 0 when there is no output device; the reason
// is kept in platform_audio_last_error().
uint32_t platform_audio_open(const PlatformAudioFormat& wanted, PlatformAudioFormat* obtained);

// A mixer that no device plays: platform_audio_render takes its output on demand (tests, and
// programs that want the samples themselves). 0 for an unusable frequency.
uint32_t platform_audio_open_offline(int frequency);
void platform_audio_render(uint32_t mixer, int16_t* stereo, int32_t frames);

// Releases the mixer (and every buffer in it); the last holder closes the device.
void platform_audio_close(uint32_t mixer);

// Holds the output device open without a mixer (the music player); false without a device.
bool platform_audio_output_acquire();
void platform_audio_output_release();

const char* platform_audio_last_error();
