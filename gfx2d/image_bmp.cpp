// BMP decoding through a loader file channel. Every read must deliver all its bytes, from disk
// or memory alike, so a cut-off file fails instead of decoding stale bytes. Rows are read and
// decoded one at a time into the image.
#include "gfx2d/image_bmp.h"

#include <cstdlib>
#include <cstring>

#include "runtime/byte_order.h"
#include "system/file_channel.h"

namespace {

constexpr int64_t kFileHeaderBytes = 14;
constexpr int kPaletteEntries = 256;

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

// Reads and drops count bytes (a palette larger than 256 entries, bit-field masks).
bool skip_exact(FileChannel* channel, int64_t count) {
    uint8_t scratch[1024];
    while (count > 0) {
        const int64_t n = count < int64_t(sizeof scratch) ? count : int64_t(sizeof scratch);
        if (!read_exact(channel, scratch, n)) return false;
        count -= n;
    }
    return true;
}

// Palette entries as blue, green, red bytes; entries the file did not supply stay black.
struct Palette {
    uint8_t bgr[kPaletteEntries][3] = {};
};

// 12-byte headers store 3-byte entries, 2^bits of them.
bool read_core_palette(FileChannel* channel, int bits, Palette* palette) {
    const int entries = 1 << bits;
    for (int i = 0; i < entries; ++i) {
        if (!read_exact(channel, palette->bgr[i], 3)) return false;
    }
    return true;
}

// 40-byte headers: every byte up to the pixel data, as 4-byte entries.
bool read_info_palette(FileChannel* channel, int64_t bytes, Palette* palette) {
    int64_t entries = bytes / 4;
    if (entries > kPaletteEntries) entries = kPaletteEntries;
    for (int64_t i = 0; i < entries; ++i) {
        uint8_t entry[4];
        if (!read_exact(channel, entry, 4)) return false;
        std::memcpy(palette->bgr[i], entry, 3);
    }
    return skip_exact(channel, bytes - entries * 4);
}

void decode_row(const uint8_t* row, int32_t width, int bits, const Palette& palette,
                int32_t colour_key, uint8_t* out) {
    for (int32_t x = 0; x < width; ++x, out += 4) {
        uint8_t r, g, b;
        if (bits <= 8) {
            int index;
            if (bits == 1) {
                index = row[x / 8] >> (7 - x % 8) & 1;
            } else if (bits == 4) {
                index = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15;
            } else {
                index = row[x];
            }
            b = palette.bgr[index][0];
            g = palette.bgr[index][1];
            r = palette.bgr[index][2];
        } else if (bits == 16) {
            const int v = load_le16(row + 2 * x);
            r = uint8_t((v >> 10 & 31) * 255 / 31);
            g = uint8_t((v >> 5 & 31) * 255 / 31);
            b = uint8_t((v & 31) * 255 / 31);
        } else {
            const uint8_t* p = row + int64_t(x) * (bits / 8);
            b = p[0];
            g = p[1];
            r = p[2];
        }
        opaque_pixel_put(out, r, g, b, colour_key);
    }
}

bool read_bmp(RgbaImage* image, const char* name, int32_t colour_key) {
    BmpReader reader;
    if (!file_channel_open(&reader.channel, name)) return false;
    FileChannel* channel = &reader.channel;

    uint8_t header[kFileHeaderBytes + 4];
    if (!read_exact(channel, header, sizeof header)) return false;
    if (header[0] != 'B' || header[1] != 'M') return false;
    const uint32_t data_offset = load_le32(header + 10);
    const uint32_t info_size = load_le32(header + 14);

    int64_t width, height;
    int bits;
    if (info_size == 40) {
        uint8_t info[36];
        if (!read_exact(channel, info, sizeof info)) return false;
        width = int32_t(load_le32(info));
        height = int32_t(load_le32(info + 4));
        bits = load_le16(info + 10);
    } else if (info_size == 12) {
        uint8_t info[8];
        if (!read_exact(channel, info, sizeof info)) return false;
        width = load_le16(info);
        height = load_le16(info + 2);
        bits = load_le16(info + 6);
    } else {
        return false;
    }
    const bool top_down = height < 0;
    if (top_down) height = -height;
    if (width <= 0 || height == 0 || !image_read_size_allowed("BMP", name, width, height)) {
        return false;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;

    // The palette fills the gap between the headers and the pixel data.
    Palette palette;
    const int64_t headers_end = kFileHeaderBytes + info_size;
    if (data_offset > headers_end) {
        if (info_size == 12) {
            if (bits <= 8 && !read_core_palette(channel, bits, &palette)) return false;
        } else if (!read_info_palette(channel, data_offset - headers_end, &palette)) {
            return false;
        }
    }

    const int64_t row_bytes = ((width * bits + 7) / 8 + 3) / 4 * 4;
    if (row_bytes * height > bytes_left(*channel)) return false;
    // One stored row at a time, decoded straight into its image row.
    reader.rows = static_cast<uint8_t*>(std::malloc(size_t(row_bytes)));
    if (!reader.rows || !image_resize(image, int32_t(width), int32_t(height))) return false;
    for (int64_t stored = 0; stored < height; ++stored) {
        if (!read_exact(channel, reader.rows, row_bytes)) return false;
        const int64_t y = top_down ? stored : height - 1 - stored;
        decode_row(reader.rows, int32_t(width), bits, palette, colour_key,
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
