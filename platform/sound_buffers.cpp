// The software mixer: buffers and streams in tables keyed by id, all behind one lock that the
// device callback also takes. No SDL call is ever made while the lock is held, so the callback
// (which runs under SDL's own device lock) and the main thread cannot deadlock.
#include "platform/sound_buffers.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

// Mixes sample buffers and queued streams into 16-bit stereo. Buffers and streams belong to a
// mixer and are reached by id through tables guarded by table_lock. A render, asked for directly
// or through platform_sound_mix_attached, runs the mixer's playing buffers through mix_buffer and
// its streams through mix_stream into one float accumulator, then rounds and clamps the sum.
// Control calls change the same objects between renders, so a change is heard from the next render
// on. Helpers in the unnamed namespace that touch the tables expect the caller to hold the lock.
struct SampleData {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t size = 0;
    // Outstanding locks, counted on the data and so shared by duplicates: while it is above 0,
    // every buffer over these samples mixes as silence.
    int32_t locks = 0;
};

// One voice over sample data that duplicates may share. Play state, position, volume and pan are
// the voice's own.
struct Buffer {
    uint32_t mixer = 0;
    std::shared_ptr<SampleData> data;
    PlatformSoundFormat format{};
    uint32_t frames = 0;      // whole frames in the data
    // Volume and pan calls are refused unless this is set.
    bool controls = false;
    // Kept in step with membership in the mixer's playing list; changing one without the other
    // would list a buffer twice or leave it unheard.
    bool playing = false;
    bool looping = false;
    // The upper 32 bits are the frame, the lower 32 the fraction: 1.5 frames is 0x180000000.
    uint64_t position = 0;    // frames, 32.32 fixed point
    int32_t volume = 0;
    int32_t pan = 0;
    float gain_left = 1.0f;
    float gain_right = 1.0f;
};

struct Stream {
    uint32_t mixer = 0;
    std::vector<int16_t> samples;  // stereo pairs from read_at on
    // Counts single samples, not pairs, and stays even because reads and writes move whole pairs.
    size_t read_at = 0;
};

struct Mixer {
    int32_t frequency = 0;
    bool attached = false;
    // Not owning: the buffers table owns the objects, so a buffer has to leave this list before it
    // is erased.
    std::vector<Buffer*> playing;  // each playing buffer once
};

std::mutex table_lock;
std::unordered_map<uint32_t, std::unique_ptr<Mixer>> mixers;
// Held by pointer, so a Buffer keeps its address when the table rehashes; Mixer::playing depends
// on that.
std::unordered_map<uint32_t, std::unique_ptr<Buffer>> buffers;
std::unordered_map<uint32_t, std::unique_ptr<Stream>> streams;
uint32_t last_id = 0;
std::vector<float> accumulator;  // only touched under table_lock

// Ids are unique across all three tables. 0 is skipped when the counter wraps, because the create
// calls return it for failure.
uint32_t new_id() {
    for (;;) {
        if (++last_id == 0) last_id = 1;
        if (!mixers.count(last_id) && !buffers.count(last_id) && !streams.count(last_id)) {
            return last_id;
        }
    }
}

Buffer* find_buffer(uint32_t id) {
    auto it = buffers.find(id);
    return it == buffers.end() ? nullptr : it->second.get();
}

Mixer* find_mixer(uint32_t id) {
    auto it = mixers.find(id);
    return it == mixers.end() ? nullptr : it->second.get();
}

Stream* find_stream(uint32_t id) {
    auto it = streams.find(id);
    return it == streams.end() ? nullptr : it->second.get();
}

bool format_playable(const PlatformSoundFormat& f) {
    if (f.channels != 1 && f.channels != 2) return false;
    if (f.bits != 8 && f.bits != 16) return false;
    if (f.rate < SOUND_RATE_MIN || f.rate > SOUND_RATE_MAX) return false;
    // A larger block_align is allowed and leaves padding that read_sample steps over. 16-bit
    // stereo needs at least 2 * 2 = 4. The test also keeps block_align above 0 for the divisions
    // by it.
    return f.block_align >= f.channels * (f.bits / 8);
}

