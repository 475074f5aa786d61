// Pixel-precise sprite collision over alpha masks read back from the sprites' textures.
#include "gfx2d/sprite_collision.h"

#include <GL/gl.h>

#include <algorithm>
#include <new>

#include "gfx2d/sprite_batch.h"
#include "runtime/runtime_error.h"

namespace {

// A sprite as placed for one test: its mask and where its texture's top-left image corner is.
struct PlacedMask {
    const uint8_t* mask;
    int64_t x, y;             // screen position of the image's top-left pixel
    int64_t image_height;
    int64_t texture_width, texture_height;
};

PlacedMask placed(const OpenGLVeviveve* renderer, int32_t s, int64_t x, int64_t y) {
    const SpriteRecord& rec = renderer->sprites[s];
    return PlacedMask{renderer->alpha_masks[s], x, y, rec.image_height, rec.texture_width,
                      rec.texture_height};
}

// Screen pixel (px, py) of the placed sprite: the texture holds the image bottom row first.
// Anything outside the texture is transparent, so no lookup leaves the mask.
bool solid(const PlacedMask& m, int64_t px, int64_t py) {
    const int64_t column = px - m.x;
    const int64_t row = m.image_height - 1 - (py - m.y);
    if (column < 0 || column >= m.texture_width || row < 0 || row >= m.texture_height) {
        return false;
    }
    return m.mask[row * m.texture_width + column] != 0;
}

bool both_solid(const PlacedMask& a, const PlacedMask& b, int64_t px, int64_t py) {
    return solid(a, px, py) && solid(b, px, py);
}

struct Box {
    int64_t x, y, w, h;  // screen box
    int64_t ox, oy;      // offset of the box inside the image
};

Box frame_box(const SpriteRecord& rec, int32_t frame, int32_t x, int32_t y) {
    const int64_t W = rec.image_width, H = rec.image_height;
    const int64_t FW = rec.frame_width, FH = rec.frame_height;
    if (FW == 0) return Box{x, y, W, H, 0, 0};
    int64_t per_row = W / FW;
    if (per_row == 0) per_row = 1;
    return Box{x, y, FW, FH, FW * (int64_t(frame) % per_row), FH * (int64_t(frame) / per_row)};
}

}  // namespace

void sprite_alpha_mask(OpenGLVeviveve* renderer, int32_t s) {
    if (!sprite_number_valid(s) || renderer->alpha_masks[s]) return;
    // Only a mask still to be read touches GL; collision tests keep the sprite batch going.
    sprite_batch_flush();
    const SpriteRecord& rec = renderer->sprites[s];
    glBindTexture(GL_TEXTURE_2D, rec.texture);
    GLint width = rec.texture_width, height = rec.texture_height;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    // Room for what GL writes and for every lookup the record's sizes allow.
    int64_t bytes = std::max<int64_t>(int64_t(std::max(width, 0)) * std::max(height, 0), 64);
    bytes = std::max<int64_t>(bytes, int64_t(std::max<int16_t>(rec.texture_width, 0)) *
                                         std::max<int16_t>(rec.texture_height, 0));
    uint8_t* mask = new (std::nothrow) uint8_t[size_t(bytes)]();
    if (!mask) return;
    renderer->alpha_masks[s] = mask;
    if (width > 0 && height > 0) {
        GLint alignment = 4;
        glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_ALPHA, GL_UNSIGNED_BYTE, mask);
        glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    }
}

namespace {

bool overlap(OpenGLVeviveve* renderer, int32_t s1, int64_t x1, int64_t y1, int32_t s2,
             int64_t x2, int64_t y2, int64_t l, int64_t t, int64_t r, int64_t btm) {
    if (l == r || t == btm) return false;
    if (!sprite_number_valid(s1) || !sprite_number_valid(s2)) {
        runtime_set_error(ERR_OUT_OF_MEMORY);
        return false;
    }
    sprite_alpha_mask(renderer, s1);
    sprite_alpha_mask(renderer, s2);
    if (!renderer->alpha_masks[s1] || !renderer->alpha_masks[s2]) return false;
    const PlacedMask a = placed(renderer, s1, x1, y1);
    const PlacedMask b = placed(renderer, s2, x2, y2);
    const int64_t cx = l + (r - l) / 2, cy = t + (btm - t) / 2;
    if (both_solid(a, b, cx, cy)) return true;
    // Coarse passes first: every second pixel both ways, then the three shifted grids.
    static const int parity[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (const auto& p : parity) {
        for (int64_t py = t + p[0]; py < btm; py += 2) {
            for (int64_t px = l + p[1]; px < r; px += 2) {
                if (both_solid(a, b, px, py)) return true;
            }
        }
    }
    return false;
}

}  // namespace

bool alpha_mask_overlap(OpenGLVeviveve* renderer, int32_t s1, int32_t x1, int32_t y1, int32_t s2,
                        int32_t x2, int32_t y2, int32_t left, int32_t top, int32_t right,
                        int32_t bottom) {
    return overlap(renderer, s1, x1, y1, s2, x2, y2, left, top, right, bottom);
}

uint8_t sprite_collide(OpenGLVeviveve* renderer, int32_t s1, int32_t s2, int32_t x1, int32_t y1,
                       int32_t x2, int32_t y2) {
    if (!sprite_number_valid(s1) || !sprite_number_valid(s2)) {
        runtime_set_error(ERR_OUT_OF_MEMORY);
        return 0;
    }
    const SpriteRecord& a = renderer->sprites[s1];
    const SpriteRecord& b = renderer->sprites[s2];
    const int64_t left = std::max<int64_t>(x1, x2);
    const int64_t right =
        std::min<int64_t>(int64_t(x1) + a.image_width, int64_t(x2) + b.image_width);
    if (left > right) return 0;
    const int64_t top = std::max<int64_t>(y1, y2);
    const int64_t bottom =
        std::min<int64_t>(int64_t(y1) + a.image_height, int64_t(y2) + b.image_height);
    if (top > bottom) return 0;
    return overlap(renderer, s1, x1, y1, s2, x2, y2, left, top, right, bottom) ? 1 : 0;
}

uint8_t anim_frame_collide(OpenGLVeviveve* renderer, int32_t s1, int32_t f1, int32_t x1,
                           int32_t y1, int32_t s2, int32_t f2, int32_t x2, int32_t y2) {
    if (!sprite_number_valid(s1) || !sprite_number_valid(s2)) {
        runtime_set_error(ERR_OUT_OF_MEMORY);
        return 0;
    }
    const Box a = frame_box(renderer->sprites[s1], f1, x1, y1);
    const Box b = frame_box(renderer->sprites[s2], f2, x2, y2);
    const int64_t left = std::max(a.x, b.x), right = std::min(a.x + a.w, b.x + b.w);
    if (left > right) return 0;
    const int64_t top = std::max(a.y, b.y), bottom = std::min(a.y + a.h, b.y + b.h);
    if (top > bottom) return 0;
    // Each whole sprite is placed so that its frame's area lies on the frame's box.
    return overlap(renderer, s1, a.x - a.ox, a.y - a.oy, s2, b.x - b.ox, b.y - b.oy, left, top,
                   right, bottom)
               ? 1
               : 0;
}
