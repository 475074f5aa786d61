// Audio output over SDL: a queue-fed device, silent until something queues samples.
#include "platform/audio_output.h"

#include <SDL.h>

#include <string>

namespace {

std::string last_error;
int open_devices = 0;

}  // namespace

uint32_t platform_audio_open(const PlatformAudioFormat& wanted, PlatformAudioFormat* obtained) {
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        last_error = SDL_GetError();
        return 0;
    }
    SDL_AudioSpec want{};
    want.freq = wanted.frequency;
    want.format = wanted.bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = Uint8(wanted.channels);
    want.samples = 1024;
    SDL_AudioSpec have{};
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        last_error = SDL_GetError();
        if (open_devices == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    ++open_devices;
    if (obtained) {
        obtained->frequency = have.freq;
        obtained->channels = have.channels;
        obtained->bits = SDL_AUDIO_BITSIZE(have.format);
    }
    SDL_PauseAudioDevice(device, 0);
    return device;
}

void platform_audio_close(uint32_t device) {
    if (device == 0) return;
    SDL_CloseAudioDevice(device);
    if (--open_devices == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

const char* platform_audio_last_error() { return last_error.c_str(); }
