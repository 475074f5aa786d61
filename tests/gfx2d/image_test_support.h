// Shared pieces of the image tests: pixel access, small PNG and JPEG files made with the
// libraries themselves, and a published "mem://" block.
#pragma once

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "gfx2d/image_buffer.h"
#include "platform/process.h"
#include "system/error_log.h"
#include "system/memory_file_name.h"
#include "tests/support/environment.h"
#include "tests/support/scratch_folder.h"

namespace image_test {

// A pixel as one number, 0xAABBGGRR (red in the low byte), so failures print all four bytes.
inline uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | g << 8 | b << 16 | a << 24;
}

inline uint32_t pixel(const RgbaImage& image, int x, int y) {
    const uint8_t* p = image.pixels + (int64_t(y) * image.width + x) * 4;
    return rgba(p[0], p[1], p[2], p[3]);
}

// The sanitizer's allocator moves a block that realloc shrinks and holds freed blocks back for a
// while, so a peak that depends on memory going back at once is checked in the plain build only.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool memory_goes_back_at_once = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool memory_goes_back_at_once = false;
#else
constexpr bool memory_goes_back_at_once = true;
#endif
#else
constexpr bool memory_goes_back_at_once = true;
#endif

// The process's peak resident memory in kB (VmHWM), reset first when the system allows it.
inline int64_t peak_kb(bool reset) {
    if (reset) std::ofstream("/proc/self/clear_refs") << "5";
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6);
    }
    return 0;
}

// Same size, same has-alpha and the same bytes in every pixel.
inline bool same_picture(const RgbaImage& a, const RgbaImage& b) {
    if (a.width != b.width || a.height != b.height || a.has_alpha != b.has_alpha) return false;
    const size_t bytes = size_t(a.width) * size_t(a.height) * 4;
    return bytes == 0 || std::memcmp(a.pixels, b.pixels, bytes) == 0;
}

inline void set_pixel(RgbaImage* image, int x, int y, uint32_t value) {
    uint8_t* p = image->pixels + (int64_t(y) * image->width + x) * 4;
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(value >> (8 * i));
}

// An image of the given size filled by f(x, y).
template <typename F>
RgbaImage make_image(int width, int height, F f) {
    RgbaImage image;
    EXPECT_TRUE(image_resize(&image, width, height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) set_pixel(&image, x, y, f(x, y));
    return image;
}

// A PNG made by libpng from rows already in the file's layout.
struct PngSpec {
    int width = 1;
    int height = 1;
    int colour_type = PNG_COLOR_TYPE_RGB;
    int bit_depth = 8;
    std::vector<std::vector<uint8_t>> rows;
    std::vector<png_color> palette;
    std::vector<uint8_t> palette_alpha;  // tRNS for a palette image
    int grey_key = -1;                   // tRNS for a grey image
    int64_t rgb_key = -1;                // tRNS for an RGB image: 0xBBGGRR
    bool interlaced = false;
};

inline void append_to_string(png_structp png, png_bytep data, size_t n) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), n);
}

inline std::string png_bytes(const PngSpec& spec) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, append_to_string, nullptr);
    png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.colour_type,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty()) {
        png_set_PLTE(png, info, spec.palette.data(), int(spec.palette.size()));
    }
    if (!spec.palette_alpha.empty()) {
        png_set_tRNS(png, info, spec.palette_alpha.data(), int(spec.palette_alpha.size()), nullptr);
    }
    if (spec.grey_key >= 0) {
        png_color_16 key = {};
        key.gray = png_uint_16(spec.grey_key);
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    if (spec.rgb_key >= 0) {
        png_color_16 key = {};
        key.red = png_uint_16(spec.rgb_key & 255);
        key.green = png_uint_16(spec.rgb_key >> 8 & 255);
        key.blue = png_uint_16(spec.rgb_key >> 16 & 255);
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    std::vector<std::vector<uint8_t>> copy = spec.rows;
    for (auto& row : copy) rows.push_back(row.data());
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// An RGB PNG of 8 bits from 0xBBGGRR colours by f(x, y).
template <typename F>
std::string rgb_png(int width, int height, F f) {
    PngSpec spec;
    spec.width = width;
    spec.height = height;
    for (int y = 0; y < height; ++y) {
        std::vector<uint8_t> row;
        for (int x = 0; x < width; ++x) {
            const uint32_t c = f(x, y);
            row.push_back(uint8_t(c));
            row.push_back(uint8_t(c >> 8));
            row.push_back(uint8_t(c >> 16));
        }
        spec.rows.push_back(row);
    }
    return png_bytes(spec);
}

// A JPEG made by libjpeg from interleaved samples (width * height * components bytes), with the
// library's scans or the given scan script; configure, when given, changes the settings last.
inline std::string jpeg_bytes(int width, int height, int components, J_COLOR_SPACE space,
                              const std::vector<uint8_t>& samples, int quality = 95,
                              const std::vector<jpeg_scan_info>* scans = nullptr,
                              const std::function<void(jpeg_compress_struct*)>& configure = {}) {
    jpeg_compress_struct codec;
    jpeg_error_mgr errors;
    codec.err = jpeg_std_error(&errors);
    jpeg_create_compress(&codec);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&codec, &buffer, &size);
    codec.image_width = width;
    codec.image_height = height;
    codec.input_components = components;
    codec.in_color_space = space;
    jpeg_set_defaults(&codec);
    jpeg_set_quality(&codec, quality, TRUE);
    if (scans) {
        codec.scan_info = scans->data();
        codec.num_scans = int(scans->size());
    }
    if (configure) configure(&codec);
    jpeg_start_compress(&codec, TRUE);
    while (codec.next_scanline < codec.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(samples.data()) +
                       size_t(codec.next_scanline) * width * components;
        jpeg_write_scanlines(&codec, &row, 1);
    }
    jpeg_finish_compress(&codec);
    jpeg_destroy_compress(&codec);
    std::string out(reinterpret_cast<char*>(buffer), size);
    std::free(buffer);
    return out;
}

// Bytes published under a "mem://" name for the life of the object.
class MemoryFile {
public:
    explicit MemoryFile(const std::string& bytes) {
        block_ = memory_block_create(int64_t(bytes.size()));
        if (!bytes.empty()) std::memcpy(block_->data, bytes.data(), bytes.size());
        EXPECT_TRUE(memory_block_publish(block_));
        char name[64];
        EXPECT_TRUE(memory_file_name_make(block_, name, sizeof name));
        name_ = name;
    }
    ~MemoryFile() {
        memory_block_withdraw(block_);
        memory_block_release(block_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    const char* name() const { return name_.c_str(); }

private:
    MemoryBlock* block_;
    std::string name_;
};

// Points TMPDIR (and so the error log) at the scratch folder for the life of the object.
class LogHere {
public:
    explicit LogHere(const ScratchFolder& folder) : tmpdir_(folder.path().string()) {
        error_log_delete();
    }
    std::string text() const { return ScratchFolder::read(error_log_path()); }

private:
    qx_test::TmpdirAt tmpdir_;
};

inline void put16(std::string* out, uint32_t v) {
    *out += char(v & 255);
    *out += char(v >> 8 & 255);
}
inline void put32(std::string* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) *out += char(v >> (8 * i) & 255);
}

}  // namespace image_test
