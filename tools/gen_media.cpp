// gen_media: draws every picture Gridmaven loads, paints its photographs and derives from each
// photograph the puzzle that uncovers it, all from code, into one media folder.
//
//   gen_media <folder>
//
// The folder (and its "photos" folder) is made when missing; existing files are replaced.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/game_palette.h"
#include "gfx2d/gfx2d_images.h"
#include "platform/file_io.h"
#include "runtime/string_value.h"
#include "system/file_commands.h"
#include "tools/gen_media_canvas.h"

using namespace gen;

namespace {

std::string output_folder;
bool all_written = true;

void save_png(const char* name, const Canvas& canvas) {
    const std::string path = output_folder + name;
    const std::vector<uint8_t> pixels = canvas.rgba();
    if (!png_write_file(path.c_str(), pixels.data(), canvas.width(), canvas.height())) {
        std::fprintf(stderr, "gen_media: cannot write %s\n", path.c_str());
        all_written = false;
    }
}

void save_jpeg(const std::string& name, const Canvas& canvas) {
    const std::string path = output_folder + name;
    const std::vector<uint8_t> pixels = canvas.bgrx();
    if (!jpeg_write_file(path.c_str(), pixels.data(), canvas.width(), canvas.height())) {
        std::fprintf(stderr, "gen_media: cannot write %s\n", path.c_str());
        all_written = false;
    }
}

void save_bytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = output_folder + name;
    file_delete(RtString(path.c_str()));
    PlatformFile file = platform_file_open(path.c_str(), PLATFORM_OPEN_WRITE);
    bool ok =
        file != PLATFORM_FILE_NONE &&
        platform_file_write(file, bytes.data(), int64_t(bytes.size())) == int64_t(bytes.size());
    if (file != PLATFORM_FILE_NONE) ok = platform_file_close(file) && ok;
    if (!ok) {
        std::fprintf(stderr, "gen_media: cannot write %s\n", path.c_str());
        all_written = false;
    }
}

