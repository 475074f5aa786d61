// BMP decoding through a loader file channel. Every read must deliver all its bytes, from disk
// or memory alike, so a cut-off file fails instead of decoding stale bytes. Rows are read and
// decoded one at a time into the image; run-length files are decoded as their codes arrive.
#include "gfx2d/image_bmp.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/byte_order.h"
#include "system/error_log.h"
#include "system/file_channel.h"

namespace {

constexpr int64_t kFileHeaderBytes = 14;
constexpr int kPaletteEntries = 256;

// Compression field of the 40-byte header.
constexpr uint32_t kUncompressed = 0;
constexpr uint32_t kRunLength8 = 1;
constexpr uint32_t kRunLength4 = 2;
constexpr uint32_t kBitFields = 3;

struct BmpReader {
    FileChannel channel;
    uint8_t* rows = nullptr;
    ~BmpReader() {
        std::free(rows);
        file_channel_close(&channel);
    }
};

int64_t bytes_left(const FileChannel& channel) {
    return channel.position >= 0 && channel.position <= channel.size ? channel.size - channel.position
                                                                     : 0;
}

bool read_exact(FileChannel* channel, uint8_t* destination, int64_t count) {
    if (count > bytes_left(*channel)) return false;
    const int64_t before = channel->position;
    return file_channel_read(channel, destination, count) && channel->position - before == count;
}

// Reads and drops count bytes (what lies between the palette and the pixel data).
bool skip_exact(FileChannel* channel, int64_t count) {
    if (count > bytes_left(*channel)) return false;
    uint8_t scratch[1024];
    while (count > 0) {
        const int64_t n = count < int64_t(sizeof scratch) ? count : int64_t(sizeof scratch);
        if (!read_exact(channel, scratch, n)) return false;
        count -= n;
    }
    return true;
}

// A file that begins as a BMP and cannot be read gets one line, "BMP <name>: <cause>", and fails.
__attribute__((format(printf, 2, 3))) bool refuse(const char* name, const char* cause, ...) {
    char text[160];
    va_list args;
    va_start(args, cause);
    std::vsnprintf(text, sizeof text, cause, args);
    va_end(args);
    char line[1200];
    std::snprintf(line, sizeof line, "BMP %.1024s: %s\n", name ? name : "", text);
    error_log_append(line);
    return false;
}

// Palette entries as blue, green, red bytes; entries the file did not supply stay black. The
// first 12 bytes after a 40-byte header are also kept whole: bit-field files store masks there.
struct Palette {
    uint8_t bgr[kPaletteEntries][3] = {};
    uint8_t masks[12] = {};
    int64_t mask_bytes = 0;
};

// 12-byte headers store 3-byte entries, 2^bits of them.
bool read_core_palette(FileChannel* channel, int bits, Palette* palette) {
    const int entries = 1 << bits;
    for (int i = 0; i < entries; ++i) {
        if (!read_exact(channel, palette->bgr[i], 3)) return false;
    }
    return true;
}

// 40-byte headers: the bytes up to the pixel data as 4-byte entries, at most 256 of them.
bool read_info_palette(FileChannel* channel, int64_t bytes, Palette* palette) {
    int64_t entries = bytes / 4;
    if (entries > kPaletteEntries) entries = kPaletteEntries;
    for (int64_t i = 0; i < entries; ++i) {
        uint8_t entry[4];
        if (!read_exact(channel, entry, 4)) return false;
        std::memcpy(palette->bgr[i], entry, 3);
        if (i < 3) std::memcpy(palette->masks + 4 * i, entry, 4);
    }
    palette->mask_bytes = entries < 3 ? entries * 4 : 12;
    return true;
}

void palette_pixel_put(uint8_t* out, const Palette& palette, int index, int32_t colour_key) {
    const uint8_t* entry = palette.bgr[index];
    opaque_pixel_put(out, entry[2], entry[1], entry[0], colour_key);
}

// One colour of a 16- or 32-bit pixel: where its bits start and the largest value they hold
// (one run of ones); max 0 for a colour the pixel has no bits for, which reads as 0.
struct Channel {
    int shift = 0;
    uint32_t max = 0;
};

struct PixelLayout {
    Channel red, green, blue;
};

// The channel a mask describes; false when its bits are not one run.
bool channel_from_mask(uint32_t mask, Channel* channel) {
    *channel = Channel{};
    if (mask == 0) return true;
    const int shift = __builtin_ctz(mask);
    const uint64_t run = uint64_t(mask) >> shift;
    if ((run & (run + 1)) != 0) return false;
    channel->shift = shift;
    channel->max = uint32_t(run);
    return true;
}

// The channel's value scaled to 0..255 (integer division, so 5 bits give v * 255 / 31).
uint8_t channel_value(uint32_t pixel, const Channel& channel) {
    const uint32_t v = pixel >> channel.shift & channel.max;
    if (channel.max == 255 || channel.max == 0) return uint8_t(v);
    return uint8_t(uint64_t(v) * 255 / channel.max);
}

void decode_row(const uint8_t* row, int32_t width, int bits, const Palette& palette,
                const PixelLayout& layout, int32_t colour_key, uint8_t* out) {
    for (int32_t x = 0; x < width; ++x, out += 4) {
        if (bits == 1) {
            palette_pixel_put(out, palette, row[x / 8] >> (7 - x % 8) & 1, colour_key);
        } else if (bits == 4) {
            palette_pixel_put(out, palette, x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15,
                              colour_key);
        } else if (bits == 8) {
            palette_pixel_put(out, palette, row[x], colour_key);
        } else if (bits == 24) {
            const uint8_t* p = row + int64_t(x) * 3;
            opaque_pixel_put(out, p[2], p[1], p[0], colour_key);
        } else {
            const uint32_t v = bits == 16 ? load_le16(row + 2 * x) : load_le32(row + 4 * x);
            opaque_pixel_put(out, channel_value(v, layout.red), channel_value(v, layout.green),
                             channel_value(v, layout.blue), colour_key);
        }
    }
}

// The run-length stream, a byte at a time through a small buffer: its length is whatever the
// file holds, never what a header field claims.
struct ByteStream {
    explicit ByteStream(FileChannel* source) : channel(source) {}
    FileChannel* channel;
    uint8_t buffer[4096];
    int64_t at = 0;
    int64_t end = 0;

