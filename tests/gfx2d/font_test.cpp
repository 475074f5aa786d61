// Bitmap fonts on a real context: the built-in font's image and printing, fonts loaded from
// generated images with their glyph measures, widths and the free-slot search.
#include <gtest/gtest.h>

#include <string>

#include "gfx2d/font.h"
#include "gfx2d/image_writers.h"
#include "gfx2d/text_print.h"
#include "tests/gfx2d/gl_draw_fixture.h"

using image_test::rgba;

namespace {

constexpr uint32_t WHITE = 0xFFFFFFFFu;

bool builtin_ink(char ch, int c, int r) {
    return (font_builtin_bits[ch - 32] >> (r * 5 + c)) & 1u;
}

// The built-in font's cell pixel (cx, cy) of character ch as drawn on black: white glyph,
// (8, 8, 8) outline, black elsewhere.
uint32_t builtin_cell(char ch, int cx, int cy) {
    auto ink = [ch](int c, int r) {
        return c >= 0 && c < 5 && r >= 0 && r < 6 && builtin_ink(ch, c, r);
    };
    const int c = cx - 1, r = cy - 1;
    if (cx == 7) return 0;
    if (ink(c, r)) return 0xFFFFFF;
    if (ink(c - 1, r) || ink(c + 1, r) || ink(c, r - 1) || ink(c, r + 1)) return 0x080808;
    return 0;
}

// Ink of a generated test font with 8 x 8 cells: 'A' in columns 2..4, 'M' across the whole cell,
// 'j' in columns 1..2, every other cell empty. Ink is white, the rest is `paper`.
uint32_t test_font_pixel(int x, int y, uint32_t paper) {
    const int g = (y / 8) * 16 + x / 8, cx = x % 8;
    bool ink = (g == 'A' && cx >= 2 && cx <= 4) || g == 'M' || (g == 'j' && (cx == 1 || cx == 2));
    return ink ? WHITE : paper;
}

}  // namespace

class FontTest : public GlDrawTest {
protected:
    std::string write_font(const char* name, int w, int h, uint32_t paper) {
        RgbaImage image = image_test::make_image(
            w, h, [paper](int x, int y) { return test_font_pixel(x, y, paper); });
        std::string path = (scratch_->path() / name).string();
        EXPECT_EQ(image_write_file(path.c_str(), &image), 1);
        return path;
    }
};

TEST_F(FontTest, BuiltinImageHoldsOutlinedGlyphs) {
    RgbaImage image;
    ASSERT_TRUE(font_builtin_image(&image));
    ASSERT_EQ(image.width, 128);
    ASSERT_EQ(image.height, 64);
    EXPECT_EQ(image.has_alpha, 1);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 128; ++x) ASSERT_EQ(image_test::pixel(image, x, y), 0u);  // chars 0..31
    for (int c = 0; c < 96; ++c) EXPECT_EQ(font_builtin_bits[c] >> 30, 0u) << c;
    EXPECT_EQ(font_builtin_bits[0], 0u);

    // 'A' (65): cell column 1, row 4; glyph pixel (c, r) at cell (1 + c, 1 + r).
    for (int cy = 0; cy < 8; ++cy) {
        for (int cx = 0; cx < 8; ++cx) {
            const uint32_t want = builtin_cell('A', cx, cy);
            EXPECT_EQ(image_test::pixel(image, 8 + cx, 32 + cy), want ? want | 0xFF000000u : 0u)
                << cx << "," << cy;
        }
    }
    // Reusing a large enough buffer keeps it.
    const uint8_t* buffer = image.pixels;
    ASSERT_TRUE(font_builtin_image(&image));
    EXPECT_EQ(image.pixels, buffer);
}

