// The image readers on the largest pictures their budgets let through, each against a peer in
// the same run: the bare library decode of the same file into one buffer (PNG, JPEG), or a
// plain read of the file's bytes (BMP). The two take turns; each figure is the least CPU time
// (page faults included) over the rounds, which other work on a shared machine disturbs least,
// with the reader's peak resident memory per byte of picture beside it.
//   ./build/bench/bench_reader_bench [rounds]
// With --paths, each named file instead goes through the image read, the image-to-array
// command and the sprite load (plain and as a normal map) in a real window, a ".vxw" file
// through the model set load and a ".bin" file through the texture swap file's restore, with
// the peak resident memory of the process and the wall and processor time of each (needs a
// display):
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a ./build/bench/bench_reader_bench --paths FILE...
#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// After the standard headers: the library's header needs size_t and FILE declared.
#include <jpeglib.h>
#include <png.h>

#include "bench/bench_window.h"
#include "bench/peak_memory.h"
#include "globals/engine_globals.h"
#include "gfx2d/gfx2d.h"
#include "gfx2d/gfx2d_images.h"
#include "gfx3d/gfx3d.h"
#include "gfx3d/model_binary.h"
#include "platform/gl_context.h"
#include "platform/temp_folder.h"
#include "platform/window.h"
#include "runtime/byte_order.h"
#include "runtime/language_array.h"
#include "system/archive_finder.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One timed call: wall and CPU seconds and how far resident memory rose above where it started.
struct Measure {
    double seconds = 0;
    double cpu = 0;
    int64_t peak_rise = 0;
    int64_t peak = 0;
};

Measure measure(const std::function<void()>& work) {
    peak_reset();
    const int64_t before = status_bytes("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = bench_cpu_seconds();
    work();
    Measure m;
    m.cpu = bench_cpu_seconds() - cpu_start;
    m.seconds = seconds_since(start);
    m.peak = status_bytes("VmHWM:");
    m.peak_rise = m.peak - before;
    return m;
}

// ---- the inputs ----

void png_write_to_file(png_structp png, png_bytep data, size_t n) {
    std::fwrite(data, 1, n, static_cast<FILE*>(png_get_io_ptr(png)));
}
void png_flush_file(png_structp) {}

// A w x h PNG of the given type and depth (8 bits, or 1 for grey) with a pattern that
// compresses, written row by row.
bool write_png(const std::string& path, int w, int h, int type, int depth) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, f, png_write_to_file, png_flush_file);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), depth, type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(png_get_rowbytes(png, info));
    for (int y = 0; y < h; ++y) {
        for (size_t x = 0; x < row.size(); ++x) row[x] = uint8_t((x * 7 + size_t(y) * 3) >> 4);
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

// A w x h JPEG of the given components, baseline or progressive (the library's own script).
bool write_jpeg(const std::string& path, int w, int h, int components, bool progressive) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct codec;
    jpeg_error_mgr errors;
    codec.err = jpeg_std_error(&errors);
    jpeg_create_compress(&codec);
    jpeg_stdio_dest(&codec, f);
    codec.image_width = JDIMENSION(w);
    codec.image_height = JDIMENSION(h);
    codec.input_components = components;
    codec.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&codec);
    jpeg_set_quality(&codec, 75, TRUE);
    if (progressive) jpeg_simple_progression(&codec);
    jpeg_start_compress(&codec, TRUE);
    std::vector<uint8_t> row(size_t(w) * components);
    while (codec.next_scanline < codec.image_height) {
        const uint32_t y = codec.next_scanline;
        for (size_t x = 0; x < row.size(); ++x) row[x] = uint8_t((x / 3 + y) * 5 >> 3);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&codec, &r, 1);
    }
    jpeg_finish_compress(&codec);
    jpeg_destroy_compress(&codec);
    return std::fclose(f) == 0;
}

void put_le(std::vector<uint8_t>* out, uint32_t v, int bytes) {
    uint8_t field[4];
    store_le32(field, v);
    out->insert(out->end(), field, field + bytes);
}

// A w x h 24-bit bottom-up BMP.
bool write_bmp(const std::string& path, int w, int h) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const uint32_t row_bytes = (uint32_t(w) * 3 + 3) / 4 * 4;
    std::vector<uint8_t> header = {'B', 'M'};
    put_le(&header, 54 + row_bytes * uint32_t(h), 4);
    put_le(&header, 0, 4);
    put_le(&header, 54, 4);
    put_le(&header, 40, 4);
    put_le(&header, uint32_t(w), 4);
    put_le(&header, uint32_t(h), 4);
    put_le(&header, 1, 2);
    put_le(&header, 24, 2);
    for (int i = 0; i < 6; ++i) put_le(&header, 0, 4);
    std::fwrite(header.data(), 1, header.size(), f);
    std::vector<uint8_t> row(row_bytes);
    for (int y = 0; y < h; ++y) {
        for (size_t x = 0; x < row.size(); ++x) row[x] = uint8_t(x + size_t(y));
        std::fwrite(row.data(), 1, row.size(), f);
    }
    return std::fclose(f) == 0;
}