// Turns hundredths of a decibel into an amplitude factor: -600 is -6 dB, 10^(-0.3), about 0.501.
// The minimum gives exactly 0, which mix_buffer's test for silence relies on.
float decibel_gain(int32_t hundredths) {
    if (hundredths <= SOUND_VOLUME_MIN) return 0.0f;
    if (hundredths >= 0) return 1.0f;
    return float(std::pow(10.0, double(hundredths) / 2000.0));
}

void update_gains(Buffer* b) { platform_sound_gains(b->volume, b->pan, &b->gain_left, &b->gain_right); }

void unlist_playing(Buffer* b) {
    Mixer* m = find_mixer(b->mixer);
    if (!m) return;
    auto it = std::find(m->playing.begin(), m->playing.end(), b);
    if (it != m->playing.end()) m->playing.erase(it);
}

// The fraction of a frame is dropped: position 10.5 with a block_align of 4 gives byte 40.
uint32_t byte_position(const Buffer* b) {
    uint64_t frame = b->position >> 32;
    if (frame > b->frames) frame = b->frames;
    return uint32_t(frame * b->format.block_align);
}

// Both widths come out on the 16-bit scale. 8-bit samples are unsigned around 128, so 0 becomes
// -32768 and 255 becomes 32512.
float read_sample(const Buffer* b, uint32_t frame, int channel) {
    const uint8_t* p = b->data->bytes.get() + size_t(frame) * b->format.block_align;
    if (b->format.bits == 8) return float((int32_t(p[channel]) - 128) * 256);
    p += channel * 2;
    // Put together low byte first, so neither the host's byte order nor the alignment of p
    // matters.
    return float(int16_t(uint16_t(p[0] | (p[1] << 8))));
}

// Adds frames of one buffer into the accumulator; returns false once the buffer has stopped.
bool mix_buffer(Buffer* b, float* acc, int32_t frames, int32_t out_rate) {
    // Data shorter than one block has no whole frame; end would be 0 and the modulo below would
    // divide by zero.
    if (b->frames == 0) {
        b->playing = false;
        b->position = 0;
        return false;
    }
    // Source frames per output frame in 32.32: a rate of 22050 into 44100 gives 0x80000000, half a
    // frame.
    const uint64_t step = (uint64_t(b->format.rate) << 32) / uint64_t(out_rate);
    const uint64_t end = uint64_t(b->frames) << 32;
    // A silent buffer skips the sample reads but still advances, so it is at the right place when
    // it becomes audible again. For locked data this also keeps the mixer away from bytes the
    // caller is writing.
    const bool silent = b->data->locks > 0 || (b->gain_left == 0.0f && b->gain_right == 0.0f);
    const int right_channel = b->format.channels == 2 ? 1 : 0;
    for (int32_t i = 0; i < frames; ++i) {
        // Tested before reading, since set_position may have left the position exactly at the end.
        if (b->position >= end) {
            if (!b->looping) break;
            // Modulo rather than one subtraction, because a step can be longer than a very short
            // buffer: with 2 frames, position 5.25 becomes 1.25.
            b->position %= end;
        }
        if (!silent) {
            uint32_t frame = uint32_t(b->position >> 32);
            // The last frame blends into the first when looping, which avoids a click at the seam,
            // and into itself otherwise, so nothing past the data is read.
            uint32_t next = frame + 1 < b->frames ? frame + 1 : (b->looping ? 0 : frame);
            // The low 32 bits as a fraction: 0x40000000 is 0.25, so samples 100 and 200 blend to
            // 125.
            float frac = float(uint32_t(b->position)) * (1.0f / 4294967296.0f);
            float l0 = read_sample(b, frame, 0), l1 = read_sample(b, next, 0);
            float r0 = read_sample(b, frame, right_channel), r1 = read_sample(b, next, right_channel);
            acc[2 * i] += (l0 + (l1 - l0) * frac) * b->gain_left;
            acc[2 * i + 1] += (r0 + (r1 - r0) * frac) * b->gain_right;
        }
        b->position += step;
    }
    // Tested again after the loop, so a sound that ends with the last output frame stops in this
    // render and not in the next.
    if (b->position >= end) {
        if (b->looping) {
            b->position %= end;
        } else {
            b->playing = false;
            b->position = 0;
            return false;
        }
    }
    return true;
}

