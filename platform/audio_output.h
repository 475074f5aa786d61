// The sound output device: opened once with the engine's primary format, closed at shutdown.
#pragma once

#include <cstdint>

struct PlatformAudioFormat {
    int frequency;  // samples per second
    int channels;
    int bits;       // bits per sample (8 or 16)
};

// Opens the default output device (SDL's audio driver; "dummy" in tests). 0 when there is none;
// the reason is kept in platform_audio_last_error().
uint32_t platform_audio_open(const PlatformAudioFormat& wanted, PlatformAudioFormat* obtained);
void platform_audio_close(uint32_t device);
const char* platform_audio_last_error();