TEST_F(FontTest, InstalledBuiltinHasFixedMeasures) {
    font_install_builtin(renderer_, 2);
    const SpriteRecord& rec = renderer_->sprites[SPRITE_FONT_BASE + 2];
    EXPECT_NE(rec.texture, 0u);
    EXPECT_EQ(rec.image_width, 128);
    EXPECT_EQ(rec.texture_height, 64);
    EXPECT_EQ(rec.u_extent, 1.0f);
    EXPECT_EQ(renderer_->font_size_factors[2], 4.0f);
    const FontGlyph& a = renderer_->glyphs[2][uint8_t('A')];
    EXPECT_EQ(a.left, 0);
    EXPECT_EQ(a.width, 8);
    EXPECT_FLOAT_EQ(a.u0, 8.0f / 128.0f);
    EXPECT_FLOAT_EQ(a.u1, 16.0f / 128.0f);
    int32_t cw = 0, ch = 0;
    font_cell_size(renderer_, 2, &cw, &ch);
    EXPECT_EQ(cw, 8);
    EXPECT_EQ(ch, 8);
    // The size factor applies to widths in both spacing modes.
    EXPECT_EQ(font_text_width(renderer_, 2, "abc", 0), 96);
    EXPECT_EQ(font_text_width(renderer_, 2, "abc", 1), 96);
    EXPECT_EQ(font_text_width(renderer_, 2, "", 1), 0);
}

TEST_F(FontTest, BuiltinPrintsSharpScaledGlyphsAtTheCeilingPosition) {
    font_install_builtin(renderer_, 0);
    // Factor 4: 32 x 32 cells; x 10.2 starts at 11, y -3.5 at -3 (+40 to stay on screen).
    EXPECT_EQ(font_print_text(renderer_, 0, "A", 10.2f, 36.5f, 0.0f, 0, 1), 0);
    const int x0 = 11, y0 = 37;
    for (int cy = 0; cy < 8; ++cy) {
        for (int cx = 0; cx < 8; ++cx) {
            // Every pixel of the 4 x 4 block shows the same texel.
            const uint32_t want = builtin_cell('A', cx, cy);
            for (int d = 0; d < 4; ++d) {
                EXPECT_EQ(at(x0 + cx * 4 + d % 2 * 3, y0 + cy * 4 + d / 2 * 3), want)
                    << cx << "," << cy;
            }
        }
    }
    EXPECT_EQ(at(x0 + 4 * 2, y0 + 4), 0xFFFFFFu);  // 'A' row 0 column 1
    EXPECT_EQ(at(x0 + 4 * 1, y0 + 4), 0x080808u);  // outline left of it
    EXPECT_EQ(at(x0 + 3, y0 + 4), 0u);             // x 10.2 rounded up, not down
    EXPECT_EQ(at(x0 + 4 * 2, y0), 0x080808u);      // outline above
    EXPECT_EQ(at(x0 + 4 * 2, y0 - 1), 0u);         // y rounded up too

    // Unscaled, fixed: each cell is 8 pixels; the second glyph starts 8 to the right.
    gl_clear_buffers(true, false);
    font_print_text(renderer_, 0, "II", 100.0f, 100.0f, 0.0f, 0, 0);
    // 'I' row 0 is .###. : columns 1..3 -> cell columns 2..4.
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(at(100 + 8 * k + 2, 101), 0xFFFFFFu);
        EXPECT_EQ(at(100 + 8 * k + 4, 101), 0xFFFFFFu);
        EXPECT_EQ(at(100 + 8 * k + 5, 101), 0x080808u);
    }
}

