// The built-in font: a 5 x 6 pixel design of the printable ASCII characters, drawn white with a
// dark outline so that it reads on any background.
#include <cstring>

#include "gfx2d/font.h"
#include "gfx2d/texture_upload.h"

// The index is the character code minus 32. A 5 x 6 glyph takes 30 bits, so glyph_pixel reads bits
// 0 to 29 and never the top two.
const uint32_t font_builtin_bits[96] = {
    0x00000000, 0x08021084, 0x0000014a, 0x15f52bea, 0x08fa38be, 0x31911173,
    0x2c949926, 0x00000084, 0x10421088, 0x04421082, 0x000abaa0, 0x084f9080,
    0x04400000, 0x00007c00, 0x08000000, 0x00111110, 0x1d19d72e, 0x1c4210c4,
    0x3e22222e, 0x1f083a0f, 0x108fa988, 0x1f083c3f, 0x1d18bc2e, 0x0422221f,
    0x1d18ba2e, 0x1d0f462e, 0x00400080, 0x04400080, 0x00820888, 0x000f83e0,
    0x00222082, 0x0802222e, 0x1c16f62e, 0x231fc62e, 0x1f18be2f, 0x1d10862e,
    0x1f18c62f, 0x3e10bc3f, 0x0210bc3f, 0x1d18f42e, 0x2318fe31, 0x1c42108e,
    0x0c94211c, 0x23149d31, 0x3e108421, 0x2318d771, 0x231cd671, 0x1d18c62e,
    0x0217c62f, 0x2c9ac62e, 0x2297c62f, 0x1f08383e, 0x0842109f, 0x1d18c631,
    0x08a8c631, 0x23bac631, 0x22a21151, 0x08421151, 0x3e11111f, 0x1c21084e,
    0x01041041, 0x1c84210e, 0x00004544, 0x3e000000, 0x00000082, 0x3d1f41c0,
    0x1f18bc21, 0x1c1085c0, 0x3d18fa10, 0x1c1fc5c0, 0x04213c4c, 0x1d0f47c0,
    0x2318bc21, 0x1c421804, 0x0c943008, 0x12519521, 0x1c421086, 0x235ad560,
    0x2318c5e0, 0x1d18c5c0, 0x0217c5e0, 0x210f47c0, 0x0210cda0, 0x1f0707c0,
    0x192109e2, 0x3d18c620, 0x08a8c620, 0x155ac620, 0x22a22a20, 0x1d0f4620,
    0x3e2223e0, 0x30421898, 0x08421084, 0x06423083, 0x00045440, 0x3f18c63f,
};

namespace {

// These sizes make 16 cells to a row and 8 rows, 128 characters in all. That is the grid font_grid
// gives for an image not narrower than tall, so the built-in font shares its cell layout with
// loaded ones.
constexpr int32_t IMAGE_WIDTH = 128;
constexpr int32_t IMAGE_HEIGHT = 64;
constexpr int32_t CELL = 8;

// Glyph pixel at cell column cx, cell row cy (the glyph sits at cell offset 1, 1).
bool glyph_pixel(uint32_t bits, int32_t cx, int32_t cy) {
    // Cell pixel (1, 1) is bit 0 and cell pixel (5, 6) is bit 29. The range test must come before
    // the shift: without it column 5 would read the first bit of the next row, and a negative
    // position would shift by a negative count. The outline test relies on it, as it asks for
    // neighbours outside the glyph.
    const int32_t c = cx - 1, r = cy - 1;
    if (c < 0 || c > 4 || r < 0 || r > 5) return false;
    return (bits >> (r * 5 + c)) & 1u;
}

}  // namespace

bool font_builtin_image(RgbaImage* image) {
    // The loop below writes only glyph and outline pixels, so the transparent black everywhere
    // else has to come from image_resize.
    if (!image_resize(image, IMAGE_WIDTH, IMAGE_HEIGHT)) return false;
    image->has_alpha = 1;
    for (int32_t j = 0; j < 96; ++j) {
        const uint32_t bits = font_builtin_bits[j];
        // The 2 skips the cell rows of characters 0 to 31. Example: 'A' is 65, so j = 33, which is
        // column 1 and row 2 + 2 = 4; its cell starts at (8, 32), and 4 * 16 + 1 is 65 again.
        const int32_t x0 = (j % 16) * CELL, y0 = (2 + j / 16) * CELL;
        // Column 7 of every cell stays transparent.
        for (int32_t cy = 0; cy < CELL; ++cy) {
            // The glyph fills columns 1 to 5 and its outline reaches 0 and 6, so column 7 is left
            // as the gap between characters. Vertically the outline can use all eight rows.
            for (int32_t cx = 0; cx < CELL - 1; ++cx) {
                uint8_t* p = image->pixels + ((int64_t(y0) + cy) * IMAGE_WIDTH + x0 + cx) * 4;
                // Glyph pixels are tested first, so the outline never covers white. It looks only
                // at the four direct neighbours, so a pixel that touches the glyph just at a
                // corner stays transparent.
                if (glyph_pixel(bits, cx, cy)) {
                    std::memset(p, 255, 4);
                } else if (glyph_pixel(bits, cx - 1, cy) || glyph_pixel(bits, cx + 1, cy) ||
                           glyph_pixel(bits, cx, cy - 1) || glyph_pixel(bits, cx, cy + 1)) {
                    p[0] = p[1] = p[2] = 8;
                    p[3] = 255;
                }
            }
        }
    }
    return true;
}

void font_install_builtin(OpenGLVeviveve* renderer, int32_t n) {
    FontSlot slot = font_slot(renderer, n);
    *slot.size_factor = 4.0f;
    RgbaImage image;
    // On failure the slot already has its factor of 4.0, but its texture, sizes and glyph table
    // are untouched.
    if (!font_builtin_image(&image)) return;
    SpriteRecord& rec = renderer->sprites[slot.sprite];
    // The glyph pixels change under this number: a collision mask of the old ones is stale.
    delete[] renderer->alpha_masks[slot.sprite];
    // Set to null so that nobody later reads or deletes the freed mask.
    renderer->alpha_masks[slot.sprite] = nullptr;
    // The record and glyph table are filled only after a successful upload; on failure the sizes
    // and glyph measures stay as they were, though the mask is already gone.
    if (!image_upload_texture(&image, 0, 0, 0, 0, &rec.texture, nullptr, 0, 1)) return;
    // Image and texture have the same size, so the picture fills the texture and both extents are
    // 1.0.
    rec.texture_width = int16_t(image.width);
    rec.image_width = int16_t(image.width);
    rec.texture_height = int16_t(image.height);
    rec.image_height = int16_t(image.height);
    rec.u_extent = 1.0f;
    rec.v_extent = 1.0f;
    const int32_t width = image.width / 16;
    // All 256 entries are filled although the image holds 128 characters. The values depend only
    // on c % 16, so the upper half repeats the columns of the lower. Example: c = 65 is column 1,
    // so left = 8, u0 = 8 / 128 = 0.0625 and u1 = 16 / 128 = 0.125.
    for (int32_t c = 0; c < 256; ++c) {
        FontGlyph& g = slot.glyphs[c];
        const float left = float((c % 16) * image.width / 16);
        g.left = 0;
        g.width = uint8_t(width);
        g.u0 = left / float(rec.texture_width);
        g.u1 = (left + float(width)) / float(rec.texture_width);
    }
}
