// The 2D render state every draw relies on: blend mode and global alpha, texture binding, alpha
// test, smoothing, the full 2D reset, the frame-start clear and the two shared vertex-array draws.
#pragma once

#include <cstdint>

#include "gfx2d/renderer.h"

// The sprite whose texture is bound as the main texture, -1 while texturing is off.
extern int32_t bound_sprite;
// The second sprite and the mip-map flag of the last binding, which 3D drawing binds again.
extern int32_t bound_second_sprite;
extern int32_t bound_mipmapped;

// Viewport, cache reset, every 2D capability off, normal blending, no texture, white, alpha 1.
void renderer_reset_2d_state(OpenGLVeviveve* renderer);
// threshold >= 1.0 switches the alpha test off; below, GL_GREATER threshold.
void renderer_set_alpha_test(OpenGLVeviveve* renderer, float threshold);
void renderer_set_smoothing(OpenGLVeviveve* renderer, uint8_t flag);
void renderer_apply_texture_filter(const OpenGLVeviveve* renderer);
// Texture selection for all drawing; sprite -1 draws untextured. Numbers outside the table
// count as -1.
void renderer_bind_sprite_texture(OpenGLVeviveve* renderer, int32_t sprite, int32_t second_sprite,
                                  int32_t mipmapped, const uint32_t* texture_names);
// Blending on through the cache with source alpha over one minus source alpha.
void renderer_set_blend_normal();
// The frame-start clear: colour when clearing each frame, depth once when requested. While
// background slot 0 holds tiles the colour buffer is left alone and the slot is drawn instead,
// through renderer_frame_background_draw.
void renderer_clear_frame(OpenGLVeviveve* renderer);

// Draws background slot `slot` over the whole picture; installed by the background tiles, which
// live above this file. Null: nothing is drawn.
using FrameBackgroundDraw = void (*)(OpenGLVeviveve* renderer, int32_t slot);
extern FrameBackgroundDraw renderer_frame_background_draw;

// The blend-mode command on engine_renderer: 0 opaque (blending off, alpha 1); v > 0 additive
// (source alpha, one) and v < 0 normal (source alpha, one minus source alpha), both with global
// alpha min(|v|, 1). v is taken in single precision, so values too small for it count as 0.
void cmd_blend_mode_set(double value);
// The same on a given renderer.
void renderer_set_blend_mode(OpenGLVeviveve* renderer, double value);

// One corner of a textured fan: position in pixels, then texture coordinates.
struct QuadVertex {
    float x, y, u, v;
};
// Draws four vertices as one fan in the current colour, with texture coordinates while a sprite
// is bound; leaves the bound texture's wrap mode at clamp-to-edge.
void renderer_draw_quad(const QuadVertex* vertices);
// Draws the text vertex buffer (x, y, z; u, v) with one glDrawArrays in the given GL primitive
// mode; nothing for an empty buffer. Returns 0.
int32_t renderer_draw_text_buffer(const GrowArray<TextVertex>* buffer, uint32_t mode);
