// Fuzzes the RIFF/WAVE reader of the sound slots on SDL's dummy output: the input as a memory
// block and as a disk file, loaded as two buffers, played, mixed for a moment and released.
// Both sources give the same result and a released slot leaves no buffer behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "input_audio/input_audio.h"
#include "platform/sound_buffers.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

SoundDevice* open_device() {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    static SoundDevice device;
    sound_device_clear(&device);
    if (!sound_device_init(&device, 0)) {
        std::fprintf(stderr, "wave fuzzer: no audio output\n");
        std::abort();
    }
    return &device;
}

uint8_t load_and_play(SoundDevice* device, const char* name) {
    SoundSlot slot;
    sound_slot_init(&slot);
    const uint8_t loaded = sound_slot_load(&slot, device, name, 2);
    if (loaded) {
        FUZZ_CHECK(slot.count == 2 && slot.buffers[0] && slot.buffers[1]);
        FUZZ_CHECK(sound_slot_play(&slot, -3000, 70, 1) >= 0);
        sound_slot_play(&slot, 5000, 20, 0);
        int16_t out[2 * 256];
        platform_sound_mixer_render(device->direct_sound, out, 256, false);
        sound_slot_stop(&slot, -1);
    } else {
        FUZZ_CHECK(slot.count == 0);
    }
    sound_slot_destroy(&slot);
    FUZZ_CHECK(platform_sound_buffer_count() == 0);
    return loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static SoundDevice* device = open_device();
    uint8_t from_memory = 0;
    {
        FuzzMemoryFile memory(data, size);
        from_memory = load_and_play(device, memory.name());
    }
    static const std::string path = fuzz_temp_path("qx_wave_fuzz.wav");
    if (!fuzz_write_file(path, data, size)) return 0;
    FUZZ_CHECK(load_and_play(device, path.c_str()) == from_memory);
    return 0;
}
