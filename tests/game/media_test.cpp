// The generated Media folder: every file the game loads is there and decodes, the strips hold
// the frames the screens draw, and every puzzle fits the play screen and its photograph, with
// tiers that follow the picture's colours.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "game/game_palette.h"
#include "gfx2d/gfx2d_images.h"
#include "tests/game/game_test_support.h"

namespace {

const std::string kMedia = std::string(QX_GAME_MEDIA_DIR) + "/";

bool load_png(const std::string& name, RgbaImage* image) {
    return image_read_png(image, (kMedia + name).c_str(), -1) != 0;
}

// Whether any pixel of the w x h rectangle at (x, y) has ink (alpha above 0).
bool has_ink(const RgbaImage& image, int x, int y, int w, int h) {
    for (int py = y; py < y + h; ++py) {
        for (int px = x; px < x + w; ++px) {
            if (image.pixels[(size_t(py) * image.width + px) * 4 + 3] != 0) return true;
        }
    }
    return false;
}

}  // namespace

TEST(GameMedia, StripsHoldEveryFrameTheScreensDraw) {
    const struct {
        const char* name;
        int frame_w, frame_h, frames;  // frames that must hold ink
    } strips[] = {
        {"ticker.png", 12, 12, 35}, {"colours.PNG", 32, 32, 20}, {"font.png", 18, 22, 0},
        {"tab.png", 60, 60, 4},     {"blocks.PNG", 32, 32, 1},
    };
    for (const auto& s : strips) {
        RgbaImage image;
        ASSERT_TRUE(load_png(s.name, &image)) << s.name;
        const int per_row = image.width / s.frame_w;
        ASSERT_GT(per_row, 0) << s.name;
        EXPECT_GE(per_row * (image.height / s.frame_h), s.frames) << s.name;
        for (int f = 0; f < s.frames; ++f) {
            EXPECT_TRUE(has_ink(image, s.frame_w * (f % per_row), s.frame_h * (f / per_row),
                                s.frame_w, s.frame_h))
                << s.name << " frame " << f;
        }
    }
    // The font: 96 glyphs for each colour set 0..6; the printable ones have ink, the space none.
    RgbaImage font;
    ASSERT_TRUE(load_png("font.png", &font));
    const int per_row = font.width / 18;
    ASSERT_GE(per_row * (font.height / 22), 96 * 7);
    for (int set = 0; set <= 6; ++set) {
        for (int ch = 32; ch < 128; ++ch) {
            const int f = 96 * set + ch - 32;
            EXPECT_EQ(has_ink(font, 18 * (f % per_row), 22 * (f / per_row), 18, 22), ch != 32)
                << "set " << set << " char " << ch;
        }
    }
}

TEST(GameMedia, SpritesCoverTheRegionsTheScreensShow) {
    const struct {
        const char* name;
        int min_w, min_h;
    } sprites[] = {{"cross.png", 100, 100},
                   {"cross2.png", 98, 98},
                   {"tick.png", 16, 16},
                   {"block.png", 64, 64}};
    for (const auto& s : sprites) {
        RgbaImage image;
        ASSERT_TRUE(load_png(s.name, &image)) << s.name;
        EXPECT_GE(image.width, s.min_w) << s.name;
        EXPECT_GE(image.height, s.min_h) << s.name;
        EXPECT_TRUE(has_ink(image, 0, 0, image.width, image.height)) << s.name;
    }
    // The start-up font: a wide image of 16 x 8 cells, ink in every printable cell.
    RgbaImage small;
    ASSERT_TRUE(load_png("smalfont.png", &small));
    ASSERT_GE(small.width, small.height);
    const int cw = small.width / 16, ch = small.height / 8;
    ASSERT_GE(cw, 6);
    EXPECT_LE(cw, 7);  // the editor's status lines have 100 pixels to the window's edge
    for (int c = 33; c < 128; ++c) {
        EXPECT_TRUE(has_ink(small, cw * (c % 16), ch * (c / 16), cw, ch)) << c;
    }
}