    bool next(uint8_t* byte) {
        if (at == end) {
            const int64_t left = bytes_left(*channel);
            const int64_t n = left < int64_t(sizeof buffer) ? left : int64_t(sizeof buffer);
            if (n <= 0 || !read_exact(channel, buffer, n)) return false;
            at = 0;
            end = n;
        }
        *byte = buffer[at++];
        return true;
    }
};

// Decodes 8- or 4-bit run-length codes into the zeroed image: runs of one index (two alternating
// ones at 4 bits), absolute runs padded to 16 bits, end of line, end of bitmap, and moves right
// and down. Pixels the codes pass over stay transparent black; pixels past the right edge are
// dropped. A stream that ends before the last row is reached is a cut-off file.
bool decode_run_length(FileChannel* channel, int64_t width, int64_t height, bool top_down,
                       int bits, const Palette& palette, int32_t colour_key, RgbaImage* image) {
    ByteStream in(channel);
    int64_t x = 0, row = 0;
    auto put = [&](int index) {
        if (x < width) {
            const int64_t y = top_down ? row : height - 1 - row;
            palette_pixel_put(image->pixels + (y * width + x) * 4, palette, index, colour_key);
        }
        ++x;
    };
    while (row < height) {
        uint8_t count, value;
        if (!in.next(&count) || !in.next(&value)) return false;
        if (count > 0) {
            const int high = bits == 8 ? value : value >> 4;
            const int low = bits == 8 ? value : value & 15;
            for (int i = 0; i < count; ++i) {
                if (x >= width) {
                    x += count - i;
                    break;
                }
                put(i % 2 == 0 ? high : low);
            }
        } else if (value == 0) {
            x = 0;
            ++row;
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            uint8_t dx, dy;
            if (!in.next(&dx) || !in.next(&dy)) return false;
            x += dx;
            row += dy;
        } else {
            uint8_t byte = 0;
            int64_t bytes = 0;
            for (int i = 0; i < value; ++i) {
                if (bits == 8 || i % 2 == 0) {
                    if (!in.next(&byte)) return false;
                    ++bytes;
                }
                put(bits == 8 ? byte : (i % 2 == 0 ? byte >> 4 : byte & 15));
            }
            if (bytes % 2 == 1 && !in.next(&byte)) return false;
        }
    }
    return true;
}

uint32_t mask_at(const Palette& palette, int i) { return load_le32(palette.masks + 4 * i); }

// The layout of 16- and 32-bit pixels: 5-5-5 and blue, green, red bytes without masks, else the
// file's red, green and blue masks, which must each be one run of bits and share none. False,
// logged, for masks that do not.
bool pixel_layout_read(const char* name, const Palette& palette, int bits, bool bit_fields,
                       PixelLayout* layout) {
    uint32_t masks[3] = {bits == 16 ? 0x7C00u : 0xFF0000u, bits == 16 ? 0x03E0u : 0xFF00u,
                         bits == 16 ? 0x001Fu : 0xFFu};
    if (bit_fields) {
        for (int i = 0; i < 3; ++i) masks[i] = mask_at(palette, i);
    }
    Channel* channels[3] = {&layout->red, &layout->green, &layout->blue};
    bool sound = (masks[0] & masks[1]) == 0 && (masks[0] & masks[2]) == 0 &&
                 (masks[1] & masks[2]) == 0;
    for (int i = 0; i < 3; ++i) sound = channel_from_mask(masks[i], channels[i]) && sound;
    if (sound) return true;
    return refuse(name, "bit-field masks 0x%x 0x%x 0x%x overlap or are not contiguous",
                  unsigned(masks[0]), unsigned(masks[1]), unsigned(masks[2]));
}

bool refuse_compression(const char* name, uint32_t compression, int bits) {
    return refuse(name, "compression %u at %d bits per pixel is not supported",
                  unsigned(compression), bits);
}

bool refuse_memory(const char* name) { return refuse(name, "no memory to decode it"); }

bool read_bmp(RgbaImage* image, const char* name, int32_t colour_key) {
    BmpReader reader;
    if (!file_channel_open(&reader.channel, name)) return false;
    FileChannel* channel = &reader.channel;

    // A file of another kind is left to the next reader without a word.
    uint8_t header[kFileHeaderBytes + 4];
    if (!read_exact(channel, header, 2) || header[0] != 'B' || header[1] != 'M') return false;
    if (!read_exact(channel, header + 2, sizeof header - 2)) {
        return refuse(name, "the file ends inside its headers");
    }
    const uint32_t data_offset = load_le32(header + 10);
    const uint32_t info_size = load_le32(header + 14);

    int64_t width, height;
    int bits;
    uint32_t compression = kUncompressed;
    if (info_size == 40) {
        uint8_t info[36];
        if (!read_exact(channel, info, sizeof info)) {
            return refuse(name, "the file ends inside its headers");
        }
        width = int32_t(load_le32(info));
        height = int32_t(load_le32(info + 4));
        bits = load_le16(info + 10);
        compression = load_le32(info + 12);
    } else if (info_size == 12) {
        uint8_t info[8];
        if (!read_exact(channel, info, sizeof info)) {
            return refuse(name, "the file ends inside its headers");
        }
        width = load_le16(info);
        height = load_le16(info + 2);
        bits = load_le16(info + 6);
    } else {
        return refuse(name, "an info header of %u bytes is not supported", unsigned(info_size));
    }
    const bool top_down = height < 0;
    if (top_down) height = -height;
    if (width <= 0 || height == 0) {
        return refuse(name, "%lld x %lld pixels is no picture", static_cast<long long>(width),
                      static_cast<long long>(height));
    }
    if (!image_read_size_allowed("BMP", name, width, height)) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return refuse(name, "%d bits per pixel is not supported", bits);
    }
    // Codes the decoder does not know would make a wrong picture out of a good file.
    const bool run_length = (compression == kRunLength8 && bits == 8) ||
                            (compression == kRunLength4 && bits == 4);
    const bool bit_fields = compression == kBitFields && (bits == 16 || bits == 32);
    if (compression != kUncompressed && !run_length && !bit_fields) {
        return refuse_compression(name, compression, bits);
    }