void put_be16(std::string* out, uint32_t v) {
    *out += char(v >> 8 & 255);
    *out += char(v & 255);
}

void jpeg_segment(std::string* out, int marker, const std::string& body) {
    *out += char(0xff);
    *out += char(marker);
    put_be16(out, uint32_t(body.size() + 2));
    *out += body;
}

// A grey w x h JPEG of markers only: a frame (sof), the standard DC table, a restart interval,
// then the scans (Ss, Se, Ah, Al each) with no entropy-coded data, which the decoder reads as
// zeros: the scans the budget lets through that cost the most, each pass over every block.
bool write_jpeg_scans(const std::string& path, int sof, int w, int h, int restart_interval,
                      const std::vector<std::array<int, 4>>& scans) {
    std::string out("\xff\xd8", 2);
    jpeg_segment(&out, 0xdb, std::string(1, '\0') + std::string(64, '\x01'));
    std::string frame(1, '\x08');
    put_be16(&frame, uint32_t(h));
    put_be16(&frame, uint32_t(w));
    frame += std::string("\x01\x01\x11\x00", 4);
    jpeg_segment(&out, sof, frame);
    static const uint8_t dc_bits[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    std::string table(1, '\0');
    table.append(reinterpret_cast<const char*>(dc_bits), 16);
    for (int i = 0; i < 12; ++i) table += char(i);
    jpeg_segment(&out, 0xc4, table);
    std::string dri;
    put_be16(&dri, uint32_t(restart_interval));
    jpeg_segment(&out, 0xdd, dri);
    for (const auto& scan : scans) {
        std::string body("\x01\x01\x00", 3);
        body += char(scan[0]);
        body += char(scan[1]);
        body += char(scan[2] << 4 | scan[3]);
        jpeg_segment(&out, 0xda, body);
    }
    out += std::string("\xff\xd9", 2);
    std::ofstream(path, std::ios::binary) << out;
    return true;
}

// As many scans of one kind as the scan budget lets through after the first one.
std::vector<std::array<int, 4>> scans_within_budget(int w, int h, bool arithmetic,
                                                    int restart_interval,
                                                    std::array<int, 4> first,
                                                    std::array<int, 4> rest) {
    const int64_t per_scan =
        jpeg_scan_work(int64_t((w + 7) / 8) * ((h + 7) / 8), 1, arithmetic, restart_interval);
    const int64_t count = std::min<int64_t>(JPEG_MAX_SCAN_WORK / per_scan, JPEG_MAX_SCANS);
    std::vector<std::array<int, 4>> scans = {first};
    while (int64_t(scans.size()) < count) scans.push_back(rest);
    return scans;
}

// ---- the peers ----

void peer_png_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// libpng alone: the reader's transformations to RGBA (grey widened, alpha 255 where the file has
// none), every row into one buffer.
bool peer_png(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, peer_png_error,
                                             nullptr);
    png_infop info = png_create_info_struct(png);
    uint8_t* buffer = nullptr;
    png_bytep* rows = nullptr;
    bool ok = false;
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, f);
        png_read_info(png, info);
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_packing(png);
        png_set_gray_to_rgb(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        png_read_update_info(png, info);
        const size_t row_bytes = png_get_rowbytes(png, info);
        const png_uint_32 h = png_get_image_height(png, info);
        buffer = static_cast<uint8_t*>(std::malloc(row_bytes * h));
        rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
        if (buffer && rows) {
            for (png_uint_32 y = 0; y < h; ++y) rows[y] = buffer + y * row_bytes;
            png_read_image(png, rows);
            ok = true;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(rows);
    std::free(buffer);
    std::fclose(f);
    return ok;
}

// libjpeg alone: fancy upsampling off, RGBA out, the recommended number of scanlines at a time
// into one buffer.
bool peer_jpeg(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    jpeg_decompress_struct codec;
    jpeg_error_mgr errors;
    codec.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&codec);
    jpeg_stdio_src(&codec, f);
    jpeg_read_header(&codec, TRUE);
    codec.do_fancy_upsampling = FALSE;
    codec.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&codec);
    const size_t stride = size_t(codec.output_width) * codec.output_components;
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(stride * codec.output_height));
    while (buffer && codec.output_scanline < codec.output_height) {
        JSAMPROW rows[8];
        const JDIMENSION ask = std::min<JDIMENSION>(
            JDIMENSION(std::min(codec.rec_outbuf_height, 8)),
            codec.output_height - codec.output_scanline);
        for (JDIMENSION i = 0; i < ask; ++i) {
            rows[i] = buffer + stride * (codec.output_scanline + i);
        }
        jpeg_read_scanlines(&codec, rows, ask);
    }
    jpeg_finish_decompress(&codec);
    jpeg_destroy_decompress(&codec);
    std::free(buffer);
    std::fclose(f);
    return buffer != nullptr;
}

