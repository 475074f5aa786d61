// The sound device: a mixer on the platform's audio output.
#include "input_audio/sound_device.h"

#include "platform/audio_output.h"
#include "platform/sound_buffers.h"

// Opens one mixer on the platform's audio output and keeps its handle with a capability record.
// The handle doubles as the ready flag: while it is 0, release, window changes and capability
// reads do nothing. A new record must be cleared before its first init, because init reads the
// handle to decide whether an old mixer has to be closed.
void sound_device_clear(SoundDevice* device) {
    device->direct_sound = 0;
    device->caps = SoundCaps{};
    device->window = 0;
}

int32_t sound_device_init(SoundDevice* device, WindowHandle window) {
    if (device->direct_sound != 0) sound_device_release(device);
    PlatformAudioFormat obtained{};
    uint32_t mixer = platform_audio_open(
        PlatformAudioFormat{SOUND_PRIMARY_RATE, SOUND_PRIMARY_CHANNELS, SOUND_PRIMARY_BITS},
        &obtained);
    // A machine without sound output keeps the neutral record; loads then fail and plays
    // return -1.
    if (mixer == 0) return 0;
    // Set before the capability read, which refuses to fill anything without a mixer.
    device->direct_sound = mixer;
    device->window = window;
    sound_device_read_caps(device);
    // Replaces the default rate with the one the output really granted.
    device->caps.mixing_rate = uint32_t(obtained.frequency);
    return 1;
}

void sound_device_set_window(SoundDevice* device, WindowHandle window) {
    if (device && device->direct_sound != 0) device->window = window;
}

void sound_device_release(SoundDevice* device) {
    if (!device || device->direct_sound == 0) return;
    platform_audio_close(device->direct_sound);
    device->direct_sound = 0;
}

uint8_t sound_device_read_caps(SoundDevice* device) {
    if (!device || device->direct_sound == 0) return 0;
    SoundCaps& c = device->caps;
    c.size = SOUND_CAPS_SIZE;
    c.flags = SOUND_CAPS_PRIMARY_STEREO | SOUND_CAPS_PRIMARY_16BIT | SOUND_CAPS_CONTINUOUS_RATE |
              SOUND_CAPS_EMULATED | SOUND_CAPS_SECONDARY_MONO | SOUND_CAPS_SECONDARY_STEREO |
              SOUND_CAPS_SECONDARY_8BIT | SOUND_CAPS_SECONDARY_16BIT;
    c.min_secondary_rate = SOUND_RATE_MIN;
    c.max_secondary_rate = SOUND_RATE_MAX;
    c.primary_buffers = 1;
    // A rate already stored survives, so a later read does not put 22050 over the obtained one.
    if (c.mixing_rate == 0) c.mixing_rate = SOUND_PRIMARY_RATE;
    return 1;
}
