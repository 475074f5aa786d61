// Text printing and measuring over the font slots' glyph tables.
#include "gfx2d/text_print.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "gfx2d/font.h"
#include "gfx2d/render_state.h"
#include "gfx2d/sprite_batch.h"

// Measures and draws text from font slot n, whose picture is sprite SPRITE_FONT_BASE + n and whose
// glyph widths and texture columns are in renderer->glyphs[n]. Printing reserves four vertices per
// byte in the shared text buffer, binds the font's texture, walks a pen along the line to fill the
// quads, and draws them in one call.
int32_t font_text_width(const OpenGLVeviveve* renderer, int32_t n, const char* text,
                        int32_t proportional) {
    if (!text) return 0;
    int64_t sum = 0;
    if (proportional) {
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
            sum += renderer->glyphs[n][*p].width;
        }
    } else {
        const int32_t cell_width = renderer->sprites[SPRITE_FONT_BASE + n].image_width / 16;
        sum = int64_t(std::strlen(text)) * cell_width;
    }
    const double width = double(sum) * double(renderer->font_size_factors[n]);
    // The test is phrased so that NaN fails it too; converting NaN or an out-of-range double to
    // int32_t is undefined.
    if (!(width > double(INT32_MIN) && width < double(INT32_MAX))) return 0;
    return int32_t(width);
}

int32_t font_print_text(OpenGLVeviveve* renderer, int32_t n, const char* text, float x, float y,
                        float z, int32_t proportional, int32_t scale) {
    sprite_batch_flush();
    if (!text || !*text) return 0;
    const size_t length = std::strlen(text);
    // Keeps length * 4, the vertex count, within int32_t.
    if (length > size_t(INT32_MAX / 4 - 1)) return 0;
    GrowArray<TextVertex>& buffer = renderer->text_vertices;
    const int32_t count = int32_t(length) * 4;
    if (!grow_array_reserve(&buffer, count)) return 0;
    buffer.count = count;

    const int32_t sprite = SPRITE_FONT_BASE + n;
    renderer_bind_sprite_texture(renderer, sprite, -1, 0, nullptr);
    const SpriteRecord& rec = renderer->sprites[sprite];
    const int32_t W = rec.image_width, H = rec.image_height;
    const FontGrid grid = font_grid(W, H);
    const float du = rec.u_extent * 0.0625f;
    const float dv = rec.v_extent * (grid.rows == 16 ? 0.0625f : 0.125f);
    const float e = scale ? renderer->font_size_factors[n] : 1.0f;
    const float cw = float(grid.cell_width) * e, ch = float(grid.cell_height) * e;
    x = std::ceil(x);
    y = std::ceil(y);
    float pen = x;
    const FontGlyph* glyphs = renderer->glyphs[n];
    TextVertex* v = buffer.data;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p, v += 4) {
        const int32_t g = *p % grid.glyph_count;
        // Texture rows run bottom up, so glyph row 0 has the highest v: with 16 rows, glyph 65 is
        // in column 1 of row 4 and v_low is 11 * dv.
        const float v_low = dv * float(grid.rows - 1 - g / 16);
        float u_left, u_right, advance;
        if (proportional) {
            u_left = glyphs[g].u0;
            u_right = glyphs[g].u1;
            advance = float(glyphs[g].width) * e;
        } else {
            u_left = float(g % 16) * du;
            u_right = u_left + du;
            advance = cw;
        }
        v[0] = TextVertex{pen, y + ch, z, u_left, v_low};
        v[1] = TextVertex{pen, y, z, u_left, v_low + dv};
        pen += advance;
        // The right edge uses the advanced pen, exactly where the next character's left edge
        // starts, so the two strip triangles joining neighbouring quads have no width and draw
        // nothing.
        v[2] = TextVertex{pen, y + ch, z, u_right, v_low};
        v[3] = TextVertex{pen, y, z, u_right, v_low + dv};
    }
    renderer_draw_text_buffer(&buffer, GL_TRIANGLE_STRIP);
    return 0;
}
