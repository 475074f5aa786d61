// The pack codec: the LZSS format byte for byte, LZO1X streams shared with liblzo2 and the lzop
// tool, and damaged input of both modes.
#include "system/pack_codec.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lzo/lzo1x.h>

#include "tests/support/file_test_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct CodecDeleter {
    void operator()(PackCodec* c) const { codec_destroy(c); }
};
using CodecPtr = std::unique_ptr<PackCodec, CodecDeleter>;

CodecPtr make_codec(int32_t mode) { return CodecPtr(codec_create(mode)); }

Bytes output_of(const PackCodec& c) { return Bytes(c.output, c.output + c.output_length); }

Bytes unpack(int32_t mode, const Bytes& input) {
    CodecPtr c = make_codec(mode);
    int32_t n = codec_decompress(c.get(), input.data(), static_cast<int32_t>(input.size()));
    EXPECT_EQ(n, c->output_length);
    return output_of(*c);
}

Bytes pack(int32_t mode, const Bytes& input) {
    CodecPtr c = make_codec(mode);
    int32_t n = codec_compress(c.get(), input.data(), static_cast<int32_t>(input.size()));
    EXPECT_EQ(n, c->output_length);
    return output_of(*c);
}

Bytes text_bytes(const char* s) { return Bytes(s, s + std::strlen(s)); }

