// The sound output device and the sound slots, as far as start-up and shutdown need them: the
// device opened on the primary format (22050 Hz, 2 channels, 16 bits) or a neutral record without
// one, and empty slots.
#pragma once

#include <cstdint>

#include "platform/window.h"

struct SoundDevice {
    uint32_t device;        // platform output device, 0 = none
    int32_t frequency;      // obtained format
    int32_t channels;
    int32_t bits;
    WindowHandle window;    // the window the device belongs to
};

struct SoundSlot {
    void* buffers;          // no sample buffers are made yet
    int32_t count;
    int32_t index;
    char* name;
    SoundDevice* device;
};

void sound_device_clear(SoundDevice* device);
// Opens the output device for window: 1 on success, else 0 (the record then stays neutral).
int32_t sound_device_init(SoundDevice* device, WindowHandle window);
void sound_device_set_window(SoundDevice* device, WindowHandle window);
void sound_device_release(SoundDevice* device);

void sound_slot_init(SoundSlot* slot);
void sound_slot_destroy(SoundSlot* slot);
