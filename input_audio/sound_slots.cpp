// The sound slots: RIFF/WAVE loading into buffers of the device's mixer, duplicates for
// overlapping plays, and the play, stop and status operations on them.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "input_audio/sound_device.h"
#include "platform/file_io.h"
#include "platform/sound_buffers.h"
#include "runtime/byte_order.h"
#include "system/error_log.h"

namespace {

bool device_ready(const SoundSlot* slot) {
    return slot->device && slot->device->direct_sound != 0;
}

bool stop_and_rewind(uint32_t buffer) {
    return platform_sound_buffer_stop(buffer) && platform_sound_buffer_set_position(buffer, 0);
}

// Every read of the wave source needs all of its bytes: a header, chunk or sample block that
// runs past the end of the data is a broken file, never stale or missing bytes.
bool read_exact(FileChannel* channel, void* destination, int64_t count) {
    if (channel->memory_base && (channel->position < 0 || count > channel->size - channel->position))
        return false;
    return file_channel_read(channel, destination, count);
}

bool seek_to(FileChannel* channel, int64_t position) {
    if (position < 0) return false;
    if (channel->handle != PLATFORM_FILE_NONE &&
        platform_file_seek(channel->handle, position, PLATFORM_SEEK_START) < 0) {
        return false;
    }
    channel->position = position;
    return true;
}


// Moves to the body of the next chunk with that id, skipping others by their exact size (no pad
// byte); the body's size goes to size.
bool find_chunk(FileChannel* channel, const char* id, uint32_t* size) {
    for (;;) {
        uint8_t header[8];
        if (!read_exact(channel, header, 8)) return false;
        uint32_t body = load_le32(header + 4);
        if (std::memcmp(header, id, 4) == 0) {
            *size = body;
            return true;
        }
        if (!seek_to(channel, channel->position + int64_t(body))) return false;
    }
}

// Format tags of the samples: plain PCM, the two companded 8-bit codes (widened to 16-bit PCM as
// they are read), and the extensible form, whose sub-format names one of those.
constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagALaw = 6;
constexpr uint16_t kTagMuLaw = 7;
constexpr uint16_t kTagExtensible = 0xFFFE;
// An extensible format body: the 16 plain bytes, then its size, valid bits, channel mask and the
// sub-format, whose first two bytes are a plain tag and whose other 14 are always these.
constexpr uint32_t kExtensibleBody = 40;
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

int16_t mu_law_to_pcm(uint8_t code) {
    const int u = ~code & 0xFF;
    const int magnitude = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
    return int16_t(u & 0x80 ? 0x84 - magnitude : magnitude - 0x84);
}

int16_t a_law_to_pcm(uint8_t code) {
    const int a = code ^ 0x55;
    const int segment = (a & 0x70) >> 4;
    int magnitude = (a & 0x0F) << 4;
    if (segment == 0) {
        magnitude += 8;
    } else {
        magnitude = (magnitude + 0x108) << (segment - 1);
    }
    return int16_t(a & 0x80 ? magnitude : -magnitude);
}

// How the samples are coded: the plain tag, which for the extensible form is its sub-format's.
struct SampleCode {
    enum Sub { NONE, PLAIN, MISSING, UNKNOWN };
    uint16_t tag = 0;  // 0 unless a plain tag was found
    Sub sub = NONE;    // the extensible form's sub-format: a plain tag, missing (too short a
                       // body) or not one of the plain tags' forms
};

// Reads the rest of the format body and the code of its samples.
bool read_sample_code(FileChannel* channel, uint16_t tag, uint32_t fmt_size, SampleCode* code) {
    code->tag = tag;
    if (tag == kTagExtensible) {
        code->tag = 0;
        code->sub = SampleCode::MISSING;
        if (fmt_size >= kExtensibleBody) {
            uint8_t extension[kExtensibleBody - 16];
            if (!read_exact(channel, extension, sizeof extension)) return false;
            fmt_size -= sizeof extension;
            const bool plain = std::memcmp(extension + 10, kSubFormatTail, 14) == 0;
            code->sub = plain ? SampleCode::PLAIN : SampleCode::UNKNOWN;
            if (plain) code->tag = load_le16(extension + 8);
        }
    }
    return fmt_size <= 16 || seek_to(channel, channel->position + int64_t(fmt_size - 16));
}

// Only 8- and 16-bit PCM and 8-bit companded codes play.
bool sample_code_supported(const SampleCode& code, uint16_t bits) {
    if (code.sub == SampleCode::MISSING || code.sub == SampleCode::UNKNOWN) return false;
    if (code.tag == kTagPcm) return bits == 8 || bits == 16;
    return (code.tag == kTagALaw || code.tag == kTagMuLaw) && bits == 8;
}

// One log line per refused file, naming the code its samples are in.
void refuse_sample_code(const char* name, const SampleCode& code, uint16_t bits) {
    char form[80];
    switch (code.sub) {
    case SampleCode::NONE:
        std::snprintf(form, sizeof form, "format tag %u", unsigned(code.tag));
        break;
    case SampleCode::PLAIN:
        std::snprintf(form, sizeof form, "format tag %u with sub-format %u",
                      unsigned(kTagExtensible), unsigned(code.tag));
        break;
    case SampleCode::MISSING:
        std::snprintf(form, sizeof form, "format tag %u without a sub-format", unsigned(kTagExtensible));
        break;
    case SampleCode::UNKNOWN:
        std::snprintf(form, sizeof form, "format tag %u with an unknown sub-format",
                      unsigned(kTagExtensible));
        break;
    }
    char line[1200];
    std::snprintf(line, sizeof line, "WAVE %.1024s: %s at %u bits per sample is not supported\n",
                  name, form, unsigned(bits));
    error_log_append(line);
}

// Creates buffer 0 for the format: first with volume and pan control, then without (a device
// that cannot offer the controls still plays the sound).
bool create_buffer_zero(SoundSlot* slot, const PlatformSoundFormat& format, uint32_t bytes) {
    uint32_t mixer = slot->device->direct_sound;
    uint32_t b = platform_sound_buffer_create(mixer, format, bytes, true);
    if (b == 0) b = platform_sound_buffer_create(mixer, format, bytes, false);
    if (b == 0) {
        slot->device = nullptr;
        return false;
    }
    if (slot->buffers[0]) platform_sound_buffer_release(slot->buffers[0]);
    slot->buffers[0] = b;
    return true;
}

// Fills a locked range of buffer 0 from the channel with reader (exact or clipped).
template <typename Reader>
bool fill_locked(uint32_t buffer, uint32_t bytes, Reader read) {
    SoundLock lock{};
    if (!platform_sound_buffer_lock(buffer, 0, bytes, true, &lock)) return false;
    bool ok = read(lock.part1, lock.bytes1);
    if (ok && lock.bytes2 > 0) ok = read(lock.part2, lock.bytes2);
    bool unlocked = platform_sound_buffer_unlock(buffer, lock);
    return ok && unlocked;
}

}  // namespace

