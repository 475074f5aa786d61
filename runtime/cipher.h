// The encrypt/decrypt string commands: Blowfish in ECB mode, text in, lower-case hex out.
// Each 8-byte block is two words read little-endian (byte 0 is the low byte of the left word),
// so each 4-byte half comes out byte-reversed against the big-endian published test vectors.
#pragma once

#include <cstdint>

#include "runtime/string_value.h"

struct BlowfishContext {
    uint32_t* P;  // 18 words
    uint32_t* S;  // 4 x 256 words, box k at 256k
};

// Allocates both tables (returns false, tables null, when memory cannot be had).
bool blowfish_context_init(BlowfishContext* ctx);
void blowfish_context_release(BlowfishContext* ctx);

// The published key schedule; key bytes are taken in a cycle. An empty key (length <= 0)
// schedules as a key of no bytes: the tables are keyed with nothing mixed in.
void blowfish_set_key(BlowfishContext* ctx, const uint8_t* key, int32_t length);

void blowfish_encrypt_block(const BlowfishContext* ctx, uint32_t& left, uint32_t& right);
void blowfish_decrypt_block(const BlowfishContext* ctx, uint32_t& left, uint32_t& right);

// n rounded up to a multiple of 8 (0 for n <= 0).
int32_t blowfish_padded_length(int32_t n);

// Enciphers n bytes block by block, zero-filling the last partial block; output needs room for
// blowfish_padded_length(n) bytes. input and output may be the same buffer (it then needs
// that room too). Returns the padded length.
int32_t blowfish_encrypt(const BlowfishContext* ctx, const uint8_t* input, uint8_t* output,
                         int32_t n);
// Deciphers every whole block that starts below n; both buffers need room for those blocks.
void blowfish_decrypt(const BlowfishContext* ctx, const uint8_t* input, uint8_t* output,
                      int32_t n);

// The language commands. decrypt_from_hex lower-cases the caller's hex string in place ('A' to
// 'Z' only) and reads it from there; malformed hex gives meaningless text, never a failure.
RtString encrypt_to_hex(const RtString& key, const RtString& text);
RtString decrypt_from_hex(const RtString& key, RtString& hex);
