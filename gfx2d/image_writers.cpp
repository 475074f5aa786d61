// The image writers. Every picture is written beside the file it replaces and takes its place
// only once it is whole, so a failed write (a full disk, a library error that jumps back here)
// or a killed process leaves the old picture as it was. Functions that set a jump point hold no
// objects with destructors.
#include "gfx2d/image_writers.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "gfx2d/jpeg_error_guard.h"  // before jerror.h, which needs jpeglib.h
#include <jerror.h>
#include "platform/ascii_case.h"
#include "platform/file_io.h"
#include "platform/file_replacement.h"
#include "runtime/byte_order.h"
#include "system/file_save.h"
#include "system/memory_file_name.h"

namespace {

constexpr int32_t kBmpHeaderBytes = 54;
constexpr int kJpegQuality = 80;
constexpr size_t kJpegChunk = 16384;

bool has_extension(const char* name, const char* extension) {
    const size_t n = std::strlen(name);
    if (n <= 4) return false;
    for (size_t i = 0; i < 4; ++i) {
        if (ascii_lower(name[n - 4 + i]) != extension[i]) return false;
    }
    return true;
}

// A picture file being written. The BMP and PNG writers replace whatever the name finds, also
// under another spelling of the name: that entry goes once the new file stands under the exact
// name. The JPEG writer opens the exact name only, and never in place of a folder.
struct PictureFile {
    FsReplacement replacement;
    std::string other_spelling;
};

bool picture_open(PictureFile* picture, const char* name, bool replaces_any_spelling) {
    const std::string exact = platform_path_normalised(name);
    if (exact.empty() || exact.size() + 1 > PLATFORM_PATH_MAX) return false;
    if (replaces_any_spelling) {
        char found[PLATFORM_PATH_MAX];
        if (platform_path_resolve(name, found, sizeof found) && exact != found)
            picture->other_spelling = found;
    } else if (platform_path_is_folder(exact.c_str())) {
        return false;
    }
    return file_save_open(&picture->replacement, exact.c_str());
}

bool picture_commit(PictureFile* picture) {
    if (!fs_replacement_commit(&picture->replacement)) return false;
    if (!picture->other_spelling.empty()) platform_path_remove(picture->other_spelling.c_str());
    return true;
}

bool picture_write(PictureFile* picture, const void* bytes, int64_t count) {
    return platform_file_write(picture->replacement.file, bytes, count) == count;
}

uint8_t write_bmp(const char* name, const RgbaImage& image) {
    if (!name || memory_file_name_is(name)) return 0;
    const int64_t width = image.width;
    const int64_t height = image.height;
    const int64_t row_bytes = (width * 3 + 3) / 4 * 4;
    const int64_t data_bytes = row_bytes * height;
    uint8_t* rows = static_cast<uint8_t*>(std::calloc(size_t(data_bytes > 0 ? data_bytes : 1), 1));
    if (!rows) return 0;
    PictureFile picture;
    if (!picture_open(&picture, name, true)) {
        std::free(rows);
        return 0;
    }

    uint8_t header[kBmpHeaderBytes] = {};
    header[0] = 'B';
    header[1] = 'M';
    store_le32(header + 2, uint32_t(data_bytes + kBmpHeaderBytes));
    store_le32(header + 10, kBmpHeaderBytes);
    store_le32(header + 14, 40);
    store_le32(header + 18, uint32_t(width));
    store_le32(header + 22, uint32_t(height));
    store_le16(header + 26, 1);
    store_le16(header + 28, 24);
    store_le32(header + 38, 10000);
    store_le32(header + 42, 10000);

    for (int64_t i = 0; i < height; ++i) {
        const uint8_t* in = image.pixels + (height - 1 - i) * width * 4;
        uint8_t* out = rows + i * row_bytes;
        for (int64_t x = 0; x < width; ++x, in += 4, out += 3) {
            if (in[3] == 255) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            } else {
                out[0] = 128;
                out[1] = 0;
                out[2] = 255;
            }
        }
    }
    const bool written = picture_write(&picture, header, sizeof header) &&
                         (data_bytes == 0 || picture_write(&picture, rows, data_bytes));
    std::free(rows);
    if (!written) {
        fs_replacement_abandon(&picture.replacement);
        return 0;
    }
    return picture_commit(&picture) ? 1 : 0;
}

void png_write_error_callback(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_write_warning_callback(png_structp, png_const_charp) {}

// The library part of the PNG writer; 0 on any reported error.
int encode_png(PlatformFile* file, const uint8_t* pixels, int32_t width, int32_t height,
               png_bytep* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr,
                                              png_write_error_callback, png_write_warning_callback);
    if (!png) return 0;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return 0;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(png, file, png_write_data_callback, png_flush_callback);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t i = 0; i < height; ++i) {
        rows[i] = const_cast<png_bytep>(pixels) + int64_t(i) * width * 4;
    }
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return 1;
}

// A libjpeg destination that writes through the platform file service.
struct FileDestination {
    jpeg_destination_mgr manager;  // first, so the codec's dest pointer leads back here
    PlatformFile file;
    JOCTET buffer[kJpegChunk];
};

void destination_init(j_compress_ptr codec) {
    auto* d = reinterpret_cast<FileDestination*>(codec->dest);
    d->manager.next_output_byte = d->buffer;
    d->manager.free_in_buffer = kJpegChunk;
}