Colour palette_colour(int index) {
    const int32_t c = game_palette_colours[index - 1];
    return rgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// ---------------------------------------------------------------------------------------------
// Strips and sprites of the screens

// Confetti: 7 colour rows of 5 frames, 12 x 12 each; the frames turn a paper square edge-on.
void make_ticker() {
    const Colour colours[7] = {rgb(235, 50, 60), rgb(250, 150, 30), rgb(250, 220, 40),
                               rgb(60, 190, 80), rgb(40, 190, 220), rgb(60, 90, 230),
                               rgb(210, 70, 210)};
    const float widths[5] = {10.0f, 8.0f, 5.5f, 3.0f, 1.2f};
    Canvas c(60, 84);
    for (int row = 0; row < 7; ++row) {
        for (int k = 0; k < 5; ++k) {
            const float cx = 12.0f * k + 6.0f, top = 12.0f * row + 2.0f;
            const float w = widths[k];
            const Colour face = shade(colours[row], 1.0f - 0.1f * k);
            fill_rect(c, cx - w / 2, top, w, 8.0f, face);
            fill_rect(c, cx - w / 2, top, w, 2.0f, mix(face, rgb(255, 255, 255), 0.45f));
        }
    }
    save_png("ticker.png", c);
}

void bevel_block(Canvas& c, int x, int y, int size, Colour base) {
    fill_round_rect(c, x + 1.0f, y + 1.0f, size - 2.0f, size - 2.0f, 5.0f, shade(base, 0.6f));
    fill_round_rect(c, x + 2.0f, y + 2.0f, size - 4.0f, size - 4.0f, 4.0f, base);
    fill_round_rect(c, x + 4.0f, y + 4.0f, size - 8.0f, (size - 8.0f) / 2.5f, 3.0f,
                    Colour{1, 1, 1, 0.35f});
}

// Eight bevelled blocks (32 x 32); kept for programs that want them, no screen draws them.
void make_blocks() {
    const int indices[8] = {24, 26, 27, 19, 10, 33, 4, 7};
    Canvas c(256, 32);
    for (int i = 0; i < 8; ++i) bevel_block(c, 32 * i, 0, 32, palette_colour(indices[i]));
    save_png("blocks.PNG", c);
}

// The editor's toolbar and its empty cell: 20 frames of 32 x 32, ten to a row.
void make_colours() {
    Canvas c(320, 64);
    const Colour ink = rgb(30, 35, 60), light = rgb(250, 250, 250);
    auto origin = [](int frame, int* x, int* y) {
        *x = 32 * (frame % 10);
        *y = 32 * (frame / 10);
    };
    auto button = [&](int frame, Colour face) {
        int x, y;
        origin(frame, &x, &y);
        fill_round_rect(c, x + 1.0f, y + 1.0f, 30, 30, 5, rgb(90, 95, 110));
        fill_round_rect(c, x + 2.0f, y + 2.0f, 28, 28, 4, face);
        fill_rect(c, x + 4.0f, y + 4.0f, 24, 8, Colour{1, 1, 1, 0.3f});
    };
    auto label = [&](int frame, const char* text, int scale) {
        int x, y;
        origin(frame, &x, &y);
        const int w = text_width(text, scale);
        draw_text(c, text, x + (32 - w) / 2, y + (32 - 7 * scale) / 2, scale, ink, light);
    };
    // Frame 0 is both the eraser slot and the picture of an empty board cell. Like every frame
    // it keeps its outermost pixel ring clear against filtering across frames.
    {
        fill_rect(c, 1, 1, 30, 30, rgb(150, 155, 165));
        fill_rect(c, 2, 2, 28, 28, rgb(228, 230, 236));
        for (int i = 6; i < 30; i += 6) fill_rect(c, i, 5.0f, 1, 22, rgb(214, 216, 224));
    }
    for (int t = 1; t <= 7; ++t) {
        button(t, rgb(200, 204, 214));
        const char digit[2] = {char('0' + t), 0};
        label(t, digit, 2);
    }
    const struct {
        int frame;
        const char* text;
        Colour face;
    } tools[] = {
        {8, "<", rgb(190, 215, 245)},    {9, ">", rgb(190, 215, 245)},
        {10, "SV", rgb(200, 235, 200)},  {11, "LD", rgb(200, 235, 200)},
        {12, "CLR", rgb(245, 200, 190)}, {13, "C+", rgb(240, 230, 180)},
        {14, "C-", rgb(240, 230, 180)},  {15, "R+", rgb(240, 230, 180)},
    };
    for (const auto& t : tools) {
        button(t.frame, t.face);
        label(t.frame, t.text, std::strlen(t.text) > 2 ? 1 : 2);
    }
    // Frame 16: "one row less", drawn as an upward pointer so that it also marks the current
    // tier from below.
    {
        int x, y;
        origin(16, &x, &y);
        fill_polygon(c, {{x + 16.0f, y + 3.0f}, {x + 29.0f, y + 20.0f}, {x + 3.0f, y + 20.0f}},
                     rgb(60, 60, 70));
        fill_polygon(c, {{x + 16.0f, y + 6.0f}, {x + 26.0f, y + 19.0f}, {x + 6.0f, y + 19.0f}},
                     rgb(250, 150, 40));
        draw_text(c, "R-", x + 11, y + 22, 1, ink, light);
    }
    // Frame 17: play.
    {
        button(17, rgb(120, 200, 120));
        int x, y;
        origin(17, &x, &y);
        fill_polygon(c, {{x + 11.0f, y + 8.0f}, {x + 24.0f, y + 16.0f}, {x + 11.0f, y + 24.0f}},
                     rgb(255, 255, 255));
    }
    button(18, rgb(200, 204, 214));
    // Frame 19: the selection ring, open in the middle.
    {
        int x, y;
        origin(19, &x, &y);
        fill_shape(c, x, y, x + 32.0f, y + 32.0f, rgb(255, 210, 0), [=](float px, float py) {
            const float lx = px - x, ly = py - y;
            return lx >= 1 && ly >= 1 && lx < 31 && ly < 31 &&
                   (lx < 4 || ly < 4 || lx >= 28 || ly >= 28);
        });
    }
    save_png("colours.PNG", c);
}

// The game's text frames: 96 glyphs (codes 32..127) per colour set, sets 0..6, 18 x 22 each,
// sixteen to a row. Glyphs are the font doubled, ink at frame offset (2, 2).
void make_font() {
    const struct {
        Colour fill, outline;
    } sets[7] = {
        {rgb(255, 255, 255), rgb(30, 30, 30)},  {rgb(255, 220, 40), rgb(60, 40, 0)},
        {rgb(230, 45, 45), rgb(255, 255, 255)}, {rgb(40, 170, 60), rgb(255, 255, 255)},
        {rgb(40, 90, 220), rgb(255, 255, 255)}, {rgb(255, 140, 20), rgb(50, 25, 0)},
        {rgb(25, 30, 75), rgb(255, 255, 255)},
    };
    const int per_row = 16, frames = 96 * 7;
    Canvas c(18 * per_row, 22 * ((frames + per_row - 1) / per_row));
    for (int f = 0; f < frames; ++f) {
        const int x = 18 * (f % per_row), y = 22 * (f / per_row);
        draw_glyph(c, 32 + f % 96, x + 2, y + 2, 2, sets[f / 96].fill, sets[f / 96].outline);
    }
    save_png("font.png", c);
}

// Start-up font 0: 16 x 8 cells of 7 x 10, white on a dark outline (not pure black: black is
// the font colour key). A glyph's outline fills its cell's width, so neighbours share no gap
// beyond their outlines: the editor's status lines, which start 100 pixels from the window's
// right edge, fit there at 7 pixels a character.
void make_small_font() {
    Canvas c(112, 80);
    for (int ch = 32; ch < 128; ++ch) {
        draw_glyph(c, ch, 7 * (ch % 16) + 1, 10 * (ch / 16) + 1, 1, rgb(255, 255, 255),
                   rgb(16, 16, 24));
    }
    save_png("smalfont.png", c);
}

// The play screen's buttons, 60 x 60: 0 the tier button's rim (its middle 56 x 56 shows the
// tier's colour), 1 and 2 the toggle's two pictures, 3 the emblem below it. The outermost pixel
// ring of every frame stays clear, so that filtering never pulls a neighbour's edge in.
void make_tab() {
    Canvas c(240, 60);
    // Rim: dark edge, gloss over the upper half, shade along the bottom; clear in the middle.
    fill_shape(c, 1, 1, 59, 59, rgb(40, 45, 60), [](float px, float py) {
        return px >= 1 && py >= 1 && px < 59 && py < 59 &&
               (px < 4 || py < 4 || px >= 56 || py >= 56);
    });
    fill_round_rect(c, 5, 5, 50, 22, 6, Colour{1, 1, 1, 0.35f});
    fill_rect(c, 4, 48, 52, 8, Colour{0, 0, 0, 0.18f});
    // Toggle, state 1: green with a tick; state 0: grey with a bar.
    for (int frame = 1; frame <= 2; ++frame) {
        const float x = 60.0f * frame;
        const bool on = frame == 1;
        fill_circle(c, x + 30, 30, 27, rgb(40, 45, 60));
        fill_circle(c, x + 30, 30, 25, on ? rgb(70, 190, 90) : rgb(160, 165, 175));
        fill_ellipse(c, x + 30, 18, 18, 10, Colour{1, 1, 1, 0.3f});
        if (on) {
            draw_line(c, x + 17, 31, x + 26, 40, 6, rgb(255, 255, 255));
            draw_line(c, x + 26, 40, x + 43, 20, 6, rgb(255, 255, 255));
        } else {
            draw_line(c, x + 18, 30, x + 42, 30, 6, rgb(255, 255, 255));
        }
    }
    // Emblem: a 3 x 3 grid of cells, some of them coloured in.
    const Colour emblem[9] = {rgb(235, 80, 70),   rgb(245, 245, 245), rgb(250, 190, 40),
                              rgb(245, 245, 245), rgb(70, 150, 230),  rgb(245, 245, 245),
                              rgb(90, 190, 100),  rgb(245, 245, 245), rgb(235, 80, 70)};
    fill_round_rect(c, 184, 4, 52, 52, 6, rgb(40, 45, 60));
    for (int i = 0; i < 9; ++i) {
        fill_round_rect(c, 188.0f + 16 * (i % 3), 8.0f + 16 * (i / 3), 14, 14, 3, emblem[i]);
    }
    save_png("tab.png", c);
}

// Cross over a cell painted in another tier (shown through 0..100 of its pixels).
void make_cross() {
    Canvas c(100, 100);
    draw_line(c, 14, 14, 86, 86, 12, rgb(120, 20, 20, 0.8f));
    draw_line(c, 86, 14, 14, 86, 12, rgb(120, 20, 20, 0.8f));
    draw_line(c, 14, 14, 86, 86, 7, rgb(240, 70, 60));
    draw_line(c, 86, 14, 14, 86, 7, rgb(240, 70, 60));
    save_png("cross.png", c);
}

// The player's cross: white, so that the grey it is drawn in shows (pixels 0..98 are used).
void make_cross2() {
    Canvas c(100, 100);
    draw_line(c, 18, 18, 80, 80, 9, rgb(255, 255, 255));
    draw_line(c, 80, 18, 18, 80, 9, rgb(255, 255, 255));
    save_png("cross2.png", c);
}

// Hint tick beside a tier button.
void make_tick() {
    Canvas c(40, 40);
    draw_line(c, 7, 21, 16, 31, 9, rgb(255, 255, 255));
    draw_line(c, 16, 31, 34, 8, 9, rgb(255, 255, 255));
    draw_line(c, 7, 21, 16, 31, 5, rgb(40, 170, 60));
    draw_line(c, 16, 31, 34, 8, 5, rgb(40, 170, 60));
    save_png("tick.png", c);
}

// A rising background block: a pale, see-through rounded square.
void make_block() {
    Canvas c(64, 64);
    fill_round_rect(c, 2, 2, 60, 60, 12, rgb(120, 160, 230, 0.35f));
    fill_round_rect(c, 8, 8, 48, 20, 8, Colour{1, 1, 1, 0.35f});
    fill_shape(c, 2, 2, 62, 62, rgb(255, 255, 255, 0.5f),
               [](float px, float py) { return px < 5 || py < 5 || px >= 59 || py >= 59; });
    save_png("block.png", c);
}

// ---------------------------------------------------------------------------------------------
// Photographs

float noise01(float x, float y, uint32_t seed) { return fractal_noise(x, y, seed, 5); }

void paint_sunset(Canvas& c) {
    const int w = c.width(), h = c.height();
    const int horizon = int(h * 0.58f);
    fill_gradient(c, 0, horizon / 2, rgb(45, 30, 95), rgb(170, 70, 110));
    fill_gradient(c, horizon / 2, horizon, rgb(170, 70, 110), rgb(255, 165, 70));
    // Glow around the sun.
    const float sx = w * 0.62f, sy = horizon - h * 0.02f, sr = h * 0.15f;
    for (int y = 0; y < horizon; ++y) {
        for (int x = 0; x < w; ++x) {
            const float d = std::hypot(x - sx, y - sy) / (sr * 3.0f);
            if (d < 1.0f) c.blend(x, y, rgb(255, 210, 120), (1.0f - d) * (1.0f - d) * 0.6f);
        }
    }
    fill_circle(c, sx, sy, sr, rgb(255, 235, 140));
    fill_gradient(c, horizon, h - 1, rgb(40, 55, 120), rgb(12, 20, 60));
    // The sun's path on the water: broken streaks.
    for (int y = horizon; y < h; ++y) {
        const float depth = float(y - horizon) / float(h - horizon);
        const float half = sr * (0.7f + depth * 1.2f);
        for (int x = int(sx - half); x <= int(sx + half); ++x) {
            const float n = noise01(x / 9.0f, y / 3.0f, 7);
            if (n > 0.5f) c.blend(x, y, rgb(255, 200, 110), std::min(1.0f, (n - 0.5f) * 4.0f));
        }
    }
    // A dark headland on the left.
    std::vector<Point> land = {{0.0f, float(horizon + h * 0.12f)}};
    for (int i = 0; i <= 20; ++i) {
        const float x = w * 0.4f * i / 20.0f;
        const float ridge = h * (0.30f + 0.20f * float(i) / 20.0f) +
                            h * 0.06f * std::sin(i * 0.9f) + h * 0.04f * noise01(i * 0.7f, 0, 3);
        land.push_back({x, ridge});
    }
    land.push_back({w * 0.44f, float(horizon + h * 0.05f)});
    land.push_back({0.0f, float(horizon + h * 0.12f)});
    fill_polygon(c, land, rgb(35, 22, 45));
    add_grain(c, 0.05f, 11);
}

void paint_balloon(Canvas& c) {
    const int w = c.width(), h = c.height();
    fill_gradient(c, 0, h - 1, rgb(80, 150, 225), rgb(195, 225, 250));
    const float clouds[][3] = {{0.15f, 0.18f, 0.09f}, {0.24f, 0.15f, 0.11f}, {0.33f, 0.19f, 0.08f},
                               {0.78f, 0.62f, 0.08f}, {0.86f, 0.58f, 0.10f}, {0.93f, 0.63f, 0.07f}};
    for (const auto& cl : clouds) {
        fill_circle(c, cl[0] * w, cl[1] * h, cl[2] * w, rgb(250, 252, 255, 0.92f));
    }
    // Rolling ground.
    std::vector<Point> hill = {{0.0f, float(h)}};
    for (int i = 0; i <= 40; ++i) {
        const float x = w * i / 40.0f;
        hill.push_back({x, h * (0.80f + 0.05f * std::sin(i * 0.35f + 1.0f))});
    }
    hill.push_back({float(w), float(h)});
    fill_polygon(c, hill, rgb(70, 150, 60));
    fill_rect(c, 0, h * 0.92f, w, h * 0.08f, rgb(45, 110, 45));
    // The envelope: a sphere narrowing to its mouth, in vertical bands.
    const float cx = w * 0.5f, cy = h * 0.38f, rx = w * 0.24f, ry = h * 0.25f;
    const Colour band_colour[2] = {rgb(225, 45, 40), rgb(250, 200, 40)};
    for (int y = int(cy - ry); y <= int(cy + ry * 1.6f); ++y) {
        for (int x = int(cx - rx); x <= int(cx + rx); ++x) {
            const float dy = (y + 0.5f - cy) / ry;
            float half;
            if (dy <= 0.3f) {
                half = std::sqrt(std::max(0.0f, 1.0f - dy * dy));
            } else {
                const float top = std::sqrt(1.0f - 0.09f);
                half = top - (dy - 0.3f) / 1.3f * (top - 0.22f);
            }
            const float dx = (x + 0.5f - cx) / rx;
            if (std::fabs(dx) > half || dy > 1.6f) continue;
            const float angle = std::asin(std::clamp(dx / half, -1.0f, 1.0f));
            const int band = int(std::floor((angle / 3.14159265f + 0.5f) * 6.0f)) & 1;
            const float light = 0.8f + 0.25f * (1.0f - std::fabs(dx / half)) - 0.1f * dy;
            c.blend(x, y, shade(band_colour[band], light));
        }
    }
    // Ropes and basket.
    const float by = cy + ry * 1.6f + h * 0.07f;
    draw_line(c, cx - rx * 0.22f, cy + ry * 1.6f, cx - w * 0.035f, by, 1.5f, rgb(70, 50, 30));
    draw_line(c, cx + rx * 0.22f, cy + ry * 1.6f, cx + w * 0.035f, by, 1.5f, rgb(70, 50, 30));
    fill_rect(c, cx - w * 0.04f, by, w * 0.08f, h * 0.06f, rgb(125, 75, 35));
    fill_rect(c, cx - w * 0.04f, by, w * 0.08f, h * 0.012f, rgb(90, 50, 20));
    add_grain(c, 0.05f, 21);
}

void paint_mountains(Canvas& c) {
    const int w = c.width(), h = c.height();
    fill_gradient(c, 0, int(h * 0.6f), rgb(110, 170, 235), rgb(220, 235, 250));
    const float shore = h * 0.66f;
    // Peaks: a ridge of a few triangles roughened by noise, snow above a height.
    for (int x = 0; x < w; ++x) {
        const float u = float(x) / w;
        const float peak1 = 1.0f - std::fabs(u - 0.30f) / 0.28f;
        const float peak2 = 1.0f - std::fabs(u - 0.68f) / 0.34f;
        const float ridge01 = std::max({peak1 * 0.95f, peak2 * 0.75f, 0.15f}) +
                              0.08f * (noise01(u * 12.0f, 0.5f, 5) - 0.5f);
        const int top = int(shore - ridge01 * h * 0.58f);
        for (int y = std::max(0, top); y < int(shore); ++y) {
            const float height01 = (shore - y) / (h * 0.58f);
            const float n = noise01(x / 14.0f, y / 14.0f, 9);
            Colour rock = mix(rgb(95, 90, 105), rgb(135, 125, 135), n);
            if (height01 > 0.62f + 0.08f * (n - 0.5f))
                rock = mix(rgb(235, 238, 245), rgb(255, 255, 255), n);
            c.blend(x, y, rock);
        }
    }
    // Pine forest along the shore.
    for (int i = 0; i < 70; ++i) {
        const float x = w * (i / 70.0f) + 6.0f * (noise01(i * 1.3f, 2, 13) - 0.5f);
        const float height = h * (0.12f + 0.08f * noise01(i * 0.9f, 4, 17));
        fill_polygon(
            c, {{x, shore - height}, {x + w * 0.025f, shore + 2}, {x - w * 0.025f, shore + 2}},
            rgb(30, 85 + (i % 3) * 10, 45));
    }
    fill_gradient(c, int(shore), h - 1, rgb(60, 120, 175), rgb(25, 70, 125));
    for (int y = int(shore); y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float n = noise01(x / 30.0f, y / 2.5f, 23);
            if (n > 0.62f) c.blend(x, y, rgb(200, 225, 245), (n - 0.62f) * 2.0f);
        }
    }
    add_grain(c, 0.04f, 31);
}