// Adds queued pairs as they are, without resampling or gain, so they must already be at the
// mixer's rate. When fewer than frames are queued, the rest of the block gets nothing from this
// stream.
void mix_stream(Stream* s, float* acc, int32_t frames) {
    size_t available = (s->samples.size() - s->read_at) / 2;
    size_t n = std::min(available, size_t(frames));
    const int16_t* src = s->samples.data() + s->read_at;
    for (size_t i = 0; i < 2 * n; ++i) acc[i] += float(src[i]);
    s->read_at += 2 * n;
    // Drop what has been played once it is most of the storage, so the vector stays small.
    if (s->read_at > 65536 && s->read_at * 2 > s->samples.size()) {
        // More than half has been played here, so fewer samples are moved than dropped: with 70000
        // of 100000 played, 30000 move.
        s->samples.erase(s->samples.begin(), s->samples.begin() + ptrdiff_t(s->read_at));
        s->read_at = 0;
    }
}

// The caller holds table_lock. Summing in float and clamping once at the end lets loud voices
// cancel or add up without wrapping on the way.
void render_locked(Mixer* m, uint32_t mixer_id, int16_t* out, int32_t frames, bool add) {
    accumulator.assign(size_t(frames) * 2, 0.0f);
    float* acc = accumulator.data();
    std::vector<Buffer*> still;
    still.reserve(m->playing.size());
    for (Buffer* b : m->playing) {
        // Buffers that ran out are left off the new list; mix_buffer has already cleared their
        // playing flag.
        if (mix_buffer(b, acc, frames, m->frequency)) still.push_back(b);
    }
    m->playing.swap(still);
    for (auto& entry : streams) {
        if (entry.second->mixer == mixer_id) mix_stream(entry.second.get(), acc, frames);
    }
    for (size_t i = 0; i < size_t(frames) * 2; ++i) {
        float v = acc[i] + (add ? float(out[i]) : 0.0f);
        v = std::nearbyint(v);
        // Clamped before the cast, because converting a float outside the int16_t range is
        // undefined: 40000 becomes 32767.
        out[i] = int16_t(v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v));
    }
}

}  // namespace

uint32_t platform_sound_mixer_create(int32_t frequency) {
    if (frequency < int32_t(SOUND_RATE_MIN) || frequency > int32_t(SOUND_RATE_MAX)) return 0;
    std::lock_guard<std::mutex> guard(table_lock);
    uint32_t id = new_id();
    auto m = std::make_unique<Mixer>();
    m->frequency = frequency;
    mixers[id] = std::move(m);
    return id;
}

int32_t platform_sound_mixer_frequency(uint32_t mixer) {
    std::lock_guard<std::mutex> guard(table_lock);
    Mixer* m = find_mixer(mixer);
    return m ? m->frequency : 0;
}

void platform_sound_mixer_destroy(uint32_t mixer) {
    std::lock_guard<std::mutex> guard(table_lock);
    if (!find_mixer(mixer)) return;
    for (auto it = buffers.begin(); it != buffers.end();) {
        // Playing buffers need no unlisting here, because the mixer and its list go before the
        // lock is released.
        it = it->second->mixer == mixer ? buffers.erase(it) : std::next(it);
    }
    for (auto it = streams.begin(); it != streams.end();) {
        it = it->second->mixer == mixer ? streams.erase(it) : std::next(it);
    }
    mixers.erase(mixer);
}

void platform_sound_mixer_render(uint32_t mixer, int16_t* out, int32_t frames, bool add) {
    if (!out || frames <= 0) return;
    std::lock_guard<std::mutex> guard(table_lock);
    Mixer* m = find_mixer(mixer);
    if (!m) {
        // An unknown mixer gives silence when replacing; when adding, out is left as it was.
        if (!add) std::fill(out, out + size_t(frames) * 2, int16_t(0));
        return;
    }
    render_locked(m, mixer, out, frames, add);
}