TEST_F(FontTest, LoadedFontIsMeasuredPerGlyph) {
    // BMP without alpha: black is the font colour key.
    const std::string path = write_font("font.bmp", 128, 64, rgba(0, 0, 0, 255));
    ASSERT_TRUE(font_load_image(renderer_, 5, path.c_str()));
    EXPECT_EQ(renderer_->font_size_factors[5], 1.0f);
    const FontGlyph* g = renderer_->glyphs[5];
    const float T = 128.0f;
    // Ink ending before the cell's edge gets one column of spacing.
    EXPECT_EQ(g[uint8_t('A')].left, 2);
    EXPECT_EQ(g[uint8_t('A')].width, 4);
    EXPECT_FLOAT_EQ(g[uint8_t('A')].u0, (8 + 2) / T);
    EXPECT_FLOAT_EQ(g[uint8_t('A')].u1, (8 + 2 + 4) / T);
    // Ink to the right edge gets none.
    EXPECT_EQ(g[uint8_t('M')].left, 0);
    EXPECT_EQ(g[uint8_t('M')].width, 8);
    // An empty cell advances a whole cell and covers no texture.
    EXPECT_EQ(g[uint8_t('B')].width, 8);
    EXPECT_EQ(g[uint8_t('B')].u0, g[uint8_t('B')].u1);
    // The space takes the width of j; entry 160 keeps the space as measured.
    EXPECT_EQ(g[uint8_t('j')].width, 3);
    EXPECT_EQ(g[uint8_t(' ')].width, 3);
    EXPECT_EQ(g[uint8_t(' ')].u0, 0.0f);
    EXPECT_FLOAT_EQ(g[uint8_t(' ')].u1, 3.0f / T);
    EXPECT_EQ(g[160].width, 8);
    EXPECT_EQ(g[128 + 'A'].width, 4);
    EXPECT_EQ(font_text_width(renderer_, 5, "AM j", 1), 4 + 8 + 3 + 3);
    EXPECT_EQ(font_text_width(renderer_, 5, "\xa0", 1), 8);
    EXPECT_EQ(font_text_width(renderer_, 5, "AM j", 0), 32);

    // Printed proportionally, the second A starts 4 pixels after the first.
    font_print_text(renderer_, 5, "AA", 50.0f, 60.0f, 0.0f, 1, 1);
    for (int x = 50; x < 58; ++x) {
        const bool ink = x < 53 || (x >= 54 && x < 57);
        EXPECT_EQ(at(x, 63), ink ? 0xFFFFFFu : 0u) << x;
    }
    // Bytes 128.. print glyphs modulo 128; byte 160 prints the space with the width of j.
    gl_clear_buffers(true, false);
    font_print_text(renderer_, 5, "\xc1\xa0" "A", 50.0f, 80.0f, 0.0f, 1, 1);
    for (int x = 50; x < 61; ++x) {
        const bool ink = x < 53 || (x >= 57 && x < 60);
        EXPECT_EQ(at(x, 83), ink ? 0xFFFFFFu : 0u) << x;
    }
}

TEST_F(FontTest, GlyphGridFollowsTheImageShape) {
    struct Case {
        int w, h;
        int cell_w, cell_h;
        int glyph_count;
    };
    const Case cases[] = {{128, 64, 8, 8, 128}, {256, 256, 16, 32, 128}, {256, 512, 16, 32, 256}};
    for (const Case& c : cases) {
        const std::string path =
            write_font(("grid" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".png").c_str(),
                       c.w, c.h, 0u);
        ASSERT_TRUE(font_load_image(renderer_, 1, path.c_str()));
        int32_t cw = 0, ch = 0;
        font_cell_size(renderer_, 1, &cw, &ch);
        EXPECT_EQ(cw, c.cell_w) << c.w << "x" << c.h;
        EXPECT_EQ(ch, c.cell_h);
        EXPECT_EQ(font_grid(c.w, c.h).glyph_count, c.glyph_count);
    }
}

TEST_F(FontTest, FailedLoadFreesTheSlotAndFreeSlotSearchesDown) {
    EXPECT_EQ(font_free_slot(renderer_), 31);
    font_install_builtin(renderer_, 31);
    font_install_builtin(renderer_, 30);
    EXPECT_EQ(font_free_slot(renderer_), 29);

    renderer_->font_size_factors[30] = 3.0f;
    EXPECT_FALSE(font_load_image(renderer_, 30, (scratch_->path() / "none.png").c_str()));
    EXPECT_FALSE(font_load_image(renderer_, 30, ""));
    EXPECT_EQ(renderer_->font_size_factors[30], 1.0f);
    EXPECT_EQ(renderer_->sprites[SPRITE_FONT_BASE + 30].image_width, 0);
    EXPECT_EQ(font_free_slot(renderer_), 30);
}

TEST_F(FontTest, EmptyTextLeavesTheVertexBufferAlone) {
    font_install_builtin(renderer_, 0);
    font_print_text(renderer_, 0, "abc", 0.0f, 0.0f, 0.0f, 0, 1);
    EXPECT_EQ(renderer_->text_vertices.count, 12);
    EXPECT_EQ(font_print_text(renderer_, 0, "", 0.0f, 0.0f, 0.0f, 0, 1), 0);
    EXPECT_EQ(renderer_->text_vertices.count, 12);
    // Consecutive quads share their x at the seam, so the strip joins them without area.
    const TextVertex* v = renderer_->text_vertices.data;
    EXPECT_EQ(v[2].x, v[4].x);
    EXPECT_EQ(v[3].x, v[5].x);
    EXPECT_EQ(v[4].x - v[0].x, 32.0f);
}