void paint_tulips(Canvas& c) {
    const int w = c.width(), h = c.height();
    const float horizon = h * 0.45f;
    fill_gradient(c, 0, int(horizon), rgb(95, 165, 235), rgb(205, 230, 250));
    fill_circle(c, w * 0.84f, h * 0.14f, h * 0.08f, rgb(255, 230, 90));
    // Field rows running to a point on the horizon.
    const Colour rows[] = {rgb(225, 40, 50), rgb(70, 150, 55),  rgb(250, 205, 40),
                           rgb(70, 150, 55), rgb(215, 80, 185), rgb(70, 150, 55)};
    const float vx = w * 0.55f;
    for (int y = int(horizon); y < h; ++y) {
        const float depth = (y - horizon) / (h - horizon);
        for (int x = 0; x < w; ++x) {
            const float spread = (x - vx) / std::max(0.05f, depth);
            const int band = ((int(std::floor(spread / (w * 0.11f))) % 6) + 6) % 6;
            const float n = noise01(x / 5.0f, y / 5.0f, 41);
            // The far rows melt into a green haze instead of flickering.
            c.blend(x, y,
                    mix(rgb(110, 160, 90), shade(rows[band], 0.85f + 0.3f * n), depth / 0.2f));
        }
    }
    // A windmill on the left.
    const float mx = w * 0.22f, base = horizon + h * 0.08f, top = horizon - h * 0.22f;
    fill_polygon(c,
                 {{mx - w * 0.05f, base},
                  {mx + w * 0.05f, base},
                  {mx + w * 0.025f, top},
                  {mx - w * 0.025f, top}},
                 rgb(95, 60, 40));
    fill_rect(c, mx - w * 0.012f, base - h * 0.07f, w * 0.024f, h * 0.07f, rgb(50, 30, 20));
    const float hub_y = top + h * 0.02f, arm = h * 0.2f;
    for (int k = 0; k < 4; ++k) {
        const float a = 0.5f + k * 1.5707963f;
        draw_line(c, mx, hub_y, mx + std::cos(a) * arm, hub_y + std::sin(a) * arm, w * 0.018f,
                  rgb(245, 240, 230));
    }
    fill_circle(c, mx, hub_y, w * 0.01f, rgb(50, 30, 20));
    add_grain(c, 0.05f, 51);
}