int32_t sound_volume_to_hundredths(int32_t volume) {
    if (volume < 1) return -10000;
    return int32_t(std::log10(double(volume) / 100.0) * 2000.0);
}

void sound_slot_clear_fields(SoundSlot* slot) {
    slot->count = 0;
    slot->current = 0;
    slot->file_name = nullptr;
    slot->device = nullptr;
}

void sound_slot_init(SoundSlot* slot) {
    sound_slot_clear_fields(slot);
    for (uint32_t& b : slot->buffers) b = 0;
}

void sound_slot_destroy(SoundSlot* slot) { sound_slot_release(slot); }

void sound_slot_release(SoundSlot* slot) {
    if (device_ready(slot) && slot->count > 0) {
        for (int32_t i = 0; i < slot->count && i < SOUND_SLOT_BUFFERS; ++i) {
            if (!stop_and_rewind(slot->buffers[i])) break;
        }
    }
    // Every buffer goes, including one that sound_slot_create_buffer made without a count.
    for (uint32_t& b : slot->buffers) {
        if (b) platform_sound_buffer_release(b);
        b = 0;
    }
    slot->current = 0;
    slot->count = 0;
}

void sound_slot_reset(SoundSlot* slot) {
    sound_slot_release(slot);
    sound_slot_clear_fields(slot);
}

