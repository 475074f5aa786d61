// The 2D render state every draw relies on: texture binding, alpha test, smoothing, the full
// 2D reset and the frame-start clear.
#pragma once

#include <cstdint>

#include "gfx2d/renderer.h"

// The sprite whose texture is bound as the main texture, -1 while texturing is off.
extern int32_t bound_sprite;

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
// The frame-start clear: colour when clearing each frame, depth once when requested.
void renderer_clear_frame(OpenGLVeviveve* renderer);