// ---------------------------------------------------------------------------------------------
// Puzzles

struct PuzzleSpec {
    int number;
    int cols, rows, tiers;
    void (*paint)(Canvas&);
};

// The play screen's pitch for a board of this size.
int cell_pitch(int cols, int rows) {
    int f = cols > rows ? 600 / cols : 400 / rows;
    if (f * rows > 400) f = 400 / rows;
    return f;
}

struct Rgb {
    float r, g, b;
};

float distance2(const Rgb& p, const Rgb& q) {
    // Weighted towards green, roughly as the eye weighs the channels.
    const float dr = p.r - q.r, dg = p.g - q.g, db = p.b - q.b;
    return 2.0f * dr * dr + 4.0f * dg * dg + 3.0f * db * db;
}

float chroma(const Rgb& c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }

// For a tier's button colour: near in colour, and a grey only for a greyish tier.
float palette_distance(const Rgb& tier, const Rgb& entry) {
    const float dc = chroma(tier) - chroma(entry);
    return distance2(tier, entry) + 6.0f * dc * dc;
}

// Whether two tier colours are clearly different on the tier buttons and the board frame: at
// least 120 apart in RGB (two greys need more than two palette steps between them).
bool tiers_apart(const Colour& a, const Colour& b) {
    const float dr = (a.r - b.r) * 255.0f, dg = (a.g - b.g) * 255.0f, db = (a.b - b.b) * 255.0f;
    return dr * dr + dg * dg + db * db >= 120.0f * 120.0f;
}