uint8_t sound_slot_stop(SoundSlot* slot, int32_t i) {
    if (!device_ready(slot) || slot->count <= 0) return 0;
    if (i >= 0 && i < slot->count) return stop_and_rewind(slot->buffers[i]) ? 1 : 0;
    for (int32_t k = 0; k < slot->count; ++k) {
        if (!stop_and_rewind(slot->buffers[k])) return 0;
    }
    return 1;
}

uint32_t sound_slot_next_buffer(SoundSlot* slot) {
    if (slot->current < 0 || slot->current >= SOUND_SLOT_BUFFERS) return 0;
    uint32_t b = slot->buffers[slot->current];
    if (b == 0) return 0;
    uint32_t status = 0;
    if (!platform_sound_buffer_status(b, &status)) status = 0;
    if (status & SOUND_STATUS_PLAYING) {
        // A one-buffer sound that still plays is not restarted.
        if (slot->count < 2) return 0;
        slot->current = slot->current + 1 >= slot->count ? 0 : slot->current + 1;
        b = slot->buffers[slot->current];
        if (!platform_sound_buffer_status(b, &status)) status = 0;
        if (status & SOUND_STATUS_PLAYING) stop_and_rewind(b);
    }
    if ((status & SOUND_STATUS_LOST) && !platform_sound_buffer_restore(b)) return 0;
    return b;
}

uint8_t sound_slot_read_wave(SoundSlot* slot) {
    if (!slot->file_name || !*slot->file_name || !device_ready(slot)) return 0;
    FileChannel channel;
    if (!file_channel_open(&channel, slot->file_name)) return 0;
    uint8_t ok = 0;
    do {
        uint8_t header[12];
        if (!read_exact(&channel, header, 12)) break;
        if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) break;

        uint32_t fmt_size = 0;
        if (!find_chunk(&channel, "fmt ", &fmt_size)) break;
        uint8_t fmt[16];
        if (!read_exact(&channel, fmt, 16)) break;
        uint16_t channels = load_le16(fmt + 2);
        uint32_t rate = load_le32(fmt + 4);
        uint16_t block_align = load_le16(fmt + 12);
        uint16_t bits = load_le16(fmt + 14);
        SampleCode code;
        if (!read_sample_code(&channel, load_le16(fmt), fmt_size, &code)) break;
        // Samples in a code or width the slots do not know would play as noise or not at all.
        if (!sample_code_supported(code, bits)) {
            refuse_sample_code(slot->file_name, code, bits);
            break;
        }
        const uint16_t tag = code.tag;
        const bool companded = tag == kTagALaw || tag == kTagMuLaw;

        uint32_t data_size = 0;
        if (!find_chunk(&channel, "data", &data_size)) break;
        // A file that declares no channels is broken; one that is shorter than its data chunk
        // fails before any buffer is made for it.
        if (channels == 0) break;
        if (int64_t(data_size) > channel.size - channel.position) break;
        if (companded && data_size > UINT32_MAX / 2) break;

        PlatformSoundFormat format{rate, uint16_t(channels < 2 ? 1 : 2), bits, block_align};
        if (companded) {
            format.bits = 16;
            format.block_align = uint16_t(block_align * 2 > UINT16_MAX ? 0 : block_align * 2);
        }
        const uint32_t bytes = companded ? data_size * 2 : data_size;
        if (!create_buffer_zero(slot, format, bytes)) break;
        ok = fill_locked(slot->buffers[0], bytes, [&](uint8_t* p, uint32_t n) {
            if (!companded) return read_exact(&channel, p, n);
            uint8_t codes[4096];
            for (uint32_t done = 0; done + 2 <= n;) {
                const uint32_t k = (n - done) / 2 < sizeof codes ? (n - done) / 2 : sizeof codes;
                if (!read_exact(&channel, codes, k)) return false;
                for (uint32_t i = 0; i < k; ++i) {
                    const int16_t v = tag == kTagMuLaw ? mu_law_to_pcm(codes[i]) : a_law_to_pcm(codes[i]);
                    store_le16(p + done + 2 * i, uint16_t(v));
                }
                done += 2 * k;
            }
            return true;
        }) ? 1 : 0;
    } while (false);
    file_channel_close(&channel);
    return ok;
}