// The file's bytes into memory: what any reader of an uncompressed format must at least do.
bool peer_read_bytes(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> chunk(size_t(1) << 20);
    std::vector<uint8_t> all;
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), f)) > 0) {
        all.insert(all.end(), chunk.begin(), chunk.begin() + std::ptrdiff_t(n));
    }
    std::fclose(f);
    return !all.empty();
}

uint8_t read_any(RgbaImage* image, const char* name) {
    return image_read_first(image, name, -1, IMAGE_READERS_PICTURE);
}

// Makes a progressive file (arithmetic-coded or Huffman) of the first scan and as many of the
// rest as the scan budget takes.
std::function<bool(const std::string&)> scans_maker(bool arithmetic, int w, int h,
                                                    int restart_interval, std::array<int, 4> first,
                                                    std::array<int, 4> rest) {
    return [=](const std::string& p) {
        return write_jpeg_scans(
            p, arithmetic ? 0xca : 0xc2, w, h, restart_interval,
            scans_within_budget(w, h, arithmetic, restart_interval, first, rest));
    };
}

struct Case {
    const char* label;
    std::string file;
    std::function<bool(const std::string&)> make;
    std::function<bool(const std::string&)> peer;
    const char* peer_name;
};

int run_readers(int rounds) {
    const std::string folder = platform_temp_folder();
    // Square pictures of the whole budget.
    int side = 1;
    while (int64_t(side * 2) * (side * 2) * 4 <= IMAGE_READ_BUDGET) side *= 2;
    const int budget_rows = int(IMAGE_READ_BUDGET / 4 / side);
    // The largest progressive colour picture (4:2:0) whose coefficients and pixels together fit
    // the budget: 4 bytes of picture and 3 of coefficients per pixel, in whole 16-row bands.
    const int progressive_rows = int(IMAGE_READ_BUDGET / 7 / side) / 16 * 16 - 64;
    std::vector<Case> cases = {
        {"PNG RGBA 8-bit", folder + "qx_reader_bench_rgba.png",
         [=](const std::string& p) {
             return write_png(p, side, budget_rows, PNG_COLOR_TYPE_RGB_ALPHA, 8);
         },
         peer_png, "libpng"},
        {"PNG grey 1-bit", folder + "qx_reader_bench_grey1.png",
         [=](const std::string& p) {
             return write_png(p, side, budget_rows, PNG_COLOR_TYPE_GRAY, 1);
         },
         peer_png, "libpng"},
        {"JPEG RGB baseline", folder + "qx_reader_bench_rgb.jpg",
         [=](const std::string& p) { return write_jpeg(p, side, budget_rows, 3, false); },
         peer_jpeg, "libjpeg"},
        {"JPEG RGB progressive", folder + "qx_reader_bench_progressive.jpg",
         [=](const std::string& p) { return write_jpeg(p, side, progressive_rows, 3, true); },
         peer_jpeg, "libjpeg"},
        {"JPEG DC refinements", folder + "qx_reader_bench_refine.jpg",
         scans_maker(false, 4096, 2560, 0, {0, 0, 0, 1}, {0, 0, 1, 0}), peer_jpeg, "libjpeg"},
        {"JPEG arithmetic AC", folder + "qx_reader_bench_arith.jpg",
         scans_maker(true, 2048, 2048, 1, {0, 0, 0, 0}, {1, 63, 0, 0}), peer_jpeg, "libjpeg"},
        {"JPEG arithmetic refine", folder + "qx_reader_bench_arith_refine.jpg",
         scans_maker(true, 2048, 2048, 1, {0, 0, 0, 0}, {1, 63, 1, 0}), peer_jpeg, "libjpeg"},
        {"BMP 24-bit", folder + "qx_reader_bench_24.bmp",
         [=](const std::string& p) { return write_bmp(p, side, budget_rows); }, peer_read_bytes,
         "file bytes"},
    };
    std::printf("%-22s %13s %9s %9s %12s %9s %7s\n", "input", "picture", "reader s", "peer s",
                "peak/byte", "peer", "ratio");
    for (Case& c : cases) {
        if (!c.make(c.file)) {
            std::printf("%-22s could not be written to %s\n", c.label, c.file.c_str());
            continue;
        }
        double best_ours = 1e9, best_peer = 1e9;
        double peak_per_byte = 0;
        int64_t picture_bytes = 0;
        bool ok = true;
        for (int round = 0; round < rounds && ok; ++round) {
            RgbaImage image;
            const Measure ours = measure([&] { ok = read_any(&image, c.file.c_str()) == 1; });
            picture_bytes = int64_t(image.width) * image.height * 4;
            image_destroy(&image);
            const Measure peer = measure([&] { ok = c.peer(c.file) && ok; });
            best_ours = std::min(best_ours, ours.cpu);
            best_peer = std::min(best_peer, peer.cpu);
            if (picture_bytes > 0) peak_per_byte = double(ours.peak_rise) / double(picture_bytes);
        }
        std::remove(c.file.c_str());
        if (!ok) {
            std::printf("%-22s failed to read\n", c.label);
            continue;
        }
        char size[32];
        std::snprintf(size, sizeof size, "%lld MiB", static_cast<long long>(picture_bytes >> 20));
        std::printf("%-22s %13s %9.3f %9.3f %12.3f %9s %7.2f\n", c.label, size, best_ours,
                    best_peer, peak_per_byte, c.peer_name, best_ours / best_peer);
        std::fflush(stdout);
    }
    std::printf("\nseconds: least CPU time over the rounds; ratio: reader / peer per input; "
                "peak/byte: the reader's "
                "rise in peak resident memory per byte of RGBA picture\n");
    return 0;
}

