// Small image files whose fields claim far more than they hold, assembled byte by byte, for the
// reader tests and the fuzzers' seeds.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hostile_image {

inline void put_be16(std::string* out, uint32_t v) {
    *out += char(v >> 8 & 255);
    *out += char(v & 255);
}

inline void put_be32(std::string* out, uint32_t v) {
    put_be16(out, v >> 16);
    put_be16(out, v & 0xffff);
}

// One PNG chunk with its CRC.
inline std::string png_chunk(const char type[4], const std::string& data) {
    std::string out;
    put_be32(&out, uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    const auto* bytes = reinterpret_cast<const Bytef*>(body.data());
    put_be32(&out, uint32_t(crc32(0, bytes, uInt(body.size()))));
    return out;
}

// The signature and the header of a w x h RGB picture of 8 bits.
inline std::string png_start(uint32_t width, uint32_t height) {
    std::string header;
    put_be32(&header, width);
    put_be32(&header, height);
    header += std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header);
}

// 44 bytes: a 16 x 16 header, then a chunk of the given type whose length field says
// 2^31 - 1, followed by three bytes of it.
inline std::string png_chunk_claiming_2g(const char type[4]) {
    std::string out = png_start(16, 16);
    put_be32(&out, 0x7fffffff);
    out += std::string(type, 4) + "abc";
    return out;
}

// A JPEG component: id, horizontal and vertical sampling.
struct JpegComponent {
    int id, h, v;
};

// A JPEG scan: the components it holds, spectral range and successive approximation.
struct JpegScan {
    std::vector<int> ids;
    int ss, se, ah, al;
};

inline void jpeg_segment(std::string* out, int marker, const std::string& body) {
    *out += char(0xff);
    *out += char(marker);
    put_be16(out, uint32_t(body.size() + 2));
    *out += body;
}

// A JPEG of markers only: one quantisation table, the frame header (SOF0 baseline, SOF2
// progressive), the standard luminance Huffman tables, an optional restart interval, then scan
// headers with no entropy-coded data between them. The decoder fills what the scans lack with
// zero coefficients: a progressive picture decodes as flat grey (128).
inline std::string jpeg_of_markers(int sof, int width, int height,
                                   const std::vector<JpegComponent>& components,
                                   const std::vector<JpegScan>& scans, int restart_interval = 0) {
    std::string out("\xff\xd8", 2);
    jpeg_segment(&out, 0xdb, std::string(1, '\0') + std::string(64, '\x01'));
    std::string frame(1, '\x08');
    put_be16(&frame, uint32_t(height));
    put_be16(&frame, uint32_t(width));
    frame += char(components.size());
    for (const JpegComponent& c : components) {
        frame += char(c.id);
        frame += char(c.h << 4 | c.v);
        frame += '\0';
    }
    jpeg_segment(&out, sof, frame);
    static const uint8_t dc_bits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    static const uint8_t ac_bits[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
    static const uint8_t ac_values[162] = {
        0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61,
        0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52,
        0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25,
        0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45,
        0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64,
        0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
        0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99,
        0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6,
        0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3,
        0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8,
        0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
    std::string tables(1, '\x00');
    tables.append(reinterpret_cast<const char*>(dc_bits), 16);
    for (int i = 0; i < 12; ++i) tables += char(i);
    tables += '\x10';
    tables.append(reinterpret_cast<const char*>(ac_bits), 16);
    tables.append(reinterpret_cast<const char*>(ac_values), sizeof ac_values);
    jpeg_segment(&out, 0xc4, tables);
    if (restart_interval > 0) {
        std::string dri;
        put_be16(&dri, uint32_t(restart_interval));
        jpeg_segment(&out, 0xdd, dri);
    }
    for (const JpegScan& s : scans) {
        std::string body(1, char(s.ids.size()));
        for (int id : s.ids) {
            body += char(id);
            body += '\0';
        }
        body += char(s.ss);
        body += char(s.se);
        body += char(s.ah << 4 | s.al);
        jpeg_segment(&out, 0xda, body);
    }
    return out + std::string("\xff\xd9", 2);
}

// count repeats of the first DC scan of one grey component.
inline std::vector<JpegScan> jpeg_dc_scans(int count) {
    return std::vector<JpegScan>(size_t(count), JpegScan{{1}, 0, 0, 0, 0});
}

// A progressive four-component file of 4096 x 4096, the largest picture a reader decodes: its
// 64 MiB of pixels fill the budget, and its coefficients would take 128 MiB more.
inline std::string jpeg_progressive_four_components() {
    return jpeg_of_markers(0xc2, 4096, 4096, {{1, 1, 1}, {2, 1, 1}, {3, 1, 1}, {4, 1, 1}},
                           {JpegScan{{1, 2, 3, 4}, 0, 0, 0, 0}});
}

}  // namespace hostile_image
