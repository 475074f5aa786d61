// Writes the fuzzers' seed inputs into <folder>/<fuzzer>/, and the few too costly for a short
// run into <folder>/deep/<fuzzer>/: pictures through the engine's own writers plus the forms they
// never write (palettes, grey, 16-bit, interlaced, progressive, four components, other BMP
// depths), sound files, puzzle files through the game's own save, line files through the line
// file's own write-back, swap-file records and model files.
#include <png.h>
#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/game_main.h"
#include "game/game_state.h"
#include "game/puzzle_file.h"
#include "gfx2d/gfx2d_images.h"
#include "runtime/string_value.h"
#include "system/file_commands.h"
#include "system/line_file.h"
#include "tests/gfx2d/hostile_image_files.h"
#include "tests/support/wave_builder.h"

namespace {

std::string out;

std::string seed_path(const char* fuzzer, const std::string& name) {
    const std::string folder = out + "/" + fuzzer;
    std::filesystem::create_directories(folder);
    return folder + "/" + name;
}

void write_seed(const char* fuzzer, const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(seed_path(fuzzer, name).c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

void write_seed(const char* fuzzer, const std::string& name, const std::string& bytes) {
    write_seed(fuzzer, name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

RgbaImage picture(int32_t w, int32_t h, bool holes) {
    RgbaImage image;
    image_resize(&image, w, h);
    for (int32_t i = 0; i < w * h; ++i) {
        uint8_t* p = image.pixels + 4 * i;
        p[0] = uint8_t(i * 37);
        p[1] = uint8_t(i * 11 + 5);
        p[2] = uint8_t(255 - i * 3);
        p[3] = holes && i % 3 == 0 ? 0 : 255;
    }
    return image;
}

void put16(std::vector<uint8_t>& b, uint32_t v) { wave::put_u16(b, v); }
void put32(std::vector<uint8_t>& b, uint32_t v) { wave::put_u32(b, v); }

// A BMP with a 40- or 12-byte header, the given depth and palette size, rows of bytes cycling.
std::vector<uint8_t> bmp(int32_t w, int32_t h, int bits, int palette, bool core) {
    const int info = core ? 12 : 40;
    const int entry = core ? 3 : 4;
    const uint32_t offset = 14 + info + palette * entry;
    const int32_t row = ((w * bits + 7) / 8 + 3) / 4 * 4;
    const int32_t rows = h < 0 ? -h : h;
    std::vector<uint8_t> b = {'B', 'M'};
    put32(b, offset + row * rows);
    put32(b, 0);
    put32(b, offset);
    put32(b, info);
    if (core) {
        put16(b, w);
        put16(b, rows);
        put16(b, 1);
        put16(b, bits);
    } else {
        put32(b, uint32_t(w));
        put32(b, uint32_t(h));
        put16(b, 1);
        put16(b, bits);
        for (int i = 0; i < 6; ++i) put32(b, 0);
    }
    for (int i = 0; i < palette * entry; ++i) b.push_back(uint8_t(i * 29));
    for (int32_t i = 0; i < row * rows; ++i) b.push_back(uint8_t(i * 7 + 3));
    return b;
}

// A BMP with a 40-byte header, a 16-entry palette, the given compression and the data as stored.
std::vector<uint8_t> bmp_coded(int32_t w, int32_t h, int bits, uint32_t compression,
                               const std::vector<uint8_t>& data) {
    const uint32_t offset = 14 + 40 + 16 * 4;
    std::vector<uint8_t> b = {'B', 'M'};
    put32(b, offset + uint32_t(data.size()));
    put32(b, 0);
    put32(b, offset);
    put32(b, 40);
    put32(b, uint32_t(w));
    put32(b, uint32_t(h));
    put16(b, 1);
    put16(b, uint32_t(bits));
    put32(b, compression);
    for (int i = 0; i < 5; ++i) put32(b, 0);
    for (int i = 0; i < 16 * 4; ++i) b.push_back(uint8_t(i * 13));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Run-length rows that are as full as the codes allow: runs of 255 to the edge, then end of line.
std::vector<uint8_t> full_runs(int32_t w, int32_t rows) {
    std::vector<uint8_t> codes;
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < w; x += 255) {
            codes.push_back(uint8_t(w - x < 255 ? w - x : 255));
            codes.push_back(uint8_t(y));
        }
        codes.push_back(0);
        codes.push_back(0);
    }
    codes.push_back(0);
    codes.push_back(1);
    return codes;
}

void png_variant(const std::string& path, int w, int h, int type, int depth, bool interlace,
                 bool trns) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, depth, type, interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_color colours[4] = {{255, 0, 128}, {0, 0, 0}, {10, 200, 30}, {255, 255, 255}};
        png_set_PLTE(png, info, colours, 4);
    }
    if (trns) {
        png_byte alpha[2] = {0, 128};
        png_color_16 grey{};
        png_set_tRNS(png, info, alpha, 2, &grey);
    }
    png_write_info(png, info);
    const size_t row_bytes = png_get_rowbytes(png, info);
    std::vector<std::vector<uint8_t>> rows(size_t(h), std::vector<uint8_t>(row_bytes, 0));
    std::vector<png_bytep> pointers;
    for (int y = 0; y < h; ++y) {
        for (size_t x = 0; x < row_bytes; ++x) {
            const uint8_t v = uint8_t(x * 13 + y * 5);
            rows[size_t(y)][x] = type == PNG_COLOR_TYPE_PALETTE && depth == 8 ? v % 4 : v;
        }
        pointers.push_back(rows[size_t(y)].data());
    }
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

void jpeg_variant(const std::string& path, int w, int h, int components, J_COLOR_SPACE space,
                  bool progressive) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    jpeg_compress_struct codec;
    jpeg_error_mgr errors;
    codec.err = jpeg_std_error(&errors);
    jpeg_create_compress(&codec);
    jpeg_stdio_dest(&codec, f);
    codec.image_width = JDIMENSION(w);
    codec.image_height = JDIMENSION(h);
    codec.input_components = components;
    codec.in_color_space = space;
    jpeg_set_defaults(&codec);
    jpeg_set_quality(&codec, 60, TRUE);
    if (progressive) jpeg_simple_progression(&codec);
    jpeg_start_compress(&codec, TRUE);
    std::vector<uint8_t> row(size_t(w * components));
    while (codec.next_scanline < codec.image_height) {
        for (size_t x = 0; x < row.size(); ++x) row[x] = uint8_t(x * 9 + codec.next_scanline * 4);
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&codec, &r, 1);
    }
    jpeg_finish_compress(&codec);
    jpeg_destroy_compress(&codec);
    std::fclose(f);
}

void image_seeds() {
    RgbaImage a = picture(5, 3, true);
    image_write_file(seed_path("bmp_fuzzer", "written.bmp").c_str(), &a);
    write_seed("bmp_fuzzer", "bits1.bmp", bmp(33, 2, 1, 2, false));
    write_seed("bmp_fuzzer", "bits4.bmp", bmp(4, 3, 4, 16, false));
    write_seed("bmp_fuzzer", "bits8_top_down.bmp", bmp(3, -2, 8, 256, false));
    write_seed("bmp_fuzzer", "bits16.bmp", bmp(3, 2, 16, 0, false));
    write_seed("bmp_fuzzer", "bits32_masks.bmp", bmp(2, 2, 32, 3, false));
    write_seed("bmp_fuzzer", "core8.bmp", bmp(3, 2, 8, 256, true));
    // Rows of a width that is a multiple of 4 have no padding: a read past a row leaves it.
    write_seed("bmp_fuzzer", "bits8_unpadded.bmp", bmp(8, 2, 8, 256, false));
    // Run-length codes: runs, absolute runs with a pad byte, moves, end of line and of bitmap.
    write_seed("bmp_fuzzer", "rle8.bmp",
               bmp_coded(6, 4, 8, 1, {3, 1, 0, 3, 2, 3, 4, 0, 0, 0, 2, 5, 0, 2, 2, 1, 2, 6, 0, 0,
                                      0, 4, 1, 2, 3, 4, 4, 8, 0, 1}));
    write_seed("bmp_fuzzer", "rle4.bmp",
               bmp_coded(5, 3, 4, 2, {5, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 0, 0, 2, 0xab, 0,
                                      2, 1, 0, 2, 0xcd, 0, 1}));
    // A large picture claimed by a few bytes of codes, and rows as full as runs make them.
    write_seed("bmp_fuzzer", "rle8_claims_large.bmp", bmp_coded(1024, 1024, 8, 1, {0, 2, 255, 255, 1, 3, 0, 1}));
    write_seed("bmp_fuzzer", "rle8_full_rows.bmp", bmp_coded(1000, 200, 8, 1, full_runs(1000, 200)));
    write_seed("bmp_fuzzer", "rle4_top_down.bmp", bmp_coded(7, -3, 4, 2, full_runs(7, 3)));
    write_seed("bmp_fuzzer", "compression_jpeg.bmp", bmp_coded(2, 2, 24, 4, std::vector<uint8_t>(16, 0)));
    std::vector<uint8_t> masks = bmp(3, 2, 32, 3, false);
    masks[30] = 3;
    const uint8_t plain[12] = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
    std::copy(plain, plain + 12, masks.begin() + 54);
    write_seed("bmp_fuzzer", "bits32_bit_fields.bmp", masks);

    RgbaImage b = picture(6, 4, true);
    image_write_file(seed_path("png_fuzzer", "written.png").c_str(), &b);
    png_variant(seed_path("png_fuzzer", "palette_trns.png"), 5, 3, PNG_COLOR_TYPE_PALETTE, 2,
                false, true);
    png_variant(seed_path("png_fuzzer", "palette.png"), 4, 4, PNG_COLOR_TYPE_PALETTE, 8, false,
                false);
    png_variant(seed_path("png_fuzzer", "grey2.png"), 7, 2, PNG_COLOR_TYPE_GRAY, 2, false, false);
    png_variant(seed_path("png_fuzzer", "rgb16_interlaced.png"), 9, 9, PNG_COLOR_TYPE_RGB, 16, true,
                false);
    png_variant(seed_path("png_fuzzer", "grey_alpha.png"), 3, 3, PNG_COLOR_TYPE_GRAY_ALPHA, 8,
                false, false);

    RgbaImage c = picture(16, 8, false);
    image_write_file(seed_path("jpeg_fuzzer", "written.jpg").c_str(), &c);
    jpeg_variant(seed_path("jpeg_fuzzer", "grey.jpg"), 9, 7, 1, JCS_GRAYSCALE, false);
    jpeg_variant(seed_path("jpeg_fuzzer", "progressive.jpg"), 17, 9, 3, JCS_RGB, true);
    jpeg_variant(seed_path("jpeg_fuzzer", "cmyk.jpg"), 8, 8, 4, JCS_CMYK, false);
    jpeg_variant(seed_path("jpeg_fuzzer", "two.jpg"), 8, 8, 2, JCS_UNKNOWN, false);

    // Small files whose fields claim far more than they hold.
    for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT", "pCAL", "sCAL"}) {
        write_seed("png_fuzzer", std::string("claims_2g_") + type + ".png",
                   hostile_image::png_chunk_claiming_2g(type));
    }
    write_seed("jpeg_fuzzer", "progressive_four_components.jpg",
               hostile_image::jpeg_progressive_four_components());
    write_seed("jpeg_fuzzer", "empty_scans_restart_every_block.jpg",
               hostile_image::jpeg_of_markers(0xc2, 1024, 1024, {{1, 1, 1}},
                                              hostile_image::jpeg_dc_scans(501), 1));
}