// Groups the cell colours into at most k clusters; returns each cell's cluster and the centres.
std::vector<int> quantise(const std::vector<Rgb>& cells, int k, std::vector<Rgb>* centres) {
    // Farthest-point start: the brightest cell, then each time the cell farthest from every
    // centre chosen so far. Deterministic, and it does not miss a small bright sun.
    centres->clear();
    size_t first = 0;
    for (size_t i = 1; i < cells.size(); ++i) {
        if (cells[i].r + cells[i].g + cells[i].b >
            cells[first].r + cells[first].g + cells[first].b) {
            first = i;
        }
    }
    centres->push_back(cells[first]);
    while (int(centres->size()) < k) {
        size_t best = 0;
        float best_d = -1;
        for (size_t i = 0; i < cells.size(); ++i) {
            float d = 1e9f;
            for (const Rgb& c : *centres) d = std::min(d, distance2(cells[i], c));
            if (d > best_d) best_d = d, best = i;
        }
        if (best_d <= 0) break;
        centres->push_back(cells[best]);
    }
    std::vector<int> label(cells.size(), 0);
    for (int iteration = 0; iteration < 40; ++iteration) {
        for (size_t i = 0; i < cells.size(); ++i) {
            float best = 1e9f;
            for (size_t j = 0; j < centres->size(); ++j) {
                const float d = distance2(cells[i], (*centres)[j]);
                if (d < best) best = d, label[i] = int(j);
            }
        }
        std::vector<Rgb> sum(centres->size(), Rgb{0, 0, 0});
        std::vector<int> count(centres->size(), 0);
        for (size_t i = 0; i < cells.size(); ++i) {
            Rgb& s = sum[size_t(label[i])];
            s.r += cells[i].r, s.g += cells[i].g, s.b += cells[i].b;
            ++count[size_t(label[i])];
        }
        for (size_t j = 0; j < centres->size(); ++j) {
            if (count[j])
                (*centres)[j] = Rgb{sum[j].r / count[j], sum[j].g / count[j], sum[j].b / count[j]};
        }
    }
    return label;
}