// ---- the command paths ----

void print_path(const char* name, const char* path, int result, const Measure& m) {
    std::printf("%-40s %-8s %7d %9.3f %9.3f %10lld\n", name, path, result, m.seconds,
                m.cpu, static_cast<long long>(m.peak >> 20));
    std::fflush(stdout);
}

// Times one path over a file and prints its line; body gives the path's result.
void time_path(const char* name, const char* path, const std::function<int()>& body) {
    int result = 0;
    const Measure m = measure([&] { result = body(); });
    print_path(name, path, result, m);
}

bool ends_with(const char* name, const char* tail) {
    const size_t n = std::strlen(name), t = std::strlen(tail);
    return n >= t && std::strcmp(name + n - t, tail) == 0;
}

// A set (name ending in .vxw) is loaded into a 3D object slot; a swap file (.bin) is restored
// from its place in the temporary folder; any other file goes through the picture commands.
int run_paths(int count, char** files) {
    OpenGLVeviveve* r = bench_open_renderer("QxReaderBench");
    if (!r) {
        std::printf("no window: %s\n", platform_last_error());
        return 1;
    }
    engine_renderer = r;
    Veviveve3D* engine = engine3d_construct(::operator new(sizeof(Veviveve3D)), r);
    if (!media_finder) media_finder = archive_finder_create();
    std::printf("%-40s %-8s %7s %9s %9s %10s\n", "file", "path", "result", "seconds", "cpu s",
                "peak MiB");
    for (int i = 0; i < count; ++i) {
        const char* name = files[i];
        if (ends_with(name, ".vxw")) {
            time_path(name, "set", [&] {
                int made = engine3d_load_object(engine, name, 1);
                const ObjectSlot* slot = engine3d_slot(engine, 1);
                for (int32_t t = 0; t < slot->textures.count; ++t) {
                    made += slot->textures.data[t] != 0;
                }
                return made;
            });
            engine3d_load_object(engine, "", 1);
            continue;
        }
        if (ends_with(name, ".bin")) {
            std::ifstream from(name, std::ios::binary);
            std::ofstream(texture_swap_file_name(r), std::ios::binary) << from.rdbuf();
            time_path(name, "swap", [&] {
                const int restored = renderer_swap_textures_file(r, 1);
                for (int32_t n = 0; n < SPRITE_NUMBER_COUNT; ++n) {
                    if (r->sprites[n].image_width > 0) sprite_delete(r, n);
                }
                return restored;
            });
            continue;
        }
        time_path(name, "read", [&] {
            RgbaImage image;
            return int(read_any(&image, name));
        });
        time_path(name, "array", [&] {
            RtArray a{};
            int32_t w = 0, h = 0;
            const int read = cmd_image_to_array(RtString(name), &w, &h, &a);
            array_release_int(&a);
            return read;
        });
        // A sprite load and a normal-map load: 1 when the sprite got its texture.
        using SpriteLoad = void (*)(const RtString&, int32_t);
        const struct {
            const char* path;
            SpriteLoad load;
        } sprite_paths[] = {{"sprite", cmd_sprite_load}, {"normal", cmd_sprite_load_normal_map}};
        for (const auto& p : sprite_paths) {
            time_path(name, p.path, [&] {
                p.load(RtString(name), 1);
                const int loaded = r->sprites[1].texture != 0;
                sprite_delete(r, 1);
                return loaded;
            });
        }
    }
    delete engine;
    engine_renderer = nullptr;
    delete r;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--paths") == 0) return run_paths(argc - 2, argv + 2);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    return run_readers(rounds);
}
