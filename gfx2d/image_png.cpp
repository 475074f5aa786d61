// PNG decoding over libpng. Library errors longjmp back to the step that started the library
// call, so a damaged or cut-off file fails the read and the program goes on. Functions that set
// a jump point hold no objects with destructors.
#include "gfx2d/image_png.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/file_io.h"
#include "runtime/engine_assert.h"
#include "runtime/engine_limits.h"
#include "system/error_log.h"
#include "system/file_channel.h"

namespace {

struct PngReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    FileChannel* source = nullptr;
    const char* name = nullptr;  // for the log while the read is open
    int error = 0;
    int32_t height = 0;
    int32_t row_bytes = 0;
    int32_t colour_key = -1;  // cleared from RGB rows as they decode
};

PngReadState png_read_state;

void release_read_state() {
    PngReadState& s = png_read_state;
    if (s.png) png_destroy_read_struct(&s.png, s.info ? &s.info : nullptr, nullptr);
    s.png = nullptr;
    s.info = nullptr;
    if (s.source) {
        file_channel_close(s.source);
        delete s.source;
        s.source = nullptr;
    }
    s.name = nullptr;
    s.height = 0;
    s.row_bytes = 0;
    s.colour_key = -1;
}

// Reads the first four bytes and goes back to the start, so that the library sees the whole
// signature. True when bytes 2 to 4 are "PNG".
bool source_looks_like_png(FileChannel* source) {
    uint8_t start[4] = {};
    const int64_t before = source->position;
    if (!file_channel_read(source, start, 4) || source->position - before != 4) return false;
    source->position = 0;
    if (source->handle != PLATFORM_FILE_NONE &&
        platform_file_seek(source->handle, 0, PLATFORM_SEEK_START) != 0) {
        return false;
    }
    return start[1] == 'P' && start[2] == 'N' && start[3] == 'G';
}

// The channels the plain transformations make of the file's rows: palette entries expand to
// RGB, and a tRNS chunk (which the library keeps only for types without alpha) adds alpha.
int plain_channels(png_structp png, png_infop info) {
    const int file_channels = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE
                                  ? 3
                                  : png_get_channels(png, info);
    return file_channels + (png_get_valid(png, info, PNG_INFO_tRNS) ? 1 : 0);
}

// Clears the pixels of exactly the colour key in a decoded RGBA row (or the part of it one
// interlace pass fills) as the library hands it over.
void key_out_row(png_structp, png_row_infop row, png_bytep data) {
    const int32_t key = png_read_state.colour_key;
    for (png_uint_32 i = 0; i < row->width; ++i, data += 4) {
        if (colour_key_matches(data[0], data[1], data[2], key)) std::memset(data, 0, 4);
    }
}

// The library part of opening; 0 on any reported error. With rgba, rows that would decode to
// grey or RGB come out as RGBA instead, alpha 255 and the colour key cleared, through the
// library's own transformations; channels is still what the plain rows would hold.
int read_header(const char* name, bool rgba, int32_t* width, int32_t* height, int32_t* row_bytes,
                int32_t* channels) {
    PngReadState& s = png_read_state;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!s.png) return 0;
    png_set_error_fn(s.png, nullptr, png_error_callback, png_warning_callback);
    png_set_chunk_malloc_max(s.png, PNG_INFLATED_CHUNK_MAX);
    png_set_chunk_cache_max(s.png, PNG_KEPT_CHUNKS_MAX);
    s.info = png_create_info_struct(s.png);
    if (!s.info) return 0;
    png_set_read_fn(s.png, s.source, png_read_data_callback);
    if (setjmp(png_jmpbuf(s.png))) return 0;

    png_read_info(s.png, s.info);
    const int colour_type = png_get_color_type(s.png, s.info);
    const int depth = png_get_bit_depth(s.png, s.info);
    if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_expand(s.png);
    if (colour_type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand(s.png);
    if (png_get_valid(s.png, s.info, PNG_INFO_tRNS)) png_set_expand(s.png);
    if (depth == 16) png_set_strip_16(s.png);
    if (depth < 8) png_set_packing(s.png);
    const int plain = plain_channels(s.png, s.info);
    const bool widen = rgba && (plain == 1 || plain == 3);
    if (widen) {
        if (plain == 1) png_set_gray_to_rgb(s.png);
        png_set_filler(s.png, 0xFF, PNG_FILLER_AFTER);
        if (plain == 3 && s.colour_key != -1) {
            png_set_read_user_transform_fn(s.png, key_out_row);
            png_set_user_transform_info(s.png, nullptr, 8, 4);
        }
    }
    png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);

    const int out_channels = png_get_channels(s.png, s.info);
    const int out_depth = png_get_bit_depth(s.png, s.info);
    const int out_type = png_get_color_type(s.png, s.info);
    QX_ASSERT(widen ? out_channels == 4 : out_channels == plain);
    if (plain != 1 && plain != 3 && plain != 4) return 0;
    if (out_depth != 8) {
        std::printf("File %s has bit depth %d.\n", name, out_depth);
        std::puts("Only bit depth of 8 is supported.");
        return 0;
    }
    if (out_type != PNG_COLOR_TYPE_GRAY && out_type != PNG_COLOR_TYPE_RGB &&
        out_type != PNG_COLOR_TYPE_RGB_ALPHA) {
        std::printf("File %s has unsupported color type.\n", name);
        std::puts("Types GRAY, RGB and RGB_ALPHA are supported.");
        return 0;
    }
    const png_uint_32 w = png_get_image_width(s.png, s.info);
    const png_uint_32 h = png_get_image_height(s.png, s.info);
    const size_t rb = png_get_rowbytes(s.png, s.info);
    if (h == 0 || w == 0 || w > INT32_MAX || h > INT32_MAX || rb > INT32_MAX) return 0;
    s.height = int32_t(h);
    s.row_bytes = int32_t(rb);
    *width = int32_t(w);
    *height = int32_t(h);
    *row_bytes = int32_t(rb);
    *channels = plain;
    return 1;
}

