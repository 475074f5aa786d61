// Loads and stores of fixed-width fields, byte by byte: every format of ours is little-endian,
// and no result depends on the machine's own byte order.
#pragma once

#include <cstdint>
#include <cstring>

inline uint16_t load_le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Outside formats that store their fields the other way round (JPEG markers).
inline uint16_t load_be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

inline uint32_t load_le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint64_t load_le64(const uint8_t* p) {
    return uint64_t(load_le32(p)) | uint64_t(load_le32(p + 4)) << 32;
}

inline float load_le_float(const uint8_t* p) {
    const uint32_t bits = load_le32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

inline double load_le_double(const uint8_t* p) {
    const uint64_t bits = load_le64(p);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

inline void store_le16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

inline void store_le32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline void store_le64(uint8_t* p, uint64_t v) {
    store_le32(p, uint32_t(v));
    store_le32(p + 4, uint32_t(v >> 32));
}

inline void store_le_float(uint8_t* p, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    store_le32(p, bits);
}

inline void store_le_double(uint8_t* p, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    store_le64(p, bits);
}
