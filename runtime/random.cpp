// ISAAC round and seeding. Every draw runs a full 256-step round and uses only its first word.
#include "runtime/random.h"

#include <cstring>

// Expands a 32-bit seed into 256 words of state and turns each round over them into one number.
// Seeding and drawing share this single object, so a draw depends on the seed and on how many
// rounds have run since, whoever asked for them; the same seed replays the same sequence.
IsaacState isaac_state;

namespace {

void mix(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d,
         uint32_t& e, uint32_t& f, uint32_t& g, uint32_t& h) {
    a ^= b << 11; d += a; b += c;
    b ^= c >> 2;  e += b; c += d;
    c ^= d << 8;  f += c; d += e;
    d ^= e >> 16; g += d; e += f;
    e ^= f << 10; h += e; f += g;
    f ^= g >> 4;  a += f; g += h;
    g ^= h << 8;  b += g; h += a;
    h ^= a >> 9;  c += h; a += b;
}

}  // namespace

uint32_t isaac_generate() {
    IsaacState& s = isaac_state;
    s.c = s.c + 1;
    s.b = s.b + s.c;
    for (int i = 0; i < 256; ++i) {
        // Kept because memory[i] is overwritten below, while the result word still needs the old
        // value.
        uint32_t x = s.memory[i];
        switch (i & 3) {
            case 0: s.a ^= s.a << 13; break;
            case 1: s.a ^= s.a >> 6; break;
            case 2: s.a ^= s.a << 2; break;
            default: s.a ^= s.a >> 16; break;
        }
        // From i = 128 on this reads a word already replaced in this round: i = 200 wraps to 72.
        s.a += s.memory[(i + 128) & 255];
        uint32_t y = s.memory[(x >> 2) & 255] + s.a + s.b;
        s.memory[i] = y;
        s.b = s.memory[(y >> 10) & 255] + x;
        s.results[i] = s.b;
    }
    return s.results[0];
}

void isaac_seed(uint32_t seed) {
    IsaacState& s = isaac_state;
    std::memset(&s, 0, sizeof s);
    uint32_t a, b, c, d, e, f, g, h;
    a = b = c = d = e = f = g = h = 0x9e3779b9u;

    // The seed only enters here; the words this pass stores are overwritten below.
    for (int k = 0; k < 256; k += 8) {
        a += seed;
        mix(a, b, c, d, e, f, g, h);
        uint32_t* m = &s.memory[k];
        m[0] = a; m[1] = b; m[2] = c; m[3] = d; m[4] = e; m[5] = f; m[6] = g; m[7] = h;
    }
    for (int i = 0; i < 4; ++i) mix(a, b, c, d, e, f, g, h);

    for (int pass = 0; pass < 2; ++pass) {
        // The first pass reads results, still zero from the memset, so it adds nothing; the second
        // folds the words just stored back in, reading each block before overwriting it.
        const uint32_t* src = pass == 0 ? s.results : s.memory;
        for (int k = 0; k < 256; k += 8) {
            a += src[k]; b += src[k + 1]; c += src[k + 2]; d += src[k + 3];
            e += src[k + 4]; f += src[k + 5]; g += src[k + 6]; h += src[k + 7];
            mix(a, b, c, d, e, f, g, h);
            uint32_t* m = &s.memory[k];
            m[0] = a; m[1] = b; m[2] = c; m[3] = d; m[4] = e; m[5] = f; m[6] = g; m[7] = h;
        }
    }
    isaac_generate();
}

void random_seed(int32_t seed) { isaac_seed(uint32_t(seed)); }

int32_t random_int(int32_t n) {
    if (n <= 0) return 0;
    // Unsigned, so n = 2147483647 gives 2147483648 without overflow; the remainder is at most n
    // and fits the cast.
    uint32_t range = uint32_t(n) + 1u;
    return int32_t(isaac_generate() % range);
}