TEST(GameMedia, PuzzlesFitThePlayScreenAndFollowTheirPhotographs) {
    RgbaImage start_photo;
    EXPECT_TRUE(image_read_jpeg(&start_photo, (kMedia + "photos/2.jpg").c_str()));
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE("puzzle " + std::to_string(n));
        const std::vector<uint8_t> b =
            read_bytes(kMedia + "gridmaven" + std::to_string(n) + ".dat");
        ASSERT_GE(b.size(), 10u);
        const int w = b[0], h = b[1], t = b[2];
        ASSERT_GE(w, 1);
        ASSERT_GE(h, 1);
        EXPECT_LE(w, 19);
        EXPECT_LE(h, 18);
        ASSERT_GE(t, 1);
        EXPECT_LE(t, 6);  // the seventh tier's button cannot be picked
        ASSERT_EQ(b.size(), size_t(10 + (h + 1) * (w + 1) * (1 + t)));
        std::set<int> indices;
        for (int k = 0; k < 7; ++k) {
            if (k < t) {
                EXPECT_GE(b[3 + k], 1);
                EXPECT_LE(b[3 + k], 35);
                indices.insert(b[3 + k]);
            } else {
                EXPECT_EQ(b[3 + k], 0);
            }
        }
        EXPECT_EQ(indices.size(), size_t(t));
        // Tier colours tell apart at a glance on the buttons and the board frame.
        for (int a = 0; a < t; ++a) {
            for (int c = a + 1; c < t; ++c) {
                const int32_t p = game_palette_colours[b[3 + a] - 1];
                const int32_t q = game_palette_colours[b[3 + c] - 1];
                double d2 = 0;
                for (int shift : {0, 8, 16}) {
                    const double d = ((p >> shift) & 0xFF) - ((q >> shift) & 0xFF);
                    d2 += d * d;
                }
                EXPECT_GE(d2, 100.0 * 100.0) << "tiers " << a + 1 << " and " << c + 1;
            }
        }

        auto tier = [&](int x, int y) { return int(b[10 + y * (w + 1) + x]); };
        std::vector<int> cells_of(size_t(t + 1), 0);
        for (int y = 0; y <= h; ++y) {
            for (int x = 0; x <= w; ++x) {
                if (x == 0 || y == 0) {
                    EXPECT_EQ(tier(x, y), 0);
                    continue;
                }
                ASSERT_GE(tier(x, y), 1);
                ASSERT_LE(tier(x, y), t);
                ++cells_of[size_t(tier(x, y))];
            }
        }
        for (int k = 1; k <= t; ++k) EXPECT_GT(cells_of[size_t(k)], 0) << "tier " << k;
        // Clues: the block counts of every played cell.
        auto tier_or_border = [&](int x, int y) { return x > w || y > h ? 0 : tier(x, y); };
        for (int k = 1; k <= t; ++k) {
            for (int y = 0; y <= h; ++y) {
                for (int x = 0; x <= w; ++x) {
                    int want = 0;
                    if (x >= 1 && y >= 1) {
                        for (int dy = -1; dy <= 1; ++dy) {
                            for (int dx = -1; dx <= 1; ++dx)
                                want += tier_or_border(x + dx, y + dy) == k;
                        }
                    }
                    EXPECT_EQ(int(b[size_t(10 + (k * (h + 1) + y) * (w + 1) + x)]), want)
                        << x << "," << y << " tier " << k;
                }
            }
        }

        // The photograph is the board's size, and a cell's colour lies nearest its own tier's.
        RgbaImage photo;
        ASSERT_TRUE(
            image_read_jpeg(&photo, (kMedia + "photos/" + std::to_string(n) + ".jpg").c_str()));
        int f = w > h ? 600 / w : 400 / h;
        if (f * h > 400) f = 400 / h;
        EXPECT_EQ(photo.width, f * w);
        EXPECT_EQ(photo.height, f * h);
        // Photograph 2, loaded at start, is also what the self-solving screen shows one to one
        // under puzzle 1, and what the editor stretches over its starting 6 x 4 board.
        if (n == 1) {
            EXPECT_EQ(start_photo.width, f * w);
            EXPECT_EQ(start_photo.height, f * h);
            EXPECT_EQ(start_photo.width * 4, start_photo.height * 6);
        }
        std::vector<std::array<double, 3>> mean(size_t(w * h));
        std::vector<std::array<double, 3>> tier_mean(size_t(t + 1), {0, 0, 0});
        for (int y = 1; y <= h; ++y) {
            for (int x = 1; x <= w; ++x) {
                std::array<double, 3> sum{0, 0, 0};
                for (int py = f * (y - 1); py < f * y - 2; ++py) {
                    for (int px = f * (x - 1); px < f * x - 2; ++px) {
                        for (int c = 0; c < 3; ++c)
                            sum[size_t(c)] += photo.pixels[(size_t(py) * photo.width + px) * 4 + c];
                    }
                }
                for (int c = 0; c < 3; ++c) {
                    sum[size_t(c)] /= double(f - 2) * (f - 2);
                    tier_mean[size_t(tier(x, y))][size_t(c)] +=
                        sum[size_t(c)] / cells_of[size_t(tier(x, y))];
                }
                mean[size_t((y - 1) * w + x - 1)] = sum;
            }
        }
        int nearest_own = 0;
        for (int y = 1; y <= h; ++y) {
            for (int x = 1; x <= w; ++x) {
                const auto& m = mean[size_t((y - 1) * w + x - 1)];
                int best = 0;
                double best_d = 1e18;
                for (int k = 1; k <= t; ++k) {
                    double d = 0;
                    for (int c = 0; c < 3; ++c)
                        d += (m[size_t(c)] - tier_mean[size_t(k)][size_t(c)]) *
                             (m[size_t(c)] - tier_mean[size_t(k)][size_t(c)]);
                    if (d < best_d) best_d = d, best = k;
                }
                nearest_own += best == tier(x, y);
            }
        }
        EXPECT_GE(nearest_own * 10, w * h * 9) << nearest_own << " of " << w * h;
    }
}