void platform_sound_mixer_attach(uint32_t mixer, bool attached) {
    std::lock_guard<std::mutex> guard(table_lock);
    if (Mixer* m = find_mixer(mixer)) m->attached = attached;
}

void platform_sound_mix_attached(int16_t* out, int32_t frames) {
    if (!out || frames <= 0) return;
    std::lock_guard<std::mutex> guard(table_lock);
    for (auto& entry : mixers) {
        // Adds to what out already holds, so the caller must have filled it, with silence if
        // nothing else.
        if (entry.second->attached) render_locked(entry.second.get(), entry.first, out, frames, true);
    }
}

uint32_t platform_sound_buffer_create(uint32_t mixer, const PlatformSoundFormat& format,
                                      uint32_t bytes, bool controls) {
    if (!format_playable(format) || bytes < SOUND_BYTES_MIN || bytes > SOUND_BYTES_MAX) return 0;
    {
        std::lock_guard<std::mutex> guard(table_lock);
        // An early refusal that saves the allocation. The check is repeated below, since the mixer
        // may be destroyed while the lock is free.
        if (!find_mixer(mixer)) return 0;
    }
    // The samples are allocated outside the lock so the device never waits on a large buffer.
    auto data = std::make_shared<SampleData>();
    // nothrow makes a failed sample allocation return 0 instead of throwing.
    data->bytes.reset(new (std::nothrow) uint8_t[bytes]);
    if (!data->bytes) return 0;
    data->size = bytes;
    // Silence is the midpoint 128 for unsigned 8-bit samples and 0 for signed 16-bit ones.
    std::fill(data->bytes.get(), data->bytes.get() + bytes, format.bits == 8 ? uint8_t(128) : uint8_t(0));
    std::lock_guard<std::mutex> guard(table_lock);
    if (!find_mixer(mixer)) return 0;
    auto b = std::make_unique<Buffer>();
    b->mixer = mixer;
    b->data = std::move(data);
    b->format = format;
    // Bytes after the last whole frame are never played: 1003 bytes at a block_align of 4 make 250
    // frames, with 3 bytes over.
    b->frames = bytes / format.block_align;
    b->controls = controls;
    uint32_t id = new_id();
    buffers[id] = std::move(b);
    return id;
}

uint32_t platform_sound_buffer_duplicate(uint32_t buffer) {
    std::lock_guard<std::mutex> guard(table_lock);
    Buffer* b = find_buffer(buffer);
    if (!b) return 0;
    // The copy shares the samples through the shared_ptr, so writes to either are heard in both;
    // volume, pan and gains start equal and then go their own way.
    auto copy = std::make_unique<Buffer>(*b);
    // The copy is on no playing list. With the flag left set, a later play would skip listing it
    // and it would stay silent.
    copy->playing = false;
    copy->looping = false;
    copy->position = 0;
    uint32_t id = new_id();
    buffers[id] = std::move(copy);
    return id;
}

bool platform_sound_buffer_release(uint32_t buffer) {
    std::lock_guard<std::mutex> guard(table_lock);
    Buffer* b = find_buffer(buffer);
    if (!b) return false;
    // Must come before the erase, or the mixer's list would keep a dangling pointer.
    unlist_playing(b);
    buffers.erase(buffer);
    return true;
}

bool platform_sound_buffer_lock(uint32_t buffer, uint32_t offset, uint32_t bytes,
                                bool from_write_cursor, SoundLock* out) {
    if (!out) return false;
    std::lock_guard<std::mutex> guard(table_lock);
    Buffer* b = find_buffer(buffer);
    if (!b) return false;
    uint32_t size = b->data->size;
    // The write cursor is the play position in this mixer, so offset is ignored in that case.
    uint32_t start = from_write_cursor ? byte_position(b) : offset;
    if (bytes == 0 || bytes > size || start > size) return false;
    if (start == size) start = 0;
    uint8_t* base = b->data->bytes.get();
    out->part1 = base + start;
    // The data is treated as a ring: with size 1000, start 900 and 300 bytes, part1 is the 100
    // bytes at 900 and part2 the 200 bytes at the front.
    out->bytes1 = std::min(bytes, size - start);
    out->bytes2 = bytes - out->bytes1;
    out->part2 = out->bytes2 ? base : nullptr;
    // Each successful lock needs its own unlock; until the count is back to 0 the data stays
    // silent. The pointers handed out are good for as long as some buffer holds the data.
    ++b->data->locks;
    return true;
}