void wave_seeds() {
    wave::Format mono;
    write_seed("wave_fuzzer", "mono16.wav", wave::file(mono, wave::constant_s16(1000, 40)));
    wave::Format stereo8;
    stereo8.channels = 2;
    stereo8.bits = 8;
    stereo8.rate = 11025;
    stereo8.extra = 2;
    std::vector<uint8_t> samples(64, 200);
    write_seed("wave_fuzzer", "stereo8_extra.wav", wave::file(stereo8, samples));
    std::vector<uint8_t> chunks;
    wave::put_chunk(chunks, "LIST", {'I', 'N', 'F', 'O'});
    wave::put_chunk(chunks, "fmt ", wave::fmt_body(mono));
    wave::put_chunk(chunks, "data", wave::constant_s16(-5, 10));
    write_seed("wave_fuzzer", "list_first.wav", wave::riff(chunks));
    std::vector<uint8_t> codes(256);
    for (int i = 0; i < 256; ++i) codes[size_t(i)] = uint8_t(i);
    wave::Format law;
    law.bits = 8;
    law.rate = 8000;
    for (uint16_t tag : {6, 7}) {
        law.tag = tag;
        law.channels = tag == 6 ? 1 : 2;
        write_seed("wave_fuzzer", tag == 6 ? "a_law.wav" : "mu_law_stereo.wav", wave::file(law, codes));
    }
    std::vector<uint8_t> extensible;
    wave::put_chunk(extensible, "fmt ", wave::extensible_body(mono, 1));
    wave::put_chunk(extensible, "data", wave::constant_s16(77, 12));
    write_seed("wave_fuzzer", "extensible.wav", wave::riff(extensible));
    wave::Format adpcm;
    adpcm.tag = 2;
    adpcm.bits = 4;
    write_seed("wave_fuzzer", "adpcm.wav", wave::file(adpcm, samples));
    // A data chunk claiming far more than the file holds, and a file of empty chunks.
    std::vector<uint8_t> claims;
    wave::put_chunk(claims, "fmt ", wave::fmt_body(mono));
    wave::put_chunk(claims, "data", samples, 0x0FFFFFF0);
    write_seed("wave_fuzzer", "data_claims_most.wav", wave::riff(claims));
    std::vector<uint8_t> empties;
    for (int i = 0; i < 8000; ++i) wave::put_chunk(empties, "JUNK", {});
    wave::put_chunk(empties, "fmt ", wave::fmt_body(law));
    wave::put_chunk(empties, "data", codes);
    write_seed("wave_fuzzer", "many_chunks.wav", wave::riff(empties));
}

