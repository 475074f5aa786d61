// Pack codec: LZO1X through liblzo2 in mode 1, and the engine's LZSS format in every other mode.
// Both unpackers treat their input as untrusted: archives come from outside the program.
#include "system/pack_codec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <lzo/lzo1x.h>

#include "runtime/byte_order.h"

namespace {

// Packs and unpacks byte buffers into an output buffer held by the codec, with mode choosing LZO1X
// or LZSS. Each run first resets the output; the LZO paths then allocate the whole buffer at once,
// while the LZSS paths append through codec_put_byte, which grows the buffer and feeds the history
// ring. The LZSS packer finds earlier matches through a hash table of positions that it clears at
// the start of a run. A failed unpacking sets damaged, whereas a failed packing only returns 0 and
// leaves no output.
constexpr int32_t kLzssMaxMatch = 17;
// The farthest distance the packer can code, four high bits and seven low ones: 15 * 128 + 127 =
// 2047. The longest match follows from the length nibble in the same way: 15 + 2 = 17.
constexpr int32_t kLzssWindow = 2047;
constexpr int32_t kOutputStep = 1024;

// The LZO1X-1 packer's dictionary; the codec runs on the main thread only.
lzo_align_t lzo_work[(LZO1X_1_MEM_COMPRESS + sizeof(lzo_align_t) - 1) / sizeof(lzo_align_t)];

// The low six bits of each byte form an index from 0 to 4095: 65 and 66 give 64 + 2 = 66. Bytes
// that differ by 64 share a bucket, so a candidate's bytes must still be compared.
int32_t bucket_of(uint8_t a, uint8_t b) { return ((a * 64) & 4095) + (b & 63); }

int32_t fail(PackCodec* codec) {
    codec->damaged = true;
    codec->output_length = 0;
    return 0;
}

int32_t lzo_unpack(PackCodec* codec, const uint8_t* input, int32_t input_length) {
    if (!input || input_length < 4 || !codec_library_ready()) return fail(codec);
    int64_t length = static_cast<int32_t>(load_le32(input));
    // One byte of LZO1X stream yields at most 255 bytes of output; a length beyond that (or a
    // negative one) cannot come from a sound stream.
    int64_t plausible = (static_cast<int64_t>(input_length) - 4) * 256 + 256;
    // With 104 input bytes, 100 of them stream, a stated length above 100 * 256 + 256 = 25856 is
    // refused before anything is allocated.
    if (length < 0 || length > CODEC_UNPACKED_MAX || length > plausible) return fail(codec);
    codec->output = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length) + 1));
    if (!codec->output) return fail(codec);
    codec->output_capacity = length + 1;
    lzo_uint produced = static_cast<lzo_uint>(length);
    int r = lzo1x_decompress_safe(input + 4, static_cast<lzo_uint>(input_length - 4), codec->output,
                                  &produced, nullptr);
    // The stated length is only an upper bound: a stream that ends properly with fewer bytes is
    // accepted, and the count really produced is returned.
    if (r != LZO_E_OK || produced > static_cast<lzo_uint>(length)) return fail(codec);
    codec->output_length = static_cast<int32_t>(produced);
    return codec->output_length;
}

int32_t lzss_unpack(PackCodec* codec, const uint8_t* input, int32_t input_length) {
    if (!input || input_length <= 0) return fail(codec);
    int32_t ip = 0;
    for (;;) {
        if (ip >= input_length) return fail(codec);  // no end code within the input
        uint8_t flags = input[ip++];
        for (int bit = 7; bit >= 0; --bit) {
            if (!(flags & (1 << bit))) {
                if (ip >= input_length) return fail(codec);
                if (!codec_put_byte(codec, input[ip++])) return fail(codec);
                continue;
            }
            if (ip >= input_length) return fail(codec);
            uint8_t b0 = input[ip++];
            // A match from lzss_pack cannot begin with 0, because its length is at least 3 and so
            // its low nibble is at least 1.
            if (b0 == 0) return codec->output_length;
            if (ip >= input_length) return fail(codec);
            uint8_t b1 = input[ip++];
            int32_t length = (b0 & 15) + 2;
            // Bytes 0x23 and 5 mean length 3 + 2 = 5 at distance 2 * 128 + 5 = 261. A second byte
            // above 127 can push the sum to 2048 or more, hence the remainder; a distance of 0
            // stands for a full ring of 2048.
            int32_t distance = ((b0 >> 4) * 128 + b1) % CODEC_RING_SIZE;
            // A reference before the first byte this stream produced reads nothing of its own.
            int32_t back = distance == 0 ? CODEC_RING_SIZE : distance;
            // Resetting the output does not clear the ring, so without this test a stream could
            // copy bytes left by an earlier run.
            if (back > codec->output_length) return fail(codec);
            // The copy must go byte by byte, since a match may overlap its own output: distance 1
            // with length 5 repeats the last byte five times. The mask wraps a negative index, so
            // position 3 less 5 reads slot 2046.
            for (int32_t k = 0; k < length; ++k) {
                uint8_t byte = codec->ring[(codec->ring_position - distance) & (CODEC_RING_SIZE - 1)];
                if (!codec_put_byte(codec, byte)) return fail(codec);
            }
        }
    }
}