// Mixed data: repeated phrases with random bytes between them, so both codecs find matches at
// many distances and still meet literals.
Bytes sample_data(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    const char* words[] = {"block", "colour", "tier", "photograph", "grid", "clue", " ", "\r\n"};
    Bytes out;
    while (out.size() < n) {
        if (rng() % 4 == 0) out.push_back(static_cast<uint8_t>(rng()));
        const char* w = words[rng() % 8];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    out.resize(n);
    return out;
}

Bytes with_length(int32_t length, const uint8_t* stream, size_t n) {
    Bytes out(4);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(static_cast<uint32_t>(length) >> (8 * i));
    out.insert(out.end(), stream, stream + n);
    return out;
}

TEST(LzssCodec, DecodesTheFormatByteForByte) {
    // literal 'a', match of 3 at distance 1 (repeats the last byte), end code
    EXPECT_EQ(unpack(0, {0x60, 0x61, 0x01, 0x01, 0x00}), text_bytes("aaaa"));
    // b0 = 12h, b1 = 05h: 4 bytes from 1 * 128 + 5 = 133 back
    Bytes stream;
    Bytes expected;
    for (int unit = 0; unit < 17; ++unit) {  // 136 literals in 17 units
        stream.push_back(0x00);
        for (int k = 0; k < 8; ++k) {
            uint8_t b = static_cast<uint8_t>(unit * 8 + k);
            stream.push_back(b);
            expected.push_back(b);
        }
    }
    stream.insert(stream.end(), {0xC0, 0x12, 0x05, 0x00});
    for (int k = 0; k < 4; ++k) expected.push_back(expected[expected.size() - 133]);
    EXPECT_EQ(unpack(0, stream), expected);
}

TEST(LzssCodec, PacksTheDocumentedUnits) {
    EXPECT_EQ(pack(0, text_bytes("abcabc")), (Bytes{0x18, 0x61, 0x62, 0x63, 0x01, 0x03, 0x00}));
    // Eight literals fill the unit; the end code then needs a unit of its own.
    EXPECT_EQ(pack(0, text_bytes("abcdefgh")), (Bytes{0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0x80, 0x00}));
    EXPECT_EQ(pack(0, Bytes{}), (Bytes{0x80, 0x00}));
    EXPECT_EQ(pack(0, Bytes{'z'}), (Bytes{0x40, 'z', 0x00}));
}

TEST(LzssCodec, RoundTripsLongAndRepetitiveInput) {
    Bytes runs(5000, 'x');
    for (size_t i = 0; i < runs.size(); i += 700) runs[i] = 'y';
    for (const Bytes& input : {sample_data(20000, 1), runs, sample_data(3, 2)}) {
        Bytes packed = pack(0, input);
        EXPECT_LT(packed.size(), input.size() + input.size() / 8 + 3);
        EXPECT_EQ(unpack(0, packed), input);
    }
}

TEST(LzssCodec, DamagedStreamsFailWithoutOverrun) {
    const std::vector<Bytes> damaged = {
        {},                              // nothing at all
        {0x00, 'a', 'b'},                // literals run out before the end code
        {0x80},                          // a match flag with no match bytes
        {0x80, 0x12},                    // a match without its second byte
        {0x40, 'a', 0x13, 0x00, 0x00},   // distance 128 with only one byte produced
        {0x80, 0x05, 0x00, 0x00},        // distance 0 means 2048 back: nothing there yet
    };
    for (const Bytes& input : damaged) {
        CodecPtr c = make_codec(0);
        EXPECT_EQ(codec_decompress(c.get(), input.data(), static_cast<int32_t>(input.size())), 0);
        EXPECT_TRUE(c->damaged);
        EXPECT_EQ(c->output_length, 0);
    }
}

TEST(LzoCodec, RoundTripsAndMatchesLiblzo) {
    ASSERT_TRUE(codec_library_ready());
    for (size_t n : {size_t{0}, size_t{1}, size_t{10}, size_t{100000}}) {
        Bytes input = sample_data(n, static_cast<unsigned>(n));
        Bytes packed = pack(1, input);
        ASSERT_GE(packed.size(), 4u);
        EXPECT_LE(static_cast<int64_t>(packed.size()), codec_packed_bound(static_cast<int64_t>(n)));
        EXPECT_EQ(unpack(1, packed), input);

        // The stream after the length is plain LZO1X: the library reads it back.
        Bytes direct(n + 1);
        lzo_uint direct_len = n;
        ASSERT_EQ(lzo1x_decompress_safe(packed.data() + 4, packed.size() - 4, direct.data(), &direct_len, nullptr),
                  LZO_E_OK);
        direct.resize(direct_len);
        EXPECT_EQ(direct, input);

        // And a stream from the library's best packer unpacks through the codec.
        std::vector<lzo_align_t> work((LZO1X_999_MEM_COMPRESS + sizeof(lzo_align_t)) / sizeof(lzo_align_t));
        Bytes best(n + n / 16 + 64 + 3);
        lzo_uint best_len = 0;
        ASSERT_EQ(lzo1x_999_compress(input.data(), n, best.data(), &best_len, work.data()), LZO_E_OK);
        EXPECT_EQ(unpack(1, with_length(static_cast<int32_t>(n), best.data(), best_len)), input);
    }
}

TEST(LzoCodec, DamagedStreamsGiveZero) {
    Bytes input = sample_data(10, 7);
    Bytes good = pack(1, input);
    EXPECT_EQ(unpack(1, good).size(), 10u);

    Bytes truncated(good.begin(), good.end() - 3);         // the end marker cut off
    Bytes extra = good;                                     // input left over after the end
    extra.push_back(0);
    Bytes short_out = good;                                 // length field below what the stream makes
    short_out[0] = 5;
    Bytes negative = good;
    negative[3] = 0x80;
    Bytes huge = good;                                      // far beyond what 13 bytes can expand to
    huge[3] = 0x10;
    Bytes half = pack(1, sample_data(4000, 9));             // cut off in the middle
    half.resize(half.size() / 2);
    // One literal 'a', then a match 2041 bytes back: before the start of the output.
    const uint8_t behind[] = {0x12, 'a', 0x40, 0xFF, 0x11, 0x00, 0x00};
    Bytes lookbehind = with_length(10, behind, sizeof behind);
    for (const Bytes& bad : {truncated, extra, short_out, negative, huge, half, lookbehind, Bytes{1, 0, 0}}) {
        CodecPtr c = make_codec(1);
        EXPECT_EQ(codec_decompress(c.get(), bad.data(), static_cast<int32_t>(bad.size())), 0);
        EXPECT_TRUE(c->damaged);
        EXPECT_EQ(c->output_length, 0);
    }
}

// lzop wraps LZO1X blocks in its own file format; the blocks themselves are the raw stream.
uint32_t be32(const std::string& s, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8 | static_cast<uint8_t>(s[at + 3]);
}

TEST(LzoCodec, DecodesBlocksMadeByLzop) {
    if (std::system("command -v lzop >/dev/null 2>&1") != 0) GTEST_SKIP() << "lzop is not installed";
    FileTestFolder dir;
    Bytes input = sample_data(300000, 11);  // two lzop blocks of at most 256 KiB
    dir.write("in.bin", input);
    std::string command = "lzop -1 -c '" + (dir / "in.bin") + "' > '" + (dir / "in.lzo") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string f = dir.read("in.lzo");
    ASSERT_GT(f.size(), 40u);
    ASSERT_EQ(f.compare(0, 9, "\x89LZO\0\r\n\x1a\n", 9), 0);
    const uint16_t version = static_cast<uint16_t>(be32(f, 9) >> 16);
    size_t p = 9 + 2 + 2 + (version >= 0x0940 ? 2 : 0);
    p += 1 + (version >= 0x0940 ? 1 : 0);  // method, level
    const uint32_t flags = be32(f, p);
    p += 4;
    if (flags & 0x800) p += 4;                     // filter
    p += 4 + 4 + (version >= 0x0940 ? 4 : 0);      // mode, mtime
    p += 1 + static_cast<uint8_t>(f[p]) + 4;       // name, header checksum
    if (flags & 0x40) p += 4 + be32(f, p) + 4;     // extra field
    Bytes decoded;
    int blocks = 0;
    for (;;) {
        ASSERT_LE(p + 4, f.size());
        const uint32_t dst_len = be32(f, p);
        p += 4;
        if (dst_len == 0) break;
        const uint32_t src_len = be32(f, p);
        p += 4;
        p += (flags & 0x1 ? 4 : 0) + (flags & 0x100 ? 4 : 0);
        if (src_len < dst_len) p += (flags & 0x2 ? 4 : 0) + (flags & 0x200 ? 4 : 0);
        ASSERT_LE(p + src_len, f.size());
        const uint8_t* block = reinterpret_cast<const uint8_t*>(f.data()) + p;
        if (src_len == dst_len) {
            decoded.insert(decoded.end(), block, block + src_len);  // stored as it is
        } else {
            Bytes one = unpack(1, with_length(static_cast<int32_t>(dst_len), block, src_len));
            ASSERT_EQ(one.size(), dst_len);
            decoded.insert(decoded.end(), one.begin(), one.end());
        }
        p += src_len;
        ++blocks;
    }
    EXPECT_EQ(blocks, 2);
    EXPECT_EQ(decoded, input);
}

TEST(PackCodecHash, InsertKeepsTheSixteenMostRecentFirst) {
    static int32_t table[CODEC_HASH_BUCKETS][CODEC_BUCKET_DEPTH];
    for (auto& bucket : table)
        for (int32_t& e : bucket) e = -1;
    for (int32_t p = 0; p < 20; ++p) codec_hash_insert(table, 0x41, 0xC2, p);
    const int32_t* bucket = table[((0x41 * 64) & 4095) + (0xC2 & 63)];
    for (int k = 0; k < CODEC_BUCKET_DEPTH; ++k) EXPECT_EQ(bucket[k], 19 - k);
}

}  // namespace
