// The sound commands: argument checks and mapping, then the slot operations.
#include "input_audio/sound_commands.h"

#include "globals/engine_globals.h"
#include "runtime/runtime_error.h"
#include "system/archive_finder.h"

// Turns slot and channel numbers into operations on the shared slot table. Playing packs slot and
// buffer into one channel number, which the status and stop commands split again with a shift by 8
// and a mask of 255. A slot has to be loaded before it can play; until then a play gives -1. Only
// the load and free-slot commands reset the error first.
SoundDevice*& engine_sound = sound_device_instance;

namespace {

SoundSlot* slot_at(int64_t n) {
    if (!sound_slots || n < 0 || n >= SOUND_SLOT_COUNT) return nullptr;
    return &sound_slots[n];
}

// Clamps to lo..hi; NaN becomes not_a_number.
double clamp(double v, double lo, double hi, double not_a_number) {
    // NaN alone differs from itself. It would fail both comparisons below and reach the callers'
    // integer conversions, which are undefined for it.
    if (v != v) return not_a_number;
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

int32_t cmd_sound_free_slot() {
    runtime_set_error(0);
    if (sound_slots) {
        for (int32_t n = SOUND_SLOT_COUNT - 1; n >= 0; --n) {
            if (sound_slots[n].count <= 0) return n;
        }
    }
    // Also reached when there is no slot table at all.
    runtime_set_error(ERR_OUT_OF_MEMORY);
    return -1;
}

void cmd_sound_load(const RtString& name, uint32_t n, int32_t buffers) {
    runtime_set_error(0);
    if (n >= uint32_t(SOUND_SLOT_COUNT)) {
        runtime_set_error(ERR_OUT_OF_MEMORY);
        return;
    }
    char resolved[ARCHIVE_NAME_MAX];
    if (!archive_finder_lookup(media_finder, name.text, resolved, true)) {
        runtime_set_error(ERR_NO_SUCH_FILE);
        return;
    }
    SoundSlot* slot = slot_at(n);
    if (!slot || !sound_slot_load(slot, engine_sound, resolved, buffers)) {
        runtime_set_error(ERR_NO_SUCH_FILE);
    }
}

int32_t cmd_sound_play(uint32_t n, double pan, double volume) {
    if (n > uint32_t(SOUND_SLOT_COUNT - 1)) {
        runtime_set_error(ERR_OUT_OF_MEMORY);
        return 0;
    }
    SoundSlot* slot = slot_at(n);
    if (!slot) return -1;
    double p = clamp(pan, -1.0, 1.0, 0.0);  // no number: the middle
    // The fraction is cut off: 0.5 gives 50, while 0.009 gives 0 and so silence.
    int32_t v = int32_t(clamp(volume * 100.0, 0.0, 100.0, 0.0));
    int32_t r = sound_slot_play(slot, int32_t(p * 10000.0), v, 0);
    if (r < 0) return r;
    // Slot 3, buffer 2 gives 770; 770 >> 8 is 3 and 770 & 255 is 2.
    return int32_t(n) * 256 + r;
}

int32_t cmd_sound_is_playing(int32_t channel) {
    int32_t n = channel >> 8;
    SoundSlot* slot = slot_at(n);
    if (n < 0 || n >= SOUND_SLOT_COUNT) {
        runtime_set_error(ERR_OUT_OF_MEMORY);
        return 0;
    }
    if (!slot) return 0;
    return sound_slot_is_playing(slot, channel & 255);
}

void cmd_sound_stop(int32_t channel) {
    if (channel < 0) return;
    SoundSlot* slot = slot_at(channel >> 8);
    if (slot) sound_slot_stop(slot, channel & 255);
}

void cmd_sound_stop_all() {
    for (int32_t n = 0; n < SOUND_SLOT_COUNT; ++n) {
        // -1 is no buffer index, so the slot stops all its buffers.
        if (SoundSlot* slot = slot_at(n)) sound_slot_stop(slot, -1);
    }
}
