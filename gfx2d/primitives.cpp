// Pixels and lines in immediate mode, rectangles through the sprite batch, and single-pixel
// reads of the back buffer or the current off-screen target.
#include "gfx2d/primitives.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "gfx2d/gl_state_cache.h"
#include "gfx2d/render_state.h"
#include "gfx2d/sprite_batch.h"
#include "gfx2d/viewport.h"

namespace {

constexpr float BYTE_TO_FLOAT = 0.003921569f;

struct PrimitiveColour {
    float rgba[4];
};

PrimitiveColour primitive_colour(const OpenGLVeviveve* renderer, int32_t colour) {
    const float alpha = colour == renderer->colour_key ? 0.0f : renderer->global_alpha;
    return PrimitiveColour{{float(colour & 0xFF) * BYTE_TO_FLOAT,
                            float((colour >> 8) & 0xFF) * BYTE_TO_FLOAT,
                            float((colour >> 16) & 0xFF) * BYTE_TO_FLOAT, alpha}};
}

void primitive_begin(OpenGLVeviveve* renderer, int32_t colour) {
    sprite_batch_flush();
    const PrimitiveColour c = primitive_colour(renderer, colour);
    gl_colour_set(c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3]);
    renderer_bind_sprite_texture(renderer, -1, -1, 0, nullptr);
}

void primitive_end(const OpenGLVeviveve* renderer) {
    gl_colour_set(1.0f, 1.0f, 1.0f, renderer->global_alpha);
}

// Points and lines land on pixel centres with the projection shifted by 0.375 pixel.
void pixel_shift_push() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glTranslatef(0.375f, 0.375f, 0.0f);
    glMatrixMode(GL_MODELVIEW);
}

void pixel_shift_pop() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

}  // namespace

void renderer_draw_pixel(OpenGLVeviveve* renderer, int32_t x, int32_t y, int32_t colour) {
    primitive_begin(renderer, colour);
    pixel_shift_push();
    glBegin(GL_POINTS);
    glVertex2i(x, y);
    glEnd();
    pixel_shift_pop();
    primitive_end(renderer);
}

void renderer_draw_line(OpenGLVeviveve* renderer, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        int32_t colour) {
    primitive_begin(renderer, colour);
    pixel_shift_push();
    glBegin(GL_LINES);
    glVertex2i(x1, y1);
    glVertex2i(x2, y2);
    glEnd();
    // Lines leave their last pixel out; it is drawn as a point.
    glBegin(GL_POINTS);
    glVertex2i(x2, y2);
    glEnd();
    pixel_shift_pop();
    primitive_end(renderer);
}

void renderer_fill_rect(OpenGLVeviveve* renderer, int32_t x, int32_t y, int32_t w, int32_t h,
                        int32_t colour) {
    // In 64 bits, so that no program value can overflow.
    int64_t x0 = x, y0 = y, ww = w, hh = h;
    if (ww < 0) {
        x0 = x0 + ww + 1;
        ww = -ww;
    }
    if (hh < 0) {
        y0 = y0 + hh + 1;
        hh = -hh;
    }
    const float left = float(x0), top = float(y0);
    const float right = float(x0 + ww), bottom = float(y0 + hh);
    const QuadVertex q[4] = {{left, bottom, 0.0f, 0.0f},
                             {right, bottom, 0.0f, 0.0f},
                             {right, top, 0.0f, 0.0f},
                             {left, top, 0.0f, 0.0f}};
    // Runs of rectangles in one colour are drawn together; the batch ends as primitive_end does.
    sprite_batch_add_fill(renderer, primitive_colour(renderer, colour).rgba, q);
}

void renderer_set_clear_colour(OpenGLVeviveve* renderer, int32_t colour) {
    sprite_batch_flush();
    if (colour == -1) {
        renderer->clear_each_frame = 0;
        return;
    }
    renderer->clear_each_frame = 1;
    glClearColor(float((colour & 0xFF) / 255.0), float(((colour >> 8) & 0xFF) / 255.0),
                 float(((colour >> 16) & 0xFF) / 255.0), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

int32_t renderer_read_pixel(OpenGLVeviveve* renderer, int32_t x, int32_t y) {
    sprite_batch_flush();
    const int32_t c = renderer->current_target;
    const bool on_target = c >= 0 && c < SCREEN_TARGET_COUNT;
    int32_t wx = x, wy = y, rows;
    if (on_target) {
        // Targets are drawn upright whatever the screen orientation.
        glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
        const int32_t sprite = renderer->targets[c].sprite;
        rows = sprite_number_valid(sprite) ? renderer->sprites[sprite].image_height : 0;
    } else {
        renderer_unorient_point(renderer, x, y, &wx, &wy);
        glReadBuffer(GL_BACK);
        rows = renderer->height;
    }
    uint8_t p[4] = {0, 0, 0, 255};
    const bool bgra = renderer->bgra_supported != 0;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    // Rows count from the bottom in GL; a point far outside just reads nothing.
    const int64_t gl_row = int64_t(rows) - wy - 1;
    if (gl_row >= INT32_MIN && gl_row <= INT32_MAX) {
        glReadPixels(wx, GLint(gl_row), 1, 1, bgra ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE, p);
    }
    const int32_t red = bgra ? p[2] : p[0], green = p[1], blue = bgra ? p[0] : p[2];
    return red | green << 8 | blue << 16;
}

int32_t colour_key_displayed(OpenGLVeviveve* renderer) {
    const int32_t key = renderer->colour_key;
    if (key == 0) return 0;
    const int32_t kept = renderer_read_pixel(renderer, 4, 4);
    // The key draws with alpha 0, which blending would leave invisible: the probe and the
    // restore are written with blending off, so both land exactly.
    const bool blending = glIsEnabled(GL_BLEND) == GL_TRUE;
    gl_state_disable(GL_CAP_BLEND);
    renderer_draw_pixel(renderer, 4, 4, key);
    const uint32_t shown = uint32_t(renderer_read_pixel(renderer, 4, 4));
    renderer_draw_pixel(renderer, 4, 4, kept);
    if (blending) gl_state_enable(GL_CAP_BLEND);
    const uint32_t reversed = (shown & 0xFF) << 24 | ((shown >> 8) & 0xFF) << 16 |
                              ((shown >> 16) & 0xFF) << 8 | (shown >> 24);
    return int32_t(reversed);
}
