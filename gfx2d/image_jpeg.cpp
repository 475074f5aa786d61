// JPEG decoding. The file is read whole through a loader channel and decoded from memory; a
// fatal library error comes back here through the error guard and fails the read.
#include "gfx2d/image_jpeg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfx2d/jpeg_error_guard.h"
#include "platform/file_io.h"
#include "runtime/engine_assert.h"
#include "system/error_log.h"
#include "system/file_channel.h"
#include "system/memory_file_name.h"

#include <jerror.h>

namespace {

// The whole disk file in a malloc'd buffer, or null.
uint8_t* read_whole_file(const char* name, int64_t* size) {
    FileChannel channel;
    if (!file_channel_open(&channel, name)) return nullptr;
    uint8_t* data = nullptr;
    if (channel.size > 0 && channel.size <= INT32_MAX) {
        data = static_cast<uint8_t*>(std::malloc(size_t(channel.size)));
        if (data && !file_channel_read(&channel, data, channel.size)) {
            std::free(data);
            data = nullptr;
        }
    }
    *size = channel.size;
    file_channel_close(&channel);
    return data;
}

// Where decoded scanlines go: one buffer of width * components bytes per row, or the rows of an
// RGBA picture, which the library fills itself (grey and colour files with alpha 255).
// Unsupported component counts decode through one scratch row, so that the file is still
// checked whole.
struct DecodeTarget {
    bool rgba = false;
    uint8_t* buffer = nullptr;   // rgba false: width * height * components bytes
    RgbaImage picture;           // rgba true
    uint8_t* scratch = nullptr;  // rgba true, components not 1, 3 or 4: one row
};

// Scanlines asked for in one call. The library's plain upsampling makes two rows at a time from
// vertically halved colour; asked for one, it makes the second into a spare row and copies it.
constexpr int kRowsPerRead = 4;

enum Refusal { kLibraryError = 1, kTooManyScans, kTooManyBlocks };

// What the scans so far have cost; the library's pointer to progress leads back here.
struct ScanBudget {
    jpeg_progress_mgr progress{};
    int scan = 0;
    int64_t blocks = 0;
};

// Called before every step of input: refuses a scan past the limits as soon as its header is
// read, before any of its blocks are decoded.
void limit_scans(j_common_ptr codec) {
    auto* d = reinterpret_cast<j_decompress_ptr>(codec);
    auto* budget = reinterpret_cast<ScanBudget*>(d->progress);
    auto* guard = reinterpret_cast<JpegErrorGuard*>(d->err);
    if (d->input_scan_number > JPEG_MAX_SCANS) std::longjmp(guard->jump, kTooManyScans);
    if (d->input_scan_number == budget->scan) return;
    budget->scan = d->input_scan_number;
    budget->blocks += int64_t(d->MCUs_per_row) * d->MCU_rows_in_scan * d->blocks_in_MCU;
    if (budget->blocks > JPEG_MAX_SCAN_BLOCKS) std::longjmp(guard->jump, kTooManyBlocks);
}

// The log line for a read that ended by a jump; none for the library's other errors, which it
// reports itself.
void log_refusal(const char* name, int refusal, int message) {
    char line[1200];
    if (refusal == kLibraryError && message == JERR_NO_BACKING_STORE) {
        std::snprintf(line, sizeof line,
                      "JPEG %.1024s: decoding needs more memory than an image may hold\n", name);
    } else if (refusal == kTooManyScans) {
        std::snprintf(line, sizeof line, "JPEG %.1024s: more than %d scans\n", name,
                      JPEG_MAX_SCANS);
    } else if (refusal == kTooManyBlocks) {
        std::snprintf(line, sizeof line, "JPEG %.1024s: scans of more than %lld blocks in all\n",
                      name, static_cast<long long>(JPEG_MAX_SCAN_BLOCKS));
    } else {
        return;
    }
    error_log_append(line);
}

int decode(const char* name, const uint8_t* data, int64_t size, int32_t* width, int32_t* height,
           int32_t* components, DecodeTarget* target) {
    jpeg_decompress_struct codec;
    JpegErrorGuard guard;
    ScanBudget budget;
    std::memset(&codec, 0, sizeof codec);
    codec.err = jpeg_error_guard_install(&guard);
    const int jumped = setjmp(guard.jump);
    if (jumped) {
        log_refusal(name, jumped, guard.manager.msg_code);
        jpeg_destroy_decompress(&codec);
        return 0;
    }
    jpeg_create_decompress(&codec);
    budget.progress.progress_monitor = limit_scans;
    codec.progress = &budget.progress;
    jpeg_mem_src(&codec, data, static_cast<unsigned long>(size));
    jpeg_read_header(&codec, TRUE);
    codec.do_fancy_upsampling = FALSE;
    jpeg_calc_output_dimensions(&codec);
    const int64_t w = codec.output_width;
    const int64_t h = codec.output_height;
    const int64_t n = codec.output_components;
    // Refused before any big allocation, the library's own whole-image buffers included.
    if (!image_read_size_allowed("JPEG", name, w, h) || w * h * n > IMAGE_READ_BUDGET) {
        jpeg_destroy_decompress(&codec);
        return 0;
    }
    // The library's own buffers (the whole-image coefficients of a progressive or multi-scan
    // file) share the budget with the picture; past what is left the library asks for a backing
    // store, which fails the read before the buffers are taken. Zero would mean no limit.
    const int64_t picture_bytes = w * h * (target->rgba ? 4 : n);
    codec.mem->max_memory_to_use = long(std::max<int64_t>(1, IMAGE_READ_BUDGET - picture_bytes));
    const bool whole_rows = n == 1 || n == 3 || n == 4;
    if (target->rgba) {
        if (whole_rows ? !image_resize(&target->picture, int32_t(w), int32_t(h))
                       : !(target->scratch = static_cast<uint8_t*>(std::malloc(size_t(w * n))))) {
            jpeg_destroy_decompress(&codec);
            return 0;
        }
        // Grey and colour files decode straight to RGBA; four components are copied as they are.
        if (n != 4 && whole_rows) {
            codec.out_color_space = JCS_EXT_RGBA;
            jpeg_calc_output_dimensions(&codec);
        }
    } else if (!(target->buffer = static_cast<uint8_t*>(std::malloc(size_t(w * n * h))))) {
        jpeg_destroy_decompress(&codec);
        return 0;
    }
    jpeg_start_decompress(&codec);
    const int64_t stride = !target->rgba ? w * n : whole_rows ? w * 4 : 0;
    uint8_t* const out = !target->rgba ? target->buffer : target->picture.pixels;
    QX_ASSERT(!target->rgba || !whole_rows || codec.output_components == 4);
    while (codec.output_scanline < codec.output_height) {
        const int64_t y = codec.output_scanline;
        JSAMPROW rows[kRowsPerRead];
        const int64_t ask = std::min<int64_t>(kRowsPerRead, h - y);
        for (int64_t i = 0; i < ask; ++i) {
            rows[i] = stride ? out + (y + i) * stride : target->scratch;
        }
        if (jpeg_read_scanlines(&codec, rows, JDIMENSION(stride ? ask : 1)) == 0) break;
    }
    if (codec.output_scanline < codec.output_height) {
        jpeg_destroy_decompress(&codec);
        return 0;
    }
    jpeg_finish_decompress(&codec);
    jpeg_destroy_decompress(&codec);
    *width = int32_t(w);
    *height = int32_t(h);
    *components = int32_t(n);
    return 1;
}

// Decodes the disk file name into target; 0 for a name that is no disk file or a failed decode.
int decode_file(const char* name, int32_t* width, int32_t* height, int32_t* components,
                DecodeTarget* target) {
    if (!name || !*name || memory_file_name_is(name) || !platform_path_is_file(name)) return 0;
    int64_t size = 0;
    uint8_t* data = read_whole_file(name, &size);
    if (!data) return 0;
    const int result = decode(name, data, size, width, height, components, target);
    std::free(data);
    return result;
}

}  // namespace

int jpeg_read_file(const char* name, int32_t* width, int32_t* height, int32_t* components,
                   uint8_t** buffer) {
    DecodeTarget target;
    if (!decode_file(name, width, height, components, &target)) {
        std::free(target.buffer);
        return 0;
    }
    *buffer = target.buffer;
    return 1;
}

uint8_t image_read_jpeg(RgbaImage* image, const char* name) {
    int32_t width = 0, height = 0, components = 0;
    DecodeTarget target;
    target.rgba = true;
    const int decoded = decode_file(name, &width, &height, &components, &target);
    std::free(target.scratch);
    if (!decoded) return 0;
    if (components != 1 && components != 3 && components != 4) {
        char line[64];
        std::snprintf(line, sizeof line, "JPEG: Channels: %d not supported!\n", int(components));
        error_log_append(line);
        return 0;
    }
    image_take(image, &target.picture);
    if (components != 4) image->has_alpha = 0;
    return 1;
}
