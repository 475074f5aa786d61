// The keyed hash of the INI name index: SipHash-1-3 over the folded bytes of a name.
#include "system/ini_index.h"

namespace {

// bits must be 1 to 63, since 0 would shift right by 64, which is undefined.
inline uint64_t rotl(uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

struct SipState {
    uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1;
        v1 = rotl(v1, 13) ^ v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16) ^ v2;
        v0 += v3;
        v3 = rotl(v3, 21) ^ v0;
        v2 += v1;
        v1 = rotl(v1, 17) ^ v2;
        v2 = rotl(v2, 32);
    }

    void take(uint64_t word) {
        v3 ^= word;
        round();
        v0 ^= word;
    }
};

}  // namespace

uint64_t ini_name_hash(const char* name, uint64_t secret) {
    const uint64_t k0 = secret;
    // Derives the second half of SipHash's 128-bit key from the single 64-bit secret.
    const uint64_t k1 = rotl(k0 * 0x9E3779B97F4A7C15ull, 29) ^ 0xD6E8FEB86659FD93ull;
    SipState s{k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull,
               k0 ^ 0x6c7967656e657261ull, k1 ^ 0x7465646279746573ull};
    uint64_t word = 0;
    uint64_t length = 0;
    for (; *name; ++name, ++length) {
        // Folding before hashing gives "Video" and "VIDEO" one hash, which the index compares
        // before the names.
        word |= uint64_t(ascii_lower(static_cast<unsigned char>(*name))) << (8 * (length % 8));
        if (length % 8 == 7) {
            s.take(word);
            word = 0;
        }
    }
    // At most seven bytes are left over, so the top byte is free for the length modulo 256:
    // "Video" leaves five bytes and adds 5 << 56.
    s.take(word | length << 56);
    s.v2 ^= 0xff;
    s.round();
    s.round();
    s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}