bool platform_sound_buffer_unlock(uint32_t buffer, const SoundLock& lock) {
    std::lock_guard<std::mutex> guard(table_lock);
    Buffer* b = find_buffer(buffer);
    if (!b || b->data->locks <= 0) return false;
    const uint8_t* base = b->data->bytes.get();
    const uint8_t* end = base + b->data->size;
    if (lock.part1 < base || lock.part1 + lock.bytes1 > end) return false;
    // A second part, when there is one, starts at the front of the data, as lock hands it out.
    if (lock.part2 && (lock.part2 != base || lock.bytes2 > b->data->size)) return false;
    --b->data->locks;
    return true;
}

bool platform_sound_buffer_play(uint32_t buffer, bool looping) {
    std::lock_guard<std::mutex> guard(table_lock);
    Buffer* b = find_buffer(buffer);
    if (!b) return false;
    Mixer* m = find_mixer(b->mixer);
    if (!m) return false;
    // Also applies to a buffer that is already playing. The position is left alone, so play goes
    // on from where stop or set_position left it.
    b->looping = looping;
    if (!b->playing) {
        b->playing = true;
        m->playing.push_back(b);
    }
    return true;
}

bool platform_sound_buffer_stop(uint32_t buffer) {
    std::lock_guard<std::mutex> guard(table_lock);
    Buffer* b = find_buffer(buffer);
    if (!b) return false;
    if (b->playing) unlist_playing(b);
    // The position is kept, unlike when a sound runs out, where mix_buffer sets it back to 0.
    b->playing = false;
    b->looping = false;
    return true;
}

bool platform_sound_buffer_set_position(uint32_t buffer, uint32_t byte_offset) {
    std::lock_guard<std::mutex> guard(table_lock);
    Buffer* b = find_buffer(buffer);
    if (!b || byte_offset > b->data->size) return false;
    // Rounded down to a whole frame: byte 10 at a block_align of 4 is frame 2. An offset equal to
    // the size is accepted, and the next render of a playing buffer then wraps or stops it.
    b->position = uint64_t(byte_offset / b->format.block_align) << 32;
    return true;
}

bool platform_sound_buffer_get_position(uint32_t buffer, uint32_t* play, uint32_t* write) {
    std::lock_guard<std::mutex> guard(table_lock);
    Buffer* b = find_buffer(buffer);
    if (!b) return false;
    // Both cursors report the same byte.
    uint32_t p = byte_position(b);
    if (play) *play = p;
    if (write) *write = p;
    return true;
}

bool platform_sound_buffer_status(uint32_t buffer, uint32_t* status) {
    std::lock_guard<std::mutex> guard(table_lock);
    Buffer* b = find_buffer(buffer);
    // The playing flag falls during a render, so the end of a sound shows here only after a render
    // has reached it.
    if (!b || !status) return false;
    *status = (b->playing ? SOUND_STATUS_PLAYING : 0) |
              (b->playing && b->looping ? SOUND_STATUS_LOOPING : 0);
    return true;
}

bool platform_sound_buffer_restore(uint32_t buffer) {
    std::lock_guard<std::mutex> guard(table_lock);
    // The samples are in ordinary memory and are not lost while the buffer exists, so there is
    // nothing to reload.
    return find_buffer(buffer) != nullptr;
}