    // The palette lies between the headers and the pixel data.
    Palette palette;
    const int64_t headers_end = kFileHeaderBytes + info_size;
    if (data_offset > headers_end) {
        const bool read = info_size == 12
                              ? bits > 8 || read_core_palette(channel, bits, &palette)
                              : read_info_palette(channel, data_offset - headers_end, &palette);
        if (!read) return refuse(name, "the file ends inside its palette");
    }
    // Pixels start at the data offset when that lies past the palette; an offset inside the
    // headers or the palette is taken to mean right after them.
    if (data_offset > channel->position &&
        !skip_exact(channel, int64_t(data_offset) - channel->position)) {
        return refuse(name, "the file ends before its pixel data at %u", unsigned(data_offset));
    }

    // Bit-field files keep their three masks in the first 12 bytes after the header.
    if (bit_fields && palette.mask_bytes < 12) return refuse_compression(name, compression, bits);
    PixelLayout layout;
    if ((bits == 16 || bits == 32) && !pixel_layout_read(name, palette, bits, bit_fields, &layout)) {
        return false;
    }
    if (run_length) {
        if (!image_resize(image, int32_t(width), int32_t(height))) return refuse_memory(name);
        if (!decode_run_length(channel, width, height, top_down, bits, palette, colour_key,
                               image)) {
            return refuse(name, "the file ends inside its run-length codes");
        }
        file_channel_close(channel);
        image->has_alpha = 0;
        return true;
    }

    const int64_t row_bytes = ((width * bits + 7) / 8 + 3) / 4 * 4;
    if (row_bytes * height > bytes_left(*channel)) {
        return refuse(name, "the file ends inside its pixel rows");
    }
    // One stored row at a time, decoded straight into its image row.
    reader.rows = static_cast<uint8_t*>(std::malloc(size_t(row_bytes)));
    if (!reader.rows || !image_resize(image, int32_t(width), int32_t(height))) {
        return refuse_memory(name);
    }
    for (int64_t stored = 0; stored < height; ++stored) {
        if (!read_exact(channel, reader.rows, row_bytes)) {
            return refuse(name, "the file ends inside its pixel rows");
        }
        const int64_t y = top_down ? stored : height - 1 - stored;
        decode_row(reader.rows, int32_t(width), bits, palette, layout, colour_key,
                   image->pixels + y * width * 4);
    }
    file_channel_close(channel);
    image->has_alpha = 0;
    return true;
}

}  // namespace

uint8_t image_read_bmp(RgbaImage* image, const char* name, int32_t colour_key) {
    if (read_bmp(image, name, colour_key)) return 1;
    image_destroy(image);
    return 0;
}
