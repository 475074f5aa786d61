// JPEG decoding. The file is read whole through a loader channel and decoded from memory; a
// fatal library error comes back here through the error guard and fails the read.
#include "gfx2d/image_jpeg.h"

#include <cstdlib>
#include <cstring>

#include "gfx2d/jpeg_error_guard.h"
#include "platform/file_io.h"
#include "system/error_log.h"
#include "system/file_channel.h"
#include "system/memory_file_name.h"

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

int decode(const uint8_t* data, int64_t size, int32_t* width, int32_t* height,
           int32_t* components, uint8_t** buffer) {
    jpeg_decompress_struct codec;
    JpegErrorGuard guard;
    uint8_t* volatile pixels = nullptr;
    std::memset(&codec, 0, sizeof codec);
    codec.err = jpeg_error_guard_install(&guard);
    if (setjmp(guard.jump)) {
        jpeg_destroy_decompress(&codec);
        std::free(pixels);
        return 0;
    }
    jpeg_create_decompress(&codec);
    jpeg_mem_src(&codec, data, static_cast<unsigned long>(size));
    jpeg_read_header(&codec, TRUE);
    codec.do_fancy_upsampling = FALSE;
    jpeg_calc_output_dimensions(&codec);
    const int64_t w = codec.output_width;
    const int64_t h = codec.output_height;
    const int64_t n = codec.output_components;
    // Both the decoded buffer and the image made from it must be possible before any big
    // allocation, the library's own whole-image buffers included.
    if (!image_size_valid(w, h) || w * h * n > IMAGE_MAX_BYTES) {
        jpeg_destroy_decompress(&codec);
        return 0;
    }
    jpeg_start_decompress(&codec);
    const int64_t jpeg_row_stride = w * n;
    pixels = static_cast<uint8_t*>(std::malloc(size_t(jpeg_row_stride * h)));
    if (!pixels) {
        jpeg_destroy_decompress(&codec);
        return 0;
    }
    while (codec.output_scanline < codec.output_height) {
        JSAMPROW row = pixels + int64_t(codec.output_scanline) * jpeg_row_stride;
        if (jpeg_read_scanlines(&codec, &row, 1) != 1) break;
    }
    if (codec.output_scanline < codec.output_height) {
        jpeg_destroy_decompress(&codec);
        std::free(pixels);
        return 0;
    }
    jpeg_finish_decompress(&codec);
    jpeg_destroy_decompress(&codec);
    *width = int32_t(w);
    *height = int32_t(h);
    *components = int32_t(n);
    *buffer = pixels;
    return 1;
}

}  // namespace

int jpeg_read_file(const char* name, int32_t* width, int32_t* height, int32_t* components,
                   uint8_t** buffer) {
    if (!name || !*name || memory_file_name_is(name) || !platform_path_is_file(name)) return 0;
    int64_t size = 0;
    uint8_t* data = read_whole_file(name, &size);
    if (!data) return 0;
    const int result = decode(data, size, width, height, components, buffer);
    std::free(data);
    return result;
}

uint8_t image_read_jpeg(RgbaImage* image, const char* name) {
    int32_t width = 0, height = 0, components = 0;
    uint8_t* decoded = nullptr;
    if (!jpeg_read_file(name, &width, &height, &components, &decoded)) return 0;
    if (components != 1 && components != 3 && components != 4) {
        char line[64];
        std::snprintf(line, sizeof line, "JPEG: Channels: %d not supported!\n", int(components));
        error_log_append(line);
        std::free(decoded);
        return 0;
    }
    if (!image_resize(image, width, height)) {
        std::free(decoded);
        return 0;
    }
    if (components != 4) image->has_alpha = 0;
    const int64_t count = int64_t(width) * height;
    const uint8_t* in = decoded;
    uint8_t* out = image->pixels;
    for (int64_t i = 0; i < count; ++i, in += components, out += 4) {
        if (components == 1) {
            out[0] = out[1] = out[2] = in[0];
            out[3] = 255;
        } else if (components == 3) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 255;
        } else {
            std::memcpy(out, in, 4);
        }
    }
    std::free(decoded);
    return 1;
}