// Decodes into rows already pointed at their buffer; 0 on any reported error.
int read_image(uint8_t** rows) {
    PngReadState& s = png_read_state;
    if (setjmp(png_jmpbuf(s.png))) return 0;
    png_read_image(s.png, rows);
    return s.error ? 0 : 1;
}

// png_open_read, or with rgba the RGBA rows of read_header.
int open_read(const char* name, bool rgba, int32_t colour_key, int32_t* width, int32_t* height,
              int32_t* row_bytes, int32_t* channels) {
    PngReadState& s = png_read_state;
    s.error = 0;
    release_read_state();
    if (!name || !*name) return 0;
    s.name = name;
    s.colour_key = colour_key;
    s.source = new (std::nothrow) FileChannel;
    if (!s.source || !file_channel_open(s.source, name) || !source_looks_like_png(s.source) ||
        !read_header(name, rgba, width, height, row_bytes, channels)) {
        release_read_state();
        return 0;
    }
    return 1;
}

}  // namespace

int png_open_read(const char* name, int32_t* width, int32_t* height, int32_t* row_bytes,
                  int32_t* channels) {
    return open_read(name, false, -1, width, height, row_bytes, channels);
}

int png_read_rows(uint8_t* buffer, uint8_t** rows) {
    PngReadState& s = png_read_state;
    if (!s.png || !s.info) return 0;
    for (int32_t i = 0; i < s.height; ++i) rows[i] = buffer + int64_t(i) * s.row_bytes;
    return read_image(rows);
}

void png_close_read() { release_read_state(); }

void png_read_data_callback(png_struct_def* png, uint8_t* destination, size_t count) {
    auto* source = static_cast<FileChannel*>(png_get_io_ptr(png));
    if (count == 0 || !source) return;
    const int64_t before = source->position;
    if (!file_channel_read(source, destination, int64_t(count)) ||
        source->position - before != int64_t(count)) {
        png_error(png, "read past the end of the data");
    }
    // The library allocates and clears a chunk's buffer at the length the chunk claims before it
    // reads the data, so a few bytes claiming 2^31 - 1 would cost that much. A chunk cannot be
    // longer than what is left of the source (its data, then four bytes of CRC).
    if (count == 8 && png_get_io_state(png) == (PNG_IO_READING | PNG_IO_CHUNK_HDR)) {
        const uint32_t length = uint32_t(destination[0]) << 24 | uint32_t(destination[1]) << 16 |
                                uint32_t(destination[2]) << 8 | destination[3];
        if (int64_t(length) + 4 > source->size - source->position) {
            char line[1200];
            std::snprintf(line, sizeof line,
                          "PNG %.1024s: %.4s chunk of %u bytes is longer than the file\n",
                          png_read_state.name ? png_read_state.name : "",
                          reinterpret_cast<const char*>(destination + 4), length);
            error_log_append(line);
            png_error(png, "chunk longer than the file");
        }
    }
}

void png_error_callback(png_struct_def* png, const char*) {
    png_read_state.error = 1;
    png_longjmp(png, 1);
}

void png_warning_callback(png_struct_def*, const char*) {}

uint8_t image_read_png(RgbaImage* image, const char* name, int32_t colour_key) {
    int32_t width = 0, height = 0, row_bytes = 0, channels = 0;
    if (!open_read(name, true, colour_key, &width, &height, &row_bytes, &channels)) return 0;
    // The library writes finished RGBA rows straight into the picture, its only full copy.
    RgbaImage picture;
    uint8_t** rows = nullptr;
    const int64_t stride = int64_t(width) * 4;
    if (!image_read_size_allowed("PNG", name, width, height) || row_bytes != stride ||
        !image_resize(&picture, width, height) ||
        !(rows = static_cast<uint8_t**>(std::malloc(sizeof(uint8_t*) * size_t(height))))) {
        png_close_read();
        return 0;
    }
    const int decoded = png_read_rows(picture.pixels, rows);
    std::free(rows);
    png_close_read();
    if (!decoded) return 0;
    image_take(image, &picture);
    if (channels != 4) image->has_alpha = 0;
    return 1;
}