void puzzle_seeds() {
    const std::string folder = seed_path("puzzle_fuzzer", "");
    RtString here(folder.c_str());
    current_folder_set(&here);
    game_tables_dimension();
    game_grids_dimension();
    const int sizes[][3] = {{3, 2, 2}, {6, 4, 3}, {1, 1, 0}};
    for (int i = 0; i < 3; ++i) {
        grid_cols = sizes[i][0];
        grid_rows = sizes[i][1];
        tier_count = sizes[i][2];
        for (int32_t t = 1; t <= 7; ++t) int_at(&tier_palette_index, t) = t * 3;
        for (int32_t y = 0; y <= grid_rows; ++y)
            for (int32_t x = 0; x <= grid_cols; ++x) {
                int_at(&solution_grid, x, y) = (x + y) % (tier_count + 1);
                for (int32_t t = 1; t <= tier_count; ++t) int_at(&clue_grid, x, y, t) = x * t % 9;
            }
        puzzle_number = i + 1;
        puzzle_save();
    }
}

void line_seeds() {
    const std::string path = seed_path("line_file_fuzzer", "written.txt");
    const RtString name(path.c_str());
    line_file_write_string(name, 0, RtString("first line"));
    line_file_write_number(name, 2, -12.75);
    line_file_write_string(name, 7, RtString("  42 and more"));
    line_file_flush();
    const char mixed[] = "a\nb\r\nc\r\r\n\n\x01tail\t\r\n1e308\n-2147483649\n";
    write_seed("line_file_fuzzer", "mixed.txt",
               std::vector<uint8_t>(mixed, mixed + sizeof mixed - 1));
    // Far more lines than the file holds, and lines far longer than a line keeps.
    write_seed("line_file_fuzzer", "newlines.txt", std::vector<uint8_t>(65536, '\n'));
    std::vector<uint8_t> long_lines;
    for (int i = 0; i < 32; ++i) {
        long_lines.insert(long_lines.end(), 2000, uint8_t('0' + i % 10));
        long_lines.push_back('\n');
    }
    write_seed("line_file_fuzzer", "long_lines.txt", long_lines);
}