int32_t lzo_pack(PackCodec* codec, const uint8_t* input, int32_t input_length) {
    if (input_length < 0 || (input_length > 0 && !input) || !codec_library_ready()) return 0;
    int64_t bound = codec_packed_bound(input_length);
    if (bound > INT32_MAX) return 0;
    codec->output = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bound)));
    if (!codec->output) return 0;
    codec->output_capacity = bound;
    store_le32(codec->output, static_cast<uint32_t>(input_length));
    lzo_uint packed = 0;
    // Gives the library a valid pointer when an empty input comes as null.
    static const uint8_t empty = 0;
    int r = lzo1x_1_compress(input ? input : &empty, static_cast<lzo_uint>(input_length),
                             codec->output + 4, &packed, lzo_work);
    if (r != LZO_E_OK || static_cast<int64_t>(packed) + 4 > bound) {
        codec_reset_output(codec);
        return 0;
    }
    codec->output_length = static_cast<int32_t>(packed) + 4;
    return codec->output_length;
}

// One LZSS unit: a flag byte and up to 8 items of 1 or 2 bytes.
struct LzssUnit {
    uint8_t flags = 0;
    uint8_t items[16];
    int32_t item_bytes = 0;
    // Stays below 8 between calls, because unit_add flushes the unit as soon as the eighth item is
    // in.
    int32_t count = 0;
};

bool unit_flush(PackCodec* codec, LzssUnit* unit) {
    // The flag byte goes out before its items because the unpacker needs it to tell literals from
    // matches.
    if (!codec_put_byte(codec, unit->flags)) return false;
    for (int32_t k = 0; k < unit->item_bytes; ++k)
        if (!codec_put_byte(codec, unit->items[k])) return false;
    *unit = LzssUnit();
    return true;
}

bool unit_add(PackCodec* codec, LzssUnit* unit, bool match, uint8_t a, uint8_t b) {
    if (match) {
        unit->flags = static_cast<uint8_t>(unit->flags | (0x80 >> unit->count));
        unit->items[unit->item_bytes++] = a;
        unit->items[unit->item_bytes++] = b;
    } else {
        unit->items[unit->item_bytes++] = a;
    }
    if (++unit->count < 8) return true;
    return unit_flush(codec, unit);
}

// The two ranges may overlap, which lets a run of equal bytes match itself; the limit keeps the
// later one inside the input.
int32_t match_length(const uint8_t* input, int32_t n, int32_t from, int32_t at) {
    int32_t limit = n - at < kLzssMaxMatch ? n - at : kLzssMaxMatch;
    int32_t k = 0;
    while (k < limit && input[from + k] == input[at + k]) ++k;
    return k;
}

int32_t lzss_pack(PackCodec* codec, const uint8_t* input, int32_t n) {
    if (n < 0 || (n > 0 && !input)) return 0;
    // Positions left from an earlier input would otherwise be taken as candidates in this one.
    for (auto& bucket : codec->hash_table)
        for (int32_t& entry : bucket) entry = -1;
    // The second byte of the last position lies past the input; it counts as 0.
    auto insert = [&](int32_t p) {
        codec_hash_insert(codec->hash_table, input[p], p + 1 < n ? input[p + 1] : 0, p);
    };
    LzssUnit unit;
    bool ok = true;
    if (n > 0) {
        insert(0);
        ok = unit_add(codec, &unit, false, input[0], 0);
    }
    int32_t i = 1;
    while (ok && i < n) {
        int32_t window = i - kLzssWindow < 0 ? 0 : i - kLzssWindow;
        const int32_t* bucket = codec->hash_table[bucket_of(input[i], i + 1 < n ? input[i + 1] : 0)];
        int32_t best = 0, best_at = -1, tested = 0;
        // Buckets list the newest position first and only a strictly longer match replaces the
        // best, so equal lengths keep the nearest one.
        for (; tested < CODEC_BUCKET_DEPTH && best < kLzssMaxMatch; ++tested) {
            int32_t j = bucket[tested];
            if (j < window) break;  // -1 (empty) is below every window too
            int32_t len = match_length(input, n, j, i);
            if (len > best) best = len, best_at = j;
        }
        // A full bucket may have dropped older positions that are still in the window, so every
        // position before its oldest entry is tried as well.
        if (tested == CODEC_BUCKET_DEPTH && best < kLzssMaxMatch) {
            for (int32_t j = bucket[CODEC_BUCKET_DEPTH - 1] - 1; j >= window && best < kLzssMaxMatch; --j) {
                int32_t len = match_length(input, n, j, i);
                if (len > best) best = len, best_at = j;
            }
        }
        // A match costs two item bytes, so a length of 2 saves none, and at a distance below 128
        // its first byte would be 0, the end code.
        if (best < 3) {
            insert(i);
            ok = unit_add(codec, &unit, false, input[i], 0);
            ++i;
            continue;
        }
        int32_t distance = i - best_at;
        // Distance 300 with length 5 gives 2 * 16 + 3 = 35 and then 44; unpacking restores 2 * 128
        // + 44 = 300.
        uint8_t b0 = static_cast<uint8_t>((distance >> 7) * 16 + (best - 2));
        uint8_t b1 = static_cast<uint8_t>(distance & 127);
        // Positions inside the match are entered too, so later matches can start at them.
        for (int32_t p = i; p < i + best; ++p) insert(p);
        ok = unit_add(codec, &unit, true, b0, b1);
        i += best;
    }
    // The end code: the next flag bit of the open unit (bit 7 of a fresh one) and a zero byte.
    if (ok) {
        // At most seven items are waiting here, so a flag bit and room for the zero byte remain.
        // An empty input packs to the two bytes 0x80 and 0.
        unit.flags = static_cast<uint8_t>(unit.flags | (0x80 >> unit.count));
        unit.items[unit.item_bytes++] = 0;
        ok = unit_flush(codec, &unit);
    }
    if (!ok) {
        codec_reset_output(codec);
        return 0;
    }
    return codec->output_length;
}

}  // namespace

