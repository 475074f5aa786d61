// Sprite blits. The plain draws are quads at integer positions (the texture keeps GL_REPEAT);
// the stretched and frame-rotated ones are fans (clamp to edge). Both kinds go to the sprite
// batch. The rotated sprite turns through the model-view matrix, so it flushes the batch and
// draws on its own through the shared fan.
#include "gfx2d/sprite_blits.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdint>

#include "gfx2d/render_state.h"
#include "gfx2d/sprite_batch.h"
#include "runtime/runtime_error.h"

namespace {

// The record of a drawable sprite; null when there is nothing to draw.
const SpriteRecord* blit_sprite(OpenGLVeviveve* renderer, int32_t sprite, bool frame) {
    if (!sprite_number_valid(sprite)) {
        runtime_set_error(ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    const SpriteRecord* s = &renderer->sprites[sprite];
    // A free number keeps its texture sizes at -1 (or 0) and no texture: drawing it would show
    // an untextured box.
    if (s->image_width <= 0 || s->image_height <= 0) return nullptr;
    // Zero is the only frame size refused, as it would give an empty cell; a negative one passes
    // and reaches sprite_frame_coords.
    if (frame && (s->frame_width == 0 || s->frame_height == 0)) return nullptr;
    return s;
}

// Positions come from the program unchecked; sums are made in 64 bits and kept inside GLint.
int32_t add_clamped(int32_t a, int64_t b) {
    // The sum of two 32-bit values always fits in 64 bits, so the range test sees the true result:
    // 2147483647 plus 10 becomes INT32_MAX instead of wrapping round to a negative position.
    int64_t v = int64_t(a) + b;
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

// An integer position paired with its texture coordinate, so that the plain draws can list their
// corners exactly and leave the conversion to queue_quad.
struct QuadCorner {
    int32_t x, y;
    float u, v;
};

// Integer corners become floats exactly as a vertex given in integers does.
void queue_quad(OpenGLVeviveve* renderer, int32_t sprite, const QuadCorner (&c)[4]) {
    QuadVertex q[4];
    for (int i = 0; i < 4; ++i) q[i] = QuadVertex{float(c[i].x), float(c[i].y), c[i].u, c[i].v};
    sprite_batch_add(renderer, sprite, SpriteBatchForm::quads, q);
}

// A fan and a quad of the same sprite differ in form, so alternating stretched and plain draws
// ends the pending batch each time.
void queue_fan(OpenGLVeviveve* renderer, int32_t sprite, const QuadVertex (&q)[4]) {
    sprite_batch_add(renderer, sprite, SpriteBatchForm::fans, q);
}

}  // namespace

// Finds the frame's cell by row and column, then turns it into texture coordinates. The image is
// stored bottom row first, so v is measured up from the image's lower edge while rows count down
// from the top. With a 256 x 128 image in a texture of that size and 64 x 32 frames, frame 5 has
// four per row, hence row 1, column 1: u runs from 0.25 to 0.5 and v from (128 - 32 * 2) / 128 =
// 0.5 to 0.75.
FrameCoords sprite_frame_coords(const SpriteRecord& s, int32_t frame) {
    // In 64 bits: frame numbers are unbounded and a negative frame width must not overflow.
    const int64_t per_row = s.frame_width != 0 ? int64_t(s.image_width) / s.frame_width : 0;
    int64_t row = 0, column = frame;
    // A frame wider than the image gives 0 per row; skipping the division then keeps row 0 and
    // uses the frame number as the column. Division truncates toward zero, so frame -1 with four
    // per row gives row 0, column -1.
    if (per_row != 0) {
        row = int64_t(frame) / per_row;
        column = int64_t(frame) % per_row;
    }
    FrameCoords f;
    const float tw = float(s.texture_width), th = float(s.texture_height);
    f.du = float(s.frame_width) / tw;
    f.u_left = float(column) * f.du;
    f.u_right = f.u_left + f.du;
    f.v_bottom = float(int64_t(s.image_height) - int64_t(s.frame_height) * (row + 1)) / th;
    f.v_top = f.v_bottom + float(s.frame_height) / th;
    return f;
}

void renderer_draw_sprite(OpenGLVeviveve* renderer, int32_t sprite, int32_t x, int32_t y) {
    const SpriteRecord* s = blit_sprite(renderer, sprite, false);
    if (!s) return;
    const int32_t w = s->image_width, h = s->image_height;
    const int32_t x1 = add_clamped(x, w), y1 = add_clamped(y, h);
    // Screen y grows downward, so the upper edge y takes v_extent and the lower edge y1 takes 0.
    // The last corner listed also matters: the batch leaves its texture coordinate current after a
    // flush.
    queue_quad(renderer, sprite,
               {{x1, y, s->u_extent, s->v_extent},
                {x, y, 0.0f, s->v_extent},
                {x, y1, 0.0f, 0.0f},
                {x1, y1, s->u_extent, 0.0f}});
}

void renderer_draw_sprite_stretched(OpenGLVeviveve* renderer, int32_t sprite, int32_t x,
                                    int32_t y, int32_t w, int32_t h) {
    const SpriteRecord* s = blit_sprite(renderer, sprite, false);
    if (!s) return;
    const float x0 = float(x), y0 = float(y);
    // Added in 64 bits before the conversion, so x + w cannot overflow and needs no clamping. A
    // negative w puts x1 to the left of x0, which is what mirrors the picture.
    const float x1 = float(int64_t(x) + w), y1 = float(int64_t(y) + h);
    queue_fan(renderer, sprite,
              {{x0, y1, 0.0f, 0.0f},
               {x1, y1, s->u_extent, 0.0f},
               {x1, y0, s->u_extent, s->v_extent},
               {x0, y0, 0.0f, s->v_extent}});
}

void renderer_draw_sprite_rotated(OpenGLVeviveve* renderer, int32_t sprite, int32_t x,
                                  int32_t y, float angle, float zoom) {
    const SpriteRecord* s = blit_sprite(renderer, sprite, false);
    if (!s) return;
    // A flush draws under whatever matrix is current, so pending blits must go out before the
    // rotation is set, or they would turn with this sprite.
    sprite_batch_flush();
    renderer_bind_sprite_texture(renderer, sprite, -1, 0, nullptr);
    renderer_apply_texture_filter(renderer);
    const float tw = float(s->texture_width), th = float(s->texture_height);
    const int32_t w = s->image_width, h = s->image_height;
    // The edges sit half a texel inside the image, on the centres of its outer texels, so linear
    // filtering does not mix in texels from beyond it. For a 32 pixel wide image in a 64 wide
    // texture u runs from 0.5 / 64 to 31.5 / 64.
    const float u_left = 0.5f / tw, u_right = (float(w) - 0.5f) / tw;
    const float v_bottom = 0.5f / th, v_top = (float(h) - 0.5f) / th;
    const float hw = float(w) * zoom * 0.5f, hh = float(h) * zoom * 0.5f;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // Moves the origin to the sprite's centre, which the corners below are relative to. The halves
    // are whole numbers: a 33 pixel wide sprite turns about x + 16, and at zoom 1 spans x - 0.5 to
    // x + 32.5.
    glTranslatef(float(add_clamped(x, w / 2)), float(add_clamped(y, h / 2)), 0.0f);
    // The axis points along negative z because y grows downward; about positive z the same angle
    // would turn clockwise on the screen.
    glRotatef(angle, 0.0f, 0.0f, -1.0f);
    const QuadVertex q[4] = {{-hw, hh, u_left, v_bottom},
                             {hw, hh, u_right, v_bottom},
                             {hw, -hh, u_right, v_top},
                             {-hw, -hh, u_left, v_top}};
    renderer_draw_quad(q);
    glPopMatrix();
}

void renderer_draw_anim_frame(OpenGLVeviveve* renderer, int32_t sprite, int32_t frame,
                              int32_t x, int32_t y) {
    const SpriteRecord* s = blit_sprite(renderer, sprite, true);
    if (!s) return;
    const FrameCoords f = sprite_frame_coords(*s, frame);
    const int32_t fw = s->frame_width, fh = s->frame_height;
    const int32_t x1 = add_clamped(x, fw), y1 = add_clamped(y, fh);
    queue_quad(renderer, sprite,
               {{x1, y, f.u_right, f.v_top},
                {x, y, f.u_left, f.v_top},
                {x, y1, f.u_left, f.v_bottom},
                {x1, y1, f.u_right, f.v_bottom}});
}

// Unlike the whole-sprite rotation, this one computes the turned corners itself and leaves the
// matrix alone, so differently turned frames of one sprite can share a batch.
void renderer_draw_anim_frame_rotated(OpenGLVeviveve* renderer, int32_t sprite, int32_t frame,
                                      int32_t x, int32_t y, float angle, float zoom) {
    const SpriteRecord* s = blit_sprite(renderer, sprite, true);
    if (!s) return;
    const FrameCoords f = sprite_frame_coords(*s, frame);
    const float tw = float(s->texture_width), th = float(s->texture_height);
    const int32_t fw = s->frame_width, fh = s->frame_height;
    const float u_left = f.u_left + 0.5f / tw;
    // u_left has already moved in by half a texel, so a whole texel comes off to end half a texel
    // inside the right edge. For a cell from 0.25 to 0.5 in a 256 wide texture this gives 0.5 -
    // 0.5 / 256. v_top follows the same way.
    const float u_right = u_left + f.du - 1.0f / tw;
    const float v_bottom = f.v_bottom + 0.5f / th;
    const float v_top = v_bottom + float(fh) / th - 1.0f / th;
    const float cx = float(add_clamped(x, fw / 2)), cy = float(add_clamped(y, fh / 2));
    const float hw = float(fw) * zoom * 0.5f, hh = float(fh) * zoom * 0.5f;
    const float radians = angle * 0.017453292f;
    const float sn = std::sin(radians), cs = std::cos(radians);
    auto corner = [&](float dx, float dy, float u, float v) {
        // Turns the offset (dx, dy) about the centre, with signs chosen for y growing downward. At
        // 90 degrees the offset (10, 0) lands at (cx, cy - 10), so the right side moves up.
        return QuadVertex{cx + dx * cs + dy * sn, cy - dx * sn + dy * cs, u, v};
    };
    queue_fan(renderer, sprite,
              {corner(-hw, -hh, u_left, v_top), corner(-hw, hh, u_left, v_bottom),
               corner(hw, hh, u_right, v_bottom), corner(hw, -hh, u_right, v_top)});
}

void renderer_draw_anim_frame_stretched(OpenGLVeviveve* renderer, int32_t sprite, int32_t frame,
                                        int32_t x, int32_t y, int32_t w, int32_t h) {
    const SpriteRecord* s = blit_sprite(renderer, sprite, true);
    if (!s) return;
    const FrameCoords f = sprite_frame_coords(*s, frame);
    const float x0 = float(x), y0 = float(y);
    // Each term becomes a float before the addition, so large values round instead of overflowing.
    // The 0.1 is added whatever the sign: from x = 10 a width of 20 ends at 30.1 and one of -20 at
    // -9.9.
    const float x1 = float(x) + float(w) + 0.1f, y1 = float(y) + float(h) + 0.1f;
    queue_fan(renderer, sprite,
              {{x0, y0, f.u_left, f.v_top},
               {x0, y1, f.u_left, f.v_bottom},
               {x1, y1, f.u_right, f.v_bottom},
               {x1, y0, f.u_right, f.v_top}});
}