// The bytes of a puzzle file: sizes, seven palette indices, the solution and every tier's clues
// over rows 0..H and columns 0..W (column and row 0 hold no cells and stay 0).
std::vector<uint8_t> puzzle_bytes(int cols, int rows, const std::vector<int>& palette_index,
                                  const std::vector<std::vector<int>>& solution) {
    const int tiers = int(palette_index.size());
    std::vector<uint8_t> out = {uint8_t(cols), uint8_t(rows), uint8_t(tiers)};
    for (int t = 0; t < 7; ++t) out.push_back(uint8_t(t < tiers ? palette_index[size_t(t)] : 0));
    auto tier_at = [&](int x, int y) {
        if (x < 1 || y < 1 || x > cols || y > rows) return 0;
        return solution[size_t(x)][size_t(y)];
    };
    for (int y = 0; y <= rows; ++y) {
        for (int x = 0; x <= cols; ++x) out.push_back(uint8_t(tier_at(x, y)));
    }
    for (int t = 1; t <= tiers; ++t) {
        for (int y = 0; y <= rows; ++y) {
            for (int x = 0; x <= cols; ++x) {
                int count = 0;
                if (x >= 1 && y >= 1) {
                    for (int dy = -1; dy <= 1; ++dy) {
                        for (int dx = -1; dx <= 1; ++dx) count += tier_at(x + dx, y + dy) == t;
                    }
                }
                out.push_back(uint8_t(count));
            }
        }
    }
    return out;
}