PackCodec* codec_create(int32_t mode) {
    // The hash table has no values yet; lzss_pack fills it before reading it.
    PackCodec* codec = new (std::nothrow) PackCodec;
    if (codec) codec->mode = mode;
    return codec;
}

void codec_destroy(PackCodec* codec) {
    if (!codec) return;
    codec_reset_output(codec);
    delete codec;
}

void codec_reset_output(PackCodec* codec) {
    std::free(codec->output);
    codec->output = nullptr;
    codec->output_length = 0;
    codec->output_capacity = 0;
    codec->ring_position = 0;
}

bool codec_put_byte(PackCodec* codec, uint8_t byte) {
    // The limit is checked where the old 1 KB steps grew, so the longest output stays the same.
    if (codec->output_length % kOutputStep == 0 && codec->output_length > CODEC_UNPACKED_MAX)
        return false;
    // A caller that took the buffer over cleared the pointer only.
    if (!codec->output) codec->output_capacity = 0;
    if (codec->output_length >= codec->output_capacity) {
        constexpr int64_t most = CODEC_UNPACKED_MAX + kOutputStep + 8;
        // Capacities run 1032, 2064, 4128 and so on up to the cap. Output can pass the limit by up
        // to 1024 bytes before the boundary test stops it, and the cap leaves room for that.
        int64_t grown = std::max<int64_t>(kOutputStep + 8, std::min(codec->output_capacity * 2, most));
        uint8_t* fresh = static_cast<uint8_t*>(std::realloc(codec->output, static_cast<size_t>(grown)));
        // A failed realloc leaves the old buffer valid and still owned by the codec.
        if (!fresh) return false;
        codec->output = fresh;
        codec->output_capacity = grown;
    }
    codec->output[codec->output_length++] = byte;
    codec->ring[codec->ring_position] = byte;
    codec->ring_position = static_cast<uint16_t>((codec->ring_position + 1) & (CODEC_RING_SIZE - 1));
    return true;
}

int32_t codec_decompress(PackCodec* codec, const uint8_t* input, int32_t input_length) {
    // This frees the previous output, so input must not point into it; the same holds for
    // codec_compress.
    codec_reset_output(codec);
    codec->damaged = false;
    if (codec->mode == 1) return lzo_unpack(codec, input, input_length);
    return lzss_unpack(codec, input, input_length);
}

int32_t codec_compress(PackCodec* codec, const uint8_t* input, int32_t input_length) {
    codec_reset_output(codec);
    codec->damaged = false;
    if (codec->mode == 1) return lzo_pack(codec, input, input_length);
    return lzss_pack(codec, input, input_length);
}

void codec_hash_insert(int32_t (*hash_table)[CODEC_BUCKET_DEPTH], uint8_t a, uint8_t b, int32_t position) {
    int32_t* bucket = hash_table[bucket_of(a, b)];
    // Shifting drops the oldest entry and keeps the newest first, the order lzss_pack relies on to
    // stop at the first position outside the window.
    std::memmove(bucket + 1, bucket, sizeof(int32_t) * (CODEC_BUCKET_DEPTH - 1));
    bucket[0] = position;
}

bool codec_library_ready() {
    static const bool ready = lzo_init() == LZO_E_OK;
    return ready;
}

// The length header plus LZO's worst-case growth: 1600 bytes give 4 + 1600 + 100 + 64 + 3 = 1771.
int64_t codec_packed_bound(int64_t n) { return 4 + n + n / 16 + 64 + 3; }