void swap_seeds() {
    std::vector<uint8_t> b;
    const int32_t records[][3] = {{0, 2, 2}, {5, 1, 3}, {0xFFE0, 3, 1}, {9, 0, 4}};
    for (const auto& r : records) {
        put32(b, uint32_t(r[0]));
        put32(b, uint32_t(r[1]));
        put32(b, uint32_t(r[2]));
        for (int32_t i = 0; i < r[1] * r[2] * 4; ++i) b.push_back(uint8_t(i * 17 + r[0]));
    }
    write_seed("swap_restore_fuzzer", "records.bin", b);
    // Records claiming the largest picture with no pixels, with one page and with a page and
    // a byte of them.
    for (int32_t present : {0, 4096, 4097}) {
        std::vector<uint8_t> r;
        put32(r, 3);
        put32(r, 256);
        put32(r, 256);
        r.insert(r.end(), size_t(present), uint8_t(present));
        write_seed("swap_restore_fuzzer", "claims_" + std::to_string(present) + ".bin", r);
    }
}

}  // namespace

// Model files at the allowances: 64 KB of frames without vertices in both binary layouts, a
// text model of one long fan in as many frames as the vertex allowance takes, a set naming the
// empty frames many times, and one naming pictures up to its decoding allowance. Each costs the
// allowance's own work, too close to the limit an input has: about a second of processor time
// under the sanitizers for the fan and the frames (11 s of wall time with the machine's load at
// four times its cores), some 6 s for the pictures. They go to deep/, which only a long run
// reads; the model limit tests load such fans and sets of frames in every run.
void model_seeds() {
    auto binary_empty_frames = [](double version, uint32_t frames) {
        std::vector<uint8_t> b;
        uint64_t bits;
        std::memcpy(&bits, &version, 8);
        put32(b, 13021975);
        put32(b, uint32_t(bits));
        put32(b, uint32_t(bits >> 32));
        put32(b, frames);
        put32(b, 0);
        put32(b, 0);
        for (uint32_t f = 0; f < frames; ++f) {
            put32(b, 0);
            if (version < 2.0) b.insert(b.end(), 24, 0);  // offset and scale
        }
        return b;
    };
    const std::vector<uint8_t> empty = binary_empty_frames(2.0, (65536 - 24) / 4);
    write_seed("model_binary_fuzzer", "empty_frames_64k.vxk", empty);
    write_seed("model_binary_fuzzer", "empty_frames_v1_64k.vxk",
               binary_empty_frames(1.5, (65536 - 24) / 28));
    std::string fan = "VXKA 1.0 0 1 255 0 0 8000";
    for (int k = 0; k < 8000; ++k) fan += k % 3 == 0 ? " 0 0" : k % 3 == 1 ? " 1 0" : " 2 0";
    fan += " 65";
    for (int f = 0; f < 65; ++f) fan += " 3 0 0 0 1 0 0 0 1 0";
    write_seed("deep/model_text_fuzzer", "fan_at_allowance.txt", fan);
    // A set whose section names the file a count times, followed by that file.
    auto set_naming_a = [](const char* section, int count, const std::vector<uint8_t>& a) {
        std::string set = std::string("[") + section + "]\ncount=" + std::to_string(count) + "\n";
        for (int k = 1; k <= count; ++k) set += std::to_string(k) + "=a\n";
        set += "\n--\n";
        set.append(a.begin(), a.end());
        return set;
    };
    write_seed("deep/model_set_fuzzer", "empty_frames_64_times.set",
               set_naming_a("objects", 64, empty));
    // Six pictures of 2^24 pixels that no run-length code reaches, so every pixel stays
    // transparent and is filled from its neighbours: the set's whole decoding allowance, and
    // several times the limit an input has once the fill is traced for coverage again
    // (tests/fuzz/coverage_ignorelist.txt).
    write_seed("deep/model_set_fuzzer", "transparent_pictures_6_times.set",
               set_naming_a("textures", 6, bmp_coded(4096, 4096, 8, 1, {0, 1})));
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    out = std::filesystem::absolute(argv[1]).string();
    image_seeds();
    wave_seeds();
    puzzle_seeds();
    line_seeds();
    swap_seeds();
    model_seeds();
    return 0;
}