uint8_t sound_slot_load(SoundSlot* slot, SoundDevice* device, const char* name, int32_t n) {
    sound_slot_release(slot);
    slot->current = 0;
    slot->device = device;
    n = n < 1 ? 1 : (n > SOUND_SLOT_BUFFERS ? SOUND_SLOT_BUFFERS : n);
    if (!device_ready(slot)) {
        slot->count = 0;
        slot->file_name = nullptr;
        return 0;
    }
    slot->count = n;
    slot->file_name = name;
    uint8_t read = sound_slot_read_wave(slot);
    // The name belongs to the caller; it is not kept past the load.
    slot->file_name = nullptr;
    if (!read) {
        sound_slot_release(slot);
        return 0;
    }
    for (int32_t i = 1; i < slot->count; ++i) {
        slot->buffers[i] = platform_sound_buffer_duplicate(slot->buffers[0]);
    }
    return 1;
}

int32_t sound_slot_play(SoundSlot* slot, int32_t pan, int32_t volume, int32_t play_flags) {
    if (!slot->device || slot->count == 0 || slot->device->direct_sound == 0) return -1;
    uint32_t b = sound_slot_next_buffer(slot);
    if (b == 0) return -1;
    platform_sound_buffer_set_volume(b, sound_volume_to_hundredths(volume));
    platform_sound_buffer_set_pan(b, pan);
    if (!platform_sound_buffer_play(b, (play_flags & 1) != 0)) return -1;
    return slot->current;
}

uint8_t sound_slot_is_playing(SoundSlot* slot, int32_t i) {
    if (i < 0 || i >= slot->count || i >= SOUND_SLOT_BUFFERS) return 0;
    uint32_t status = 0;
    if (!platform_sound_buffer_status(slot->buffers[i], &status)) return 0;
    return (status & SOUND_STATUS_PLAYING) ? 1 : 0;
}

void sound_slot_set_volume(SoundSlot* slot, int32_t v) {
    if (!device_ready(slot) || slot->count <= 0) return;
    int32_t hundredths = sound_volume_to_hundredths(v);
    for (int32_t i = 0; i < slot->count && i < SOUND_SLOT_BUFFERS; ++i) {
        platform_sound_buffer_set_volume(slot->buffers[i], hundredths);
    }
}

uint8_t sound_slot_create_buffer(SoundSlot* slot, uint32_t bytes, uint32_t rate, uint16_t bits,
                                 uint16_t block_align, int32_t stereo) {
    if (!device_ready(slot)) return 0;
    PlatformSoundFormat format{rate, uint16_t(stereo ? 2 : 1), bits, block_align};
    return create_buffer_zero(slot, format, bytes) ? 1 : 0;
}

uint8_t sound_slot_fill_buffer(SoundSlot* slot, FileChannel* source, uint32_t bytes,
                               int32_t position) {
    if (!source || slot->buffers[0] == 0) return 0;
    if (position != -1) {
        if (!file_channel_is_open(*source)) return 0;
        if (source->handle != PLATFORM_FILE_NONE) {
            if (!seek_to(source, position)) return 0;
        } else {
            if (position < 0 || position > source->size) return 0;
            source->position = position;
        }
    }
    // A memory source hands over what it has left; a disk file needs every byte.
    auto read = [&](uint8_t* p, uint32_t n) {
        if (source->memory_base && (source->position < 0 || source->position >= source->size))
            return false;
        return file_channel_read(source, p, n);
    };
    return fill_locked(slot->buffers[0], bytes, read) ? 1 : 0;
}
