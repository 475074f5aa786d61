// Audio output over SDL_mixer: its device plays the music, and its post-mix callback adds the
// sound buffers of every attached mixer.
#include "platform/audio_output.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <mutex>
#include <string>
#include <unordered_set>

#include "platform/sound_buffers.h"

namespace {

// Counts the mixers and other holders that share one output device: the first hold starts SDL
// audio if needed and opens the device, later ones only raise the count, and the release that
// brings it to zero closes the device. Output opens, closes, acquire and release take state_lock
// before calling the _locked helpers, which rely on it being held. Each mixer in output_mixers
// stands for one hold, so closing an offline mixer leaves the count alone.
constexpr int DEFAULT_FREQUENCY = 22050;

std::mutex state_lock;  // the holders' count and mixer set (main thread in practice)
std::string last_error;
int holders = 0;
bool audio_subsystem_ours = false;
int device_frequency = 0;
std::unordered_set<uint32_t> output_mixers;

void SDLCALL post_mix(void*, Uint8* stream, int len) {
    // A frame is two 16-bit samples, 4 bytes, so a len of 4096 gives 1024 frames.
    platform_sound_mix_attached(reinterpret_cast<int16_t*>(stream), len / 4);
}

bool device_open_locked(int frequency) {
    // The first holder fixes the rate: a later call shares the device as it is, and its frequency
    // has no effect.
    if (holders > 0) {
        ++holders;
        return true;
    }
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            last_error = SDL_GetError();
            return false;
        }
        // Remembered so that closing shuts the subsystem down only when it was started here, not
        // when the program already had it running.
        audio_subsystem_ours = true;
    }
    // No format change allowed: SDL converts for the hardware, so the mix is always S16 stereo.
    if (Mix_OpenAudioDevice(frequency, AUDIO_S16SYS, 2, 1024, nullptr, 0) != 0) {
        last_error = Mix_GetError();
        if (audio_subsystem_ours) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audio_subsystem_ours = false;
        return false;
    }
    int freq = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&freq, &format, &channels);
    device_frequency = freq > 0 ? freq : frequency;
    Mix_SetPostMix(post_mix, nullptr);
    holders = 1;
    return true;
}

void device_close_locked() {
    // With two holders the first release leaves 1 and returns, the second reaches 0 and closes; a
    // release at zero changes nothing.
    if (holders <= 0 || --holders > 0) return;
    Mix_SetPostMix(nullptr, nullptr);
    Mix_HaltMusic();
    Mix_CloseAudio();
    if (audio_subsystem_ours) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio_subsystem_ours = false;
    device_frequency = 0;
}

}  // namespace

uint32_t platform_audio_open(const PlatformAudioFormat& wanted, PlatformAudioFormat* obtained) {
    std::lock_guard<std::mutex> guard(state_lock);
    int frequency = wanted.frequency > 0 ? wanted.frequency : DEFAULT_FREQUENCY;
    if (!device_open_locked(frequency)) return 0;
    // Made at the device's rate rather than the wanted one, since post_mix hands the mixers the
    // device's own stream.
    uint32_t mixer = platform_sound_mixer_create(device_frequency);
    if (mixer == 0) {
        last_error = "no mixer at the device's rate";
        // Gives back the hold taken above, which no mixer would ever release.
        device_close_locked();
        return 0;
    }
    platform_sound_mixer_attach(mixer, true);
    output_mixers.insert(mixer);
    if (obtained) {
        obtained->frequency = device_frequency;
        obtained->channels = 2;
        obtained->bits = 16;
    }
    return mixer;
}

uint32_t platform_audio_open_offline(int frequency) { return platform_sound_mixer_create(frequency); }

void platform_audio_render(uint32_t mixer, int16_t* stereo, int32_t frames) {
    platform_sound_mixer_render(mixer, stereo, frames, false);
}

void platform_audio_close(uint32_t mixer) {
    if (mixer == 0) return;
    std::lock_guard<std::mutex> guard(state_lock);
    platform_sound_mixer_destroy(mixer);
    if (output_mixers.erase(mixer)) device_close_locked();
}

bool platform_audio_output_acquire() {
    std::lock_guard<std::mutex> guard(state_lock);
    return device_open_locked(DEFAULT_FREQUENCY);
}

void platform_audio_output_release() {
    std::lock_guard<std::mutex> guard(state_lock);
    device_close_locked();
}

const char* platform_audio_last_error() { return last_error.c_str(); }
