// The output device over the platform's audio layer.
#include "input_audio/sound_device.h"

#include "platform/audio_output.h"

void sound_device_clear(SoundDevice* device) {
    device->device = 0;
    device->frequency = 0;
    device->channels = 0;
    device->bits = 0;
    device->window = 0;
}

int32_t sound_device_init(SoundDevice* device, WindowHandle window) {
    if (device->device != 0) sound_device_release(device);
    PlatformAudioFormat obtained{};
    uint32_t id = platform_audio_open(PlatformAudioFormat{22050, 2, 16}, &obtained);
    if (id == 0) return 0;  // a machine without sound output keeps the neutral record
    device->device = id;
    device->frequency = obtained.frequency;
    device->channels = obtained.channels;
    device->bits = obtained.bits;
    device->window = window;
    return 1;
}

void sound_device_set_window(SoundDevice* device, WindowHandle window) {
    if (device && device->device != 0) device->window = window;
}

void sound_device_release(SoundDevice* device) {
    if (!device || device->device == 0) return;
    platform_audio_close(device->device);
    device->device = 0;
}

void sound_slot_init(SoundSlot* slot) {
    slot->buffers = nullptr;
    slot->count = 0;
    slot->index = 0;
    slot->name = nullptr;
    slot->device = nullptr;
}

void sound_slot_destroy(SoundSlot* slot) {
    delete[] slot->name;
    sound_slot_init(slot);
}