void make_puzzle(const PuzzleSpec& spec) {
    const int f = cell_pitch(spec.cols, spec.rows);
    Canvas photo(f * spec.cols, f * spec.rows);
    photo.fill(rgb(0, 0, 0));
    spec.paint(photo);
    save_jpeg("photos/" + std::to_string(spec.number) + ".jpg", photo);

    // Each cell's mean colour over the part of the photograph its piece uncovers.
    std::vector<Rgb> cells;
    for (int r = 0; r < spec.rows; ++r) {
        for (int col = 0; col < spec.cols; ++col) {
            Rgb sum{0, 0, 0};
            int n = 0;
            for (int y = r * f; y < r * f + f - 2; ++y) {
                for (int x = col * f; x < col * f + f - 2; ++x) {
                    const Colour p = photo.at(x, y);
                    sum.r += p.r, sum.g += p.g, sum.b += p.b, ++n;
                }
            }
            cells.push_back(Rgb{sum.r / n, sum.g / n, sum.b / n});
        }
    }
    std::vector<Rgb> centres;
    const std::vector<int> label = quantise(cells, spec.tiers, &centres);

    // Tiers in order of size, largest first; clusters left empty are dropped.
    std::vector<int> members(centres.size(), 0);
    for (int l : label) ++members[size_t(l)];
    std::vector<int> order;
    for (size_t j = 0; j < centres.size(); ++j) {
        if (members[j]) order.push_back(int(j));
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return members[size_t(a)] > members[size_t(b)]; });
    std::vector<int> tier_of_cluster(centres.size(), 0);
    std::vector<int> palette_index;
    std::vector<bool> used(GAME_PALETTE_COUNT + 1, false);
    for (size_t t = 0; t < order.size(); ++t) {
        tier_of_cluster[size_t(order[t])] = int(t) + 1;
        // The nearest palette colour that a player tells apart from every larger tier's; should
        // none be left, the nearest one not taken.
        int best = 0, best_apart = 0;
        float best_d = 1e9f, best_apart_d = 1e9f;
        for (int i = 1; i <= GAME_PALETTE_COUNT; ++i) {
            if (used[size_t(i)]) continue;
            const Colour p = palette_colour(i);
            const float d = palette_distance(centres[size_t(order[t])], Rgb{p.r, p.g, p.b});
            if (d < best_d) best_d = d, best = i;
            bool apart = true;
            for (int taken : palette_index) apart = apart && tiers_apart(palette_colour(taken), p);
            if (apart && d < best_apart_d) best_apart_d = d, best_apart = i;
        }
        if (best_apart) best = best_apart;
        used[size_t(best)] = true;
        palette_index.push_back(best);
    }
    std::vector<std::vector<int>> solution(size_t(spec.cols + 1),
                                           std::vector<int>(size_t(spec.rows + 1), 0));
    for (int r = 0; r < spec.rows; ++r) {
        for (int col = 0; col < spec.cols; ++col) {
            solution[size_t(col + 1)][size_t(r + 1)] =
                tier_of_cluster[size_t(label[size_t(r * spec.cols + col)])];
        }
    }
    save_bytes("gridmaven" + std::to_string(spec.number) + ".dat",
               puzzle_bytes(spec.cols, spec.rows, palette_index, solution));
}

bool make_folder(const std::string& path) {
    RtString name(path.c_str());
    if (folder_exists(name)) return true;
    return folder_create(name) == 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_media <folder>\n");
        return 2;
    }
    output_folder = platform_path_normalised(argv[1]);
    if (output_folder.empty() || output_folder.back() != '/') output_folder += '/';
    if (!make_folder(output_folder) || !make_folder(output_folder + "photos")) {
        std::fprintf(stderr, "gen_media: cannot make %s\n", output_folder.c_str());
        return 1;
    }
    make_ticker();
    make_blocks();
    make_colours();
    make_font();
    make_small_font();
    make_tab();
    make_cross();
    make_cross2();
    make_tick();
    make_block();
    // Board sizes the play screen lays out with pitches of 66, 40, 50 and 40 pixels; at most six
    // tiers, since the seventh tier's button cannot be picked.
    const PuzzleSpec puzzles[] = {
        {1, 9, 6, 3, paint_sunset},
        {2, 9, 6, 4, paint_balloon},
        {3, 12, 8, 5, paint_mountains},
        {4, 15, 10, 6, paint_tulips},
    };
    for (const PuzzleSpec& p : puzzles) make_puzzle(p);
    return all_written ? 0 : 1;
}
