// Sound buffers and the software mixer that plays them: static PCM buffers with their own play
// position, volume (hundredths of a decibel, -10000..0) and pan (-10000 left .. 10000 right),
// duplicates that share one buffer's samples, and streams that a producer keeps filling. Each
// buffer belongs to a mixer, which renders all of its playing buffers as 16-bit stereo at its own
// rate. The audio output (audio_output.h) feeds the device from the mixers attached to it.
#pragma once

#include <cstdint>

struct PlatformSoundFormat {
    uint32_t rate;         // frames per second
    uint16_t channels;     // 1 or 2
    uint16_t bits;         // 8 (unsigned) or 16 (signed little-endian)
    uint16_t block_align;  // bytes per frame; at least channels * bits / 8 (extra bytes skipped)
};

// Status bits.
constexpr uint32_t SOUND_STATUS_PLAYING = 1;
constexpr uint32_t SOUND_STATUS_LOST = 2;  // never set here: buffers live in ordinary memory
constexpr uint32_t SOUND_STATUS_LOOPING = 4;

constexpr int32_t SOUND_VOLUME_MIN = -10000;  // silence
constexpr int32_t SOUND_VOLUME_MAX = 0;
constexpr int32_t SOUND_PAN_LEFT = -10000;
constexpr int32_t SOUND_PAN_RIGHT = 10000;

// Accepted ranges of a buffer.
constexpr uint32_t SOUND_RATE_MIN = 100;
constexpr uint32_t SOUND_RATE_MAX = 200000;
constexpr uint32_t SOUND_BYTES_MIN = 4;
constexpr uint32_t SOUND_BYTES_MAX = 0x0FFFFFFF;

// Mixers. A mixer renders at frequency frames per second; 0 when the frequency is out of range.
uint32_t platform_sound_mixer_create(int32_t frequency);
// The mixer's rate; 0 when it does not exist.
int32_t platform_sound_mixer_frequency(uint32_t mixer);
// Releases every buffer and stream of the mixer, then the mixer.
void platform_sound_mixer_destroy(uint32_t mixer);
// Renders the next frames (stereo pairs) of every playing buffer and stream; add mixes into what
// out holds (saturating), else out is overwritten. Positions move on as a device would move them.
void platform_sound_mixer_render(uint32_t mixer, int16_t* out, int32_t frames, bool add);
// Marks the mixer as one that the audio output renders (audio_output.cpp).
void platform_sound_mixer_attach(uint32_t mixer, bool attached);
// Renders every attached mixer into out (added); what the output device's callback calls.
void platform_sound_mix_attached(int16_t* out, int32_t frames);

// Buffers. Every call on a buffer that does not exist (0, released, or its mixer destroyed) fails.
// A new buffer of bytes zero bytes (silence), stopped at position 0, volume 0, pan 0; 0 when the
// mixer does not exist, the format is not one the mixer plays or bytes is outside 4..0x0FFFFFFF.
// Without controls, volume and pan cannot be changed.
uint32_t platform_sound_buffer_create(uint32_t mixer, const PlatformSoundFormat& format,
                                      uint32_t bytes, bool controls);
// A new buffer over the same samples, with its own position, state, volume and pan (copied).
uint32_t platform_sound_buffer_duplicate(uint32_t buffer);
bool platform_sound_buffer_release(uint32_t buffer);

// Write access to the samples: bytes from offset (or from the write cursor), in up to two parts
// when the range wraps past the end. While any lock on the samples is held the mixer renders
// the buffer (and its duplicates) as silence, so writes never race the device.
struct SoundLock {
    uint8_t* part1;
    uint32_t bytes1;
    uint8_t* part2;  // null when the range does not wrap
    uint32_t bytes2;
};
bool platform_sound_buffer_lock(uint32_t buffer, uint32_t offset, uint32_t bytes,
                                bool from_write_cursor, SoundLock* out);
bool platform_sound_buffer_unlock(uint32_t buffer, const SoundLock& lock);

// Starts at the current position; looping plays on from the start at the end, else the buffer
// stops at its end and goes back to position 0.
bool platform_sound_buffer_play(uint32_t buffer, bool looping);
// Stops and keeps the position.
bool platform_sound_buffer_stop(uint32_t buffer);
// Byte offset of the next frame played (rounded down to a frame); false past the end.
bool platform_sound_buffer_set_position(uint32_t buffer, uint32_t byte_offset);
// The play cursor and the write cursor (the same here) in bytes.
bool platform_sound_buffer_get_position(uint32_t buffer, uint32_t* play, uint32_t* write);
bool platform_sound_buffer_status(uint32_t buffer, uint32_t* status);
// Nothing is ever lost here, so a restore only checks that the buffer exists.
bool platform_sound_buffer_restore(uint32_t buffer);
// False without controls or outside the range; the old value stays.
bool platform_sound_buffer_set_volume(uint32_t buffer, int32_t hundredths_db);
bool platform_sound_buffer_get_volume(uint32_t buffer, int32_t* hundredths_db);
bool platform_sound_buffer_set_pan(uint32_t buffer, int32_t pan);
bool platform_sound_buffer_get_pan(uint32_t buffer, int32_t* pan);
bool platform_sound_buffer_format(uint32_t buffer, PlatformSoundFormat* format, uint32_t* bytes);

// Linear gains of a volume and a pan as the mixer applies them: left and right factors.
void platform_sound_gains(int32_t volume, int32_t pan, float* left, float* right);

// Streams: 16-bit stereo frames at the mixer's rate, played as they are written (always at
// volume 0, pan 0). Written frames wait in the stream until the mixer takes them.
uint32_t platform_sound_stream_create(uint32_t mixer);
// Appends frames; false when the stream does not exist.
bool platform_sound_stream_write(uint32_t stream, const int16_t* stereo, int32_t frames);
// Frames written but not yet rendered; -1 when the stream does not exist.
int64_t platform_sound_stream_queued(uint32_t stream);
bool platform_sound_stream_release(uint32_t stream);

// Live buffers and streams of every mixer (for leak checks).
int32_t platform_sound_buffer_count();
