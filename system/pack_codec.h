// The pack codec: mode 1 is a 4-byte little-endian unpacked length followed by an LZO1X stream
// (LZO1X-1 packer, safe unpacker); every other mode is the engine's own LZSS format with a
// 2048-byte history ring and a hashed match finder.
#pragma once

#include <cstdint>

#include "runtime/engine_limits.h"

constexpr int32_t CODEC_HASH_BUCKETS = 4096;
constexpr int32_t CODEC_BUCKET_DEPTH = 16;
constexpr int32_t CODEC_RING_SIZE = 2048;

struct PackCodec {
    int32_t hash_table[CODEC_HASH_BUCKETS][CODEC_BUCKET_DEPTH];  // LZSS packer; -1 = empty
    uint8_t* output = nullptr;  // malloc'd; the caller may take it over and clear the field
    int32_t output_length = 0;
    int64_t output_capacity = 0;  // bytes held at output; the appends' growth reads it
    uint8_t ring[CODEC_RING_SIZE] = {};
    uint16_t ring_position = 0;
    int32_t mode = 1;
    bool damaged = false;  // the last unpacking met a stream it could not decode
};

// A codec on the heap (it is 260 KB); null when memory cannot be had. Free with codec_destroy.
PackCodec* codec_create(int32_t mode);
void codec_destroy(PackCodec* codec);

void codec_reset_output(PackCodec* codec);
// Appends a byte to the output and to the ring. False when the output cannot grow, or has passed
// the unpacked limit at a 1 KB boundary. The buffer doubles, so a long output is copied about once.
bool codec_put_byte(PackCodec* codec, uint8_t byte);

// Unpacks input; returns the unpacked length, 0 when the stream is damaged (damaged set, output
// length 0, the buffer kept). Never reads past input_length nor writes past the output.
int32_t codec_decompress(PackCodec* codec, const uint8_t* input, int32_t input_length);

// Packs input; returns the packed length (0 on failure).
int32_t codec_compress(PackCodec* codec, const uint8_t* input, int32_t input_length);

void codec_hash_insert(int32_t (*hash_table)[CODEC_BUCKET_DEPTH], uint8_t a, uint8_t b, int32_t position);

// The LZO library's start-up check, run once; false when the library is unusable.
bool codec_library_ready();

// The longest mode 1 output codec_compress can produce for an input of n bytes.
int64_t codec_packed_bound(int64_t n);