bool platform_sound_buffer_set_volume(uint32_t buffer, int32_t hundredths_db) {
    std::lock_guard<std::mutex> guard(table_lock);
    Buffer* b = find_buffer(buffer);
    if (!b || !b->controls) return false;
    // Values out of range are refused, not clamped, and leave the old volume in force.
    if (hundredths_db < SOUND_VOLUME_MIN || hundredths_db > SOUND_VOLUME_MAX) return false;
    b->volume = hundredths_db;
    // The gains are worked out when a setting changes, so the mixing loop needs no pow.
    update_gains(b);
    return true;
}

bool platform_sound_buffer_get_volume(uint32_t buffer, int32_t* hundredths_db) {
    std::lock_guard<std::mutex> guard(table_lock);
    Buffer* b = find_buffer(buffer);
    if (!b || !b->controls || !hundredths_db) return false;
    *hundredths_db = b->volume;
    return true;
}

bool platform_sound_buffer_set_pan(uint32_t buffer, int32_t pan) {
    std::lock_guard<std::mutex> guard(table_lock);
    Buffer* b = find_buffer(buffer);
    if (!b || !b->controls) return false;
    if (pan < SOUND_PAN_LEFT || pan > SOUND_PAN_RIGHT) return false;
    b->pan = pan;
    update_gains(b);
    return true;
}

bool platform_sound_buffer_get_pan(uint32_t buffer, int32_t* pan) {
    std::lock_guard<std::mutex> guard(table_lock);
    Buffer* b = find_buffer(buffer);
    if (!b || !b->controls || !pan) return false;
    *pan = b->pan;
    return true;
}

bool platform_sound_buffer_format(uint32_t buffer, PlatformSoundFormat* format, uint32_t* bytes) {
    std::lock_guard<std::mutex> guard(table_lock);
    Buffer* b = find_buffer(buffer);
    if (!b) return false;
    if (format) *format = b->format;
    if (bytes) *bytes = uint32_t(b->data->size);
    return true;
}

void platform_sound_gains(int32_t volume, int32_t pan, float* left, float* right) {
    // Uses no table and takes no lock, which lets update_gains call it with table_lock held.
    // Volume -600 with pan 600 gives about 0.25 on the left and 0.5 on the right.
    float v = decibel_gain(volume);
    // A pan attenuates the opposite side only, by the pan's value in hundredths of a decibel.
    float l = pan > 0 ? decibel_gain(-pan) : 1.0f;
    float r = pan < 0 ? decibel_gain(pan) : 1.0f;
    if (left) *left = v * l;
    if (right) *right = v * r;
}

uint32_t platform_sound_stream_create(uint32_t mixer) {
    std::lock_guard<std::mutex> guard(table_lock);
    if (!find_mixer(mixer)) return 0;
    auto s = std::make_unique<Stream>();
    s->mixer = mixer;
    uint32_t id = new_id();
    streams[id] = std::move(s);
    return id;
}

bool platform_sound_stream_write(uint32_t stream, const int16_t* stereo, int32_t frames) {
    std::lock_guard<std::mutex> guard(table_lock);
    Stream* s = find_stream(stream);
    if (!s || frames < 0 || (frames > 0 && !stereo)) return false;
    // The samples are copied, so the caller may reuse its array at once. Zero frames with a null
    // pointer is accepted and adds nothing.
    s->samples.insert(s->samples.end(), stereo, stereo + size_t(frames) * 2);
    return true;
}

int64_t platform_sound_stream_queued(uint32_t stream) {
    std::lock_guard<std::mutex> guard(table_lock);
    Stream* s = find_stream(stream);
    if (!s) return -1;
    // Whole frames not yet mixed; 0 means the stream has run dry.
    return int64_t((s->samples.size() - s->read_at) / 2);
}

bool platform_sound_stream_release(uint32_t stream) {
    std::lock_guard<std::mutex> guard(table_lock);
    // No unlisting is needed: renders find streams by walking the table, and no list holds
    // pointers to them.
    return streams.erase(stream) > 0;
}

int32_t platform_sound_buffer_count() {
    std::lock_guard<std::mutex> guard(table_lock);
    // Counts streams as well as buffers, over all mixers.
    return int32_t(buffers.size() + streams.size());
}