// A write that fails ends the compression as the library's own file destination does.
boolean destination_empty(j_compress_ptr codec) {
    auto* d = reinterpret_cast<FileDestination*>(codec->dest);
    if (platform_file_write(d->file, d->buffer, int64_t(kJpegChunk)) != int64_t(kJpegChunk))
        ERREXIT(codec, JERR_FILE_WRITE);
    d->manager.next_output_byte = d->buffer;
    d->manager.free_in_buffer = kJpegChunk;
    return TRUE;
}

void destination_term(j_compress_ptr codec) {
    auto* d = reinterpret_cast<FileDestination*>(codec->dest);
    const size_t used = kJpegChunk - d->manager.free_in_buffer;
    if (used > 0 && platform_file_write(d->file, d->buffer, int64_t(used)) != int64_t(used))
        ERREXIT(codec, JERR_FILE_WRITE);
}

// The library part of the JPEG writer; rgb holds width * height * 3 bytes to fill. 0 on any
// fatal library error.
int encode_jpeg(FileDestination* destination, const uint8_t* pixels, int32_t width,
                int32_t height, uint8_t* rgb) {
    jpeg_compress_struct codec;
    JpegErrorGuard guard;
    std::memset(&codec, 0, sizeof codec);
    codec.err = jpeg_error_guard_install(&guard);
    if (setjmp(guard.jump)) {
        jpeg_destroy_compress(&codec);
        return 0;
    }
    jpeg_create_compress(&codec);
    destination->manager.init_destination = destination_init;
    destination->manager.empty_output_buffer = destination_empty;
    destination->manager.term_destination = destination_term;
    codec.dest = &destination->manager;
    codec.image_width = JDIMENSION(width);
    codec.image_height = JDIMENSION(height);
    codec.input_components = 3;
    codec.in_color_space = JCS_RGB;
    jpeg_set_defaults(&codec);
    jpeg_set_quality(&codec, kJpegQuality, TRUE);
    jpeg_start_compress(&codec, TRUE);

    const int64_t count = int64_t(width) * height;
    for (int64_t i = 0; i < count; ++i) {
        rgb[3 * i] = pixels[4 * i + 2];
        rgb[3 * i + 1] = pixels[4 * i + 1];
        rgb[3 * i + 2] = pixels[4 * i];
    }
    while (codec.next_scanline < codec.image_height) {
        JSAMPROW row = rgb + int64_t(codec.next_scanline) * width * 3;
        jpeg_write_scanlines(&codec, &row, 1);
    }
    jpeg_finish_compress(&codec);
    jpeg_destroy_compress(&codec);
    return 1;
}

}  // namespace

// A write that fails is a library error, as with the library's own writer: the encoder jumps
// back and the picture is abandoned.
void png_write_data_callback(png_struct_def* png, uint8_t* data, size_t count) {
    auto* file = static_cast<PlatformFile*>(png_get_io_ptr(png));
    if (count == 0 || !file || *file == PLATFORM_FILE_NONE) return;
    if (platform_file_write(*file, data, int64_t(count)) != int64_t(count)) png_error(png, "write error");
}

void png_flush_callback(png_struct_def*) {}

int png_write_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height) {
    if (!name || memory_file_name_is(name)) return 0;
    if (!image_size_valid(width, height)) return 0;
    auto* rows = static_cast<png_bytep*>(std::calloc(size_t(height > 0 ? height : 1), sizeof(png_bytep)));
    if (!rows) return 0;
    PictureFile picture;
    if (!picture_open(&picture, name, true)) {
        std::free(rows);
        return 0;
    }
    const int result = encode_png(&picture.replacement.file, pixels, width, height, rows);
    std::free(rows);
    if (!result) {
        fs_replacement_abandon(&picture.replacement);
        return 0;
    }
    return picture_commit(&picture) ? 1 : 0;
}

int jpeg_write_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height) {
    if (!name || memory_file_name_is(name)) return 0;
    if (!image_size_valid(width, height)) return 0;
    auto* destination = static_cast<FileDestination*>(std::calloc(1, sizeof(FileDestination)));
    if (!destination) return 0;
    PictureFile picture;
    if (!picture_open(&picture, name, false)) {
        std::free(destination);
        return 0;
    }
    destination->file = picture.replacement.file;
    const int64_t rgb_bytes = int64_t(width) * height * 3;
    auto* rgb = static_cast<uint8_t*>(std::malloc(size_t(rgb_bytes > 0 ? rgb_bytes : 1)));
    int result = 0;
    if (rgb) result = encode_jpeg(destination, pixels, width, height, rgb);
    std::free(rgb);
    std::free(destination);
    if (!result) {
        fs_replacement_abandon(&picture.replacement);
        return 0;
    }
    return picture_commit(&picture) ? 1 : 0;
}

uint8_t image_write_file(const char* name, RgbaImage* image) {
    if (name && has_extension(name, ".png")) {
        return png_write_file(name, image->pixels, image->width, image->height) ? 1 : 0;
    }
    if (name && has_extension(name, ".jpg")) {
        if (image->capacity != 0) {
            const int64_t count = int64_t(image->width) * image->height;
            for (int64_t i = 0; i < count; ++i) {
                uint8_t* p = image->pixels + 4 * i;
                const uint8_t red = p[0];
                p[0] = p[2];
                p[2] = red;
            }
        }
        return jpeg_write_file(name, image->pixels, image->width, image->height) ? 1 : 0;
    }
    return write_bmp(name, *image);
}
