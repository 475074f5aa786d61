// RIFF/WAVE files built byte by byte for the sound and music tests, so that every test makes its
// own media (and its broken variants).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace wave {

inline void put_u16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
inline void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
inline void put_id(std::vector<uint8_t>& out, const char* id) { out.insert(out.end(), id, id + 4); }

// One chunk: id, declared size (the body's length unless given), body.
inline void put_chunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& body,
                      int64_t declared = -1) {
    put_id(out, id);
    put_u32(out, declared < 0 ? uint32_t(body.size()) : uint32_t(declared));
    out.insert(out.end(), body.begin(), body.end());
}

struct Format {
    uint16_t tag = 1;  // 1 PCM, 6 A-law, 7 mu-law, 0xFFFE extensible
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    int32_t block_align = -1;  // -1: channels * bits / 8
    uint32_t extra = 0;        // bytes after the 16 of the format body
};

inline std::vector<uint8_t> fmt_body(const Format& f) {
    std::vector<uint8_t> b;
    uint16_t align = f.block_align < 0 ? uint16_t(f.channels * f.bits / 8) : uint16_t(f.block_align);
    put_u16(b, f.tag);
    put_u16(b, f.channels);
    put_u32(b, f.rate);
    put_u32(b, f.rate * align);
    put_u16(b, align);
    put_u16(b, f.bits);
    for (uint32_t i = 0; i < f.extra; ++i) b.push_back(0);
    return b;
}

// An extensible format body (40 bytes) whose sub-format is the plain tag sub_tag.
inline std::vector<uint8_t> extensible_body(Format f, uint16_t sub_tag) {
    f.tag = 0xFFFE;
    f.extra = 0;
    std::vector<uint8_t> b = fmt_body(f);
    put_u16(b, 22);
    put_u16(b, f.bits);
    put_u32(b, 0);
    put_u16(b, sub_tag);
    const uint8_t tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    b.insert(b.end(), tail, tail + 14);
    return b;
}

// "RIFF" + length + "WAVE" + the chunks.
inline std::vector<uint8_t> riff(const std::vector<uint8_t>& chunks) {
    std::vector<uint8_t> out;
    put_id(out, "RIFF");
    put_u32(out, uint32_t(chunks.size() + 4));
    put_id(out, "WAVE");
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}

inline std::vector<uint8_t> file(const Format& f, const std::vector<uint8_t>& samples) {
    std::vector<uint8_t> chunks;
    put_chunk(chunks, "fmt ", fmt_body(f));
    put_chunk(chunks, "data", samples);
    return riff(chunks);
}

// Little-endian 16-bit samples.
inline std::vector<uint8_t> s16(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out;
    for (int16_t s : samples) put_u16(out, uint16_t(s));
    return out;
}

// frames of a constant mono 16-bit value.
inline std::vector<uint8_t> constant_s16(int16_t value, size_t frames) {
    return s16(std::vector<int16_t>(frames, value));
}

// Uses the dummy audio driver unless the caller asked for another one.
inline void use_dummy_audio_driver() { setenv("SDL_AUDIODRIVER", "dummy", 0); }

}  // namespace wave
