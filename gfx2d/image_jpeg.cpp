// JPEG decoding. The file is read whole through a loader channel and decoded from memory; a
// fatal library error comes back here through the error guard and fails the read.
#include "gfx2d/image_jpeg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfx2d/jpeg_error_guard.h"
#include "platform/file_io.h"
#include "runtime/byte_order.h"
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

enum Refusal { kLibraryError = 1, kTooManyScans, kTooMuchWork, kNoAllowance };

// What the scans so far have cost; the library's pointer to progress leads back here. The
// marker walk has judged and charged the whole file before decoding starts; this counts again
// as the decoder starts each scan, and charges the scans of a file the walk could not follow.
struct ScanBudget {
    jpeg_progress_mgr progress{};
    const char* name = nullptr;
    bool charged = false;
    int scan = 0;
    int64_t work = 0;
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
    const int64_t work = jpeg_scan_work(int64_t(d->MCUs_per_row) * d->MCU_rows_in_scan,
                                        d->blocks_in_MCU, d->arith_code, d->restart_interval);
    budget->work += work;
    if (budget->work > JPEG_MAX_SCAN_WORK) std::longjmp(guard->jump, kTooMuchWork);
    if (!budget->charged && !image_decode_charge("JPEG", budget->name, work)) {
        std::longjmp(guard->jump, kNoAllowance);
    }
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
    } else if (refusal == kTooMuchWork) {
        std::snprintf(line, sizeof line,
                      "JPEG %.1024s: scans of more than %lld block units in all\n", name,
                      static_cast<long long>(JPEG_MAX_SCAN_WORK));
    } else {
        return;
    }
    error_log_append(line);
}

// The frame as the marker walk needs it: per component its id and sampling factors.
struct FrameShape {
    bool seen = false;
    bool arithmetic = false;
    int64_t width = 0, height = 0;
    int count = 0;
    int id[4] = {}, h[4] = {}, v[4] = {};
    int max_h = 1, max_v = 1;
};

int64_t round_up_div(int64_t a, int64_t b) { return (a + b - 1) / b; }

bool frame_read(const uint8_t* body, int64_t length, int marker, FrameShape* frame) {
    if (length < 6) return false;
    frame->seen = true;
    frame->arithmetic = marker >= 0xc9;
    frame->height = load_be16(body + 1);
    frame->width = load_be16(body + 3);
    frame->count = body[5];
    if (frame->count < 1 || frame->count > 4 || length < 6 + 3 * int64_t(frame->count)) {
        return false;
    }
    for (int c = 0; c < frame->count; ++c) {
        frame->id[c] = body[6 + 3 * c];
        frame->h[c] = std::max(1, body[7 + 3 * c] >> 4);
        frame->v[c] = std::max(1, body[7 + 3 * c] & 15);
        frame->max_h = std::max(frame->max_h, frame->h[c]);
        frame->max_v = std::max(frame->max_v, frame->v[c]);
    }
    return true;
}

// One scan's block units, sized as the decoder sizes it: a scan of one component has one block
// per MCU over that component's blocks, an interleaved scan MCUs over the whole picture.
bool scan_work_read(const uint8_t* body, int64_t length, const FrameShape& frame,
                    int64_t restart_interval, int64_t* work) {
    if (!frame.seen || length < 1) return false;
    const int count = body[0];
    if (count < 1 || count > 4 || length < 1 + 2 * int64_t(count)) return false;
    int64_t mcus = 0, blocks_per_mcu = 0;
    for (int i = 0; i < count; ++i) {
        int c = 0;
        while (c < frame.count && frame.id[c] != body[1 + 2 * i]) ++c;
        if (c == frame.count) return false;
        if (count == 1) {
            mcus = round_up_div(frame.width * frame.h[c], 8 * frame.max_h) *
                   round_up_div(frame.height * frame.v[c], 8 * frame.max_v);
            blocks_per_mcu = 1;
        } else {
            blocks_per_mcu += frame.h[c] * frame.v[c];
        }
    }
    if (count > 1) {
        mcus = round_up_div(frame.width, 8 * frame.max_h) *
               round_up_div(frame.height, 8 * frame.max_v);
    }
    *work = jpeg_scan_work(mcus, blocks_per_mcu, frame.arithmetic, restart_interval);
    return true;
}

int decode(const char* name, const uint8_t* data, int64_t size, int32_t* width, int32_t* height,
           int32_t* components, DecodeTarget* target) {
    // The scans' cost is known from the markers before any of them is decoded.
    JpegScanPlan plan;
    const bool planned = jpeg_scan_plan(data, size, &plan);
    if (planned) {
        const int refusal = plan.scans > JPEG_MAX_SCANS       ? kTooManyScans
                            : plan.work > JPEG_MAX_SCAN_WORK ? kTooMuchWork
                                                             : 0;
        if (refusal) {
            log_refusal(name, refusal, 0);
            return 0;
        }
    }
    jpeg_decompress_struct codec;
    JpegErrorGuard guard;
    ScanBudget budget;
    budget.name = name;
    budget.charged = planned;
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
    if (!image_read_size_allowed("JPEG", name, w, h) || w * h * n > IMAGE_READ_BUDGET ||
        !image_decode_charge("JPEG", name, planned ? plan.work : 0)) {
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

int64_t jpeg_scan_work(int64_t mcus, int64_t blocks_per_mcu, bool arithmetic,
                       int64_t restart_interval) {
    const int64_t restarts = restart_interval > 0 ? mcus / restart_interval : 0;
    return arithmetic ? mcus * blocks_per_mcu * JPEG_ARITHMETIC_BLOCK_WORK +
                            restarts * JPEG_ARITHMETIC_RESTART_WORK
                      : mcus * blocks_per_mcu * JPEG_HUFFMAN_BLOCK_WORK +
                            restarts * JPEG_HUFFMAN_RESTART_WORK;
}

bool jpeg_scan_plan(const uint8_t* data, int64_t size, JpegScanPlan* plan) {
    *plan = JpegScanPlan();
    if (size < 2 || data[0] != 0xff || data[1] != 0xd8) return false;
    FrameShape frame;
    int64_t restart_interval = 0;
    int64_t at = 2;
    while (at < size) {
        // A marker is 0xFF, any fill 0xFF bytes, then a code; other bytes are entropy-coded
        // data (0xFF 0x00 among them) or garbage the decoder skips as well.
        if (data[at] != 0xff) {
            ++at;
            continue;
        }
        while (at < size && data[at] == 0xff) ++at;
        if (at >= size) break;
        const int marker = data[at++];
        if (marker == 0x00 || (marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) continue;
        if (marker == 0xd9) return true;
        if (marker == 0xd8) return false;
        if (size - at < 2) return false;
        const int64_t length = load_be16(data + at);
        if (length < 2 || length > size - at) return false;
        const uint8_t* body = data + at + 2;
        const int64_t body_length = length - 2;
        at += length;
        const bool frame_marker = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 &&
                                  marker != 0xc8 && marker != 0xcc;
        if (frame_marker) {
            if (frame.seen || !frame_read(body, body_length, marker, &frame)) return false;
        } else if (marker == 0xdd) {
            if (body_length < 2) return false;
            restart_interval = load_be16(body);
        } else if (marker == 0xda) {
            int64_t work = 0;
            if (!scan_work_read(body, body_length, frame, restart_interval, &work)) return false;
            ++plan->scans;
            plan->work += work;
        }
    }
    // A file cut short: the decoder meets its end as an end marker, so the scans counted are
    // all it can decode.
    return true;
}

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
