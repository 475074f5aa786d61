// Font slots loaded from images: the glyph grid, per-glyph ink measures for proportional
// printing, cell sizes and the free-slot search.
#include "gfx2d/font.h"

#include "gfx2d/image_readers.h"
#include "gfx2d/sprite_load.h"
#include "gfx2d/texture_upload.h"

namespace {

bool column_has_ink(const RgbaImage& image, int32_t x, int32_t y0, int32_t height) {
    for (int32_t y = y0; y < y0 + height; ++y) {
        if (image.pixels[(int64_t(y) * image.width + x) * 4 + 3] != 0) return true;
    }
    return false;
}

// Measures glyph g of the grid: first inked column, advance and texture columns.
FontGlyph measure_glyph(const RgbaImage& image, const FontGrid& grid, int32_t g, float tex_w) {
    const int32_t cw = grid.cell_width, ch = grid.cell_height;
    const int32_t x0 = (g % 16) * cw, y0 = (g / 16) * ch;
    int32_t left = 0;
    while (left < cw && !column_has_ink(image, x0 + left, y0, ch)) ++left;
    if (left == cw) left = 0;
    int32_t right = cw - 1;
    while (right >= left && !column_has_ink(image, x0 + right, y0, ch)) --right;
    int32_t m = right >= left ? right - left + 1 : 0;
    FontGlyph glyph;
    if (m == 0) {
        // An empty cell advances by the whole cell and draws nothing.
        glyph.left = 0;
        glyph.width = uint8_t(cw);
        glyph.u0 = glyph.u1 = float(x0) / tex_w;
        return glyph;
    }
    if (left + m < cw) ++m;  // one column of spacing where the cell has room for it
    glyph.left = uint8_t(left);
    glyph.width = uint8_t(m);
    glyph.u0 = float(x0 + left) / tex_w;
    glyph.u1 = float(x0 + left + m) / tex_w;
    return glyph;
}

}  // namespace

FontSlot font_slot(OpenGLVeviveve* renderer, int32_t n) {
    return FontSlot{renderer->glyphs[n], &renderer->font_size_factors[n], SPRITE_FONT_BASE + n};
}

FontGrid font_grid(int32_t width, int32_t height) {
    if (width < height) return FontGrid{width / 16, height / 16, 16, 256};
    return FontGrid{width / 16, height / 8, 8, 128};
}

bool font_load_image(OpenGLVeviveve* renderer, int32_t n, const char* name) {
    FontSlot slot = font_slot(renderer, n);
    *slot.size_factor = 1.0f;
    RgbaImage image;
    const int32_t key = renderer->font_colour_key;
    if (!image_read_first(&image, name, key, IMAGE_READERS_FONT)) {
        sprite_delete(renderer, slot.sprite);
        return false;
    }
    const float tex_w = float(texture_side_for(image.width));
    const FontGrid grid = font_grid(image.width, image.height);
    for (int32_t g = 0; g < grid.glyph_count; ++g) {
        slot.glyphs[g] = measure_glyph(image, grid, g, tex_w);
        if (g == 'j') {
            // The space advances by the width of a j.
            FontGlyph& space = slot.glyphs[int(' ')];
            space.width = slot.glyphs[g].width;
            space.u0 = 0.0f;
            space.u1 = slot.glyphs[g].u1 - slot.glyphs[g].u0;
        }
        if (grid.glyph_count == 128) slot.glyphs[g + 128] = slot.glyphs[g];
    }
    return sprite_set_image(renderer, slot.sprite, &image, 0) != 0;
}

void font_cell_size(const OpenGLVeviveve* renderer, int32_t n, int32_t* cell_width,
                    int32_t* cell_height) {
    const SpriteRecord& rec = renderer->sprites[SPRITE_FONT_BASE + n];
    const int32_t w = rec.image_width, h = rec.image_height;
    if (cell_width) *cell_width = w / 16;
    if (cell_height) *cell_height = w < h ? (h / 8) / 2 : h / 8;
}

int32_t font_free_slot(const OpenGLVeviveve* renderer) {
    for (int32_t n = FONT_SLOT_COUNT - 1; n >= 0; --n) {
        if (renderer->sprites[SPRITE_FONT_BASE + n].image_width / 16 == 0) return n;
    }
    return -1;
}
