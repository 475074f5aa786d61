// The 2D render state: blend mode, texture binding, alpha test, smoothing, the 2D reset, the
// frame-start clear and the shared fan and text-buffer draws. Every enable switch and colour goes
// through the GL state cache.
#include "gfx2d/render_state.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "gfx2d/gl_state_cache.h"
#include "gfx2d/sprite_batch.h"
#include "gfx2d/viewport.h"
#include "globals/engine_globals.h"
#include "platform/gl_entry_points.h"

// Sets the OpenGL state that 2D drawing relies on and issues the shared fan and text draws.
// Pending batched sprites are flushed before GL state changes here, so they are still drawn under
// the old state. The numbers recorded by renderer_bind_sprite_texture later decide whether the two
// draws supply texture coordinates, so binding comes before drawing. Smoothing works in two steps:
// one call stores the flag, another applies it to the texture bound at that moment. The 2D reset
// runs the other setters to reach a known starting point.
int32_t bound_sprite = -1;
int32_t bound_second_sprite = -1;
int32_t bound_mipmapped = 0;
FrameBackgroundDraw renderer_frame_background_draw = nullptr;

namespace {

// A caller's own name array replaces the sprite table, indexed by the same sprite number, and
// mipmapped then has no effect. The number indexes directly without a check, so callers must rule
// out -1 first.
uint32_t sprite_texture(const OpenGLVeviveve* renderer, int32_t sprite, int32_t mipmapped,
                        const uint32_t* texture_names) {
    if (texture_names) return texture_names[sprite];
    const SpriteRecord& s = renderer->sprites[sprite];
    return mipmapped ? s.mipmap_texture : s.texture;
}

// Wrap mode is stored in the texture object, and renderer_draw_quad leaves clamp-to-edge behind.
// Setting repeat on every bind keeps that from leaking into later draws. The enable goes straight
// to GL and applies to the texture unit active at the call.
void bind_texture(uint32_t name) {
    glBindTexture(GL_TEXTURE_2D, name);
    glEnable(GL_TEXTURE_2D);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

}  // namespace

// With two valid sprites the second goes on unit 0 and the main one on unit 1. For sprite 5 with
// second 9, unit 0 holds 9 and unit 1 holds 5. For sprite 5 with second -1, unit 0 holds 5 and
// unit 1 is off. Without a main sprite both units are off, though the second number is still
// recorded.
void renderer_bind_sprite_texture(OpenGLVeviveve* renderer, int32_t sprite, int32_t second_sprite,
                                  int32_t mipmapped, const uint32_t* texture_names) {
    sprite_batch_flush();
    if (!sprite_number_valid(sprite)) sprite = -1;
    if (!sprite_number_valid(second_sprite)) second_sprite = -1;
    bound_sprite = sprite;
    bound_second_sprite = second_sprite;
    bound_mipmapped = mipmapped;
    // Without multitexturing there is a single unit, so the second sprite is recorded but not
    // bound.
    if (!gl_entry.glActiveTextureARB) {
        if (sprite < 0) {
            glDisable(GL_TEXTURE_2D);
            gl_state_enable(GL_CAP_COLOR_MATERIAL);
        } else {
            bind_texture(sprite_texture(renderer, sprite, mipmapped, texture_names));
        }
        return;
    }
    gl_entry.glActiveTextureARB(GL_TEXTURE1_ARB);
    if (sprite >= 0 && second_sprite >= 0) {
        bind_texture(sprite_texture(renderer, sprite, mipmapped, texture_names));
    } else {
        glDisable(GL_TEXTURE_2D);
    }
    // Unit 0 is handled last so that it stays the active one; later texture parameter calls such
    // as those in renderer_draw_quad act on the active unit.
    gl_entry.glActiveTextureARB(GL_TEXTURE0_ARB);
    if (sprite < 0) {
        glDisable(GL_TEXTURE_2D);
    } else {
        int32_t k = second_sprite >= 0 ? second_sprite : sprite;
        bind_texture(sprite_texture(renderer, k, mipmapped, texture_names));
    }
}

// Alpha never exceeds 1, so a greater-than test at 1 would reject every fragment; from there up
// the test is switched off instead. The stored value is capped as well: 1.5 is kept as 1.0, while
// 0.5 keeps fragments whose alpha is above 0.5.
void renderer_set_alpha_test(OpenGLVeviveve* renderer, float threshold) {
    sprite_batch_flush();
    if (threshold >= 1.0f) {
        gl_state_disable(GL_CAP_ALPHA_TEST);
        renderer->alpha_test_threshold = 1.0f;
        return;
    }
    gl_state_enable(GL_CAP_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, threshold);
    renderer->alpha_test_threshold = threshold;
}

// Touches no GL state, hence no flush; the flag takes effect at the next
// renderer_apply_texture_filter.
void renderer_set_smoothing(OpenGLVeviveve* renderer, uint8_t flag) {
    renderer->smoothing = flag;
}

// Filters belong to the texture object, so the wanted texture must already be bound. Neither
// filter used here reads mip levels, so a mip-mapped texture is then sampled from its base level
// only.
void renderer_apply_texture_filter(const OpenGLVeviveve* renderer) {
    sprite_batch_flush();
    GLint filter = renderer->smoothing ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
}

void renderer_set_blend_normal() {
    sprite_batch_flush();
    gl_state_enable(GL_CAP_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// The setters at the end flush again, but by then the batch has already been drawn. Smoothing is
// only stored, and global alpha is set separately because normal blending does not change it.
void renderer_reset_2d_state(OpenGLVeviveve* renderer) {
    sprite_batch_flush();
    renderer_set_viewport(renderer, 0, 0, 0, 0);
    gl_state_cache_reset();
    gl_state_disable(GL_CAP_DEPTH_TEST);
    gl_state_disable(GL_CAP_CULL_FACE);
    glFrontFace(GL_CCW);
    gl_colour_set(1.0f, 1.0f, 1.0f, 1.0f);
    gl_state_disable(GL_CAP_FOG);
    gl_state_disable(GL_CAP_LINE_SMOOTH);
    gl_state_disable(GL_CAP_POINT_SMOOTH);
    gl_state_disable(GL_CAP_STENCIL_TEST);
    gl_state_disable(GL_CAP_NORMALIZE);
    gl_state_disable(GL_CAP_LIGHTING);
    glShadeModel(GL_FLAT);
    gl_state_disable(GL_CAP_COLOR_MATERIAL);
    gl_state_disable(GL_CAP_DITHER);
    gl_state_disable(GL_CAP_POLYGON_SMOOTH);
    gl_state_disable(GL_CAP_POLYGON_OFFSET_POINT);
    gl_state_disable(GL_CAP_AUTO_NORMAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_FASTEST);
    renderer->smoothing = 1;
    renderer_bind_sprite_texture(renderer, -1, -1, 0, nullptr);
    renderer_set_alpha_test(renderer, 1.0f);
    renderer_set_blend_normal();
    renderer->global_alpha = 1.0f;
    gl_colour_set(1.0f, 1.0f, 1.0f, 1.0f);
}

void renderer_clear_frame(OpenGLVeviveve* renderer) {
    sprite_batch_flush();
    // If slot 0 has tiles but no draw function is installed, the colour buffer simply keeps its
    // content.
    if (renderer->backgrounds[0].columns > 0) {
        // The frame background covers the colour buffer; only a pending depth clear is left.
        if (renderer->clear_depth_once) {
            renderer->clear_depth_once = 0;
            glClear(GL_DEPTH_BUFFER_BIT);
        }
        if (renderer_frame_background_draw) renderer_frame_background_draw(renderer, 0);
        return;
    }
    // With both flags set, the first frame clears colour and depth and later ones only colour,
    // since the depth request is used up below. With neither set there is nothing to clear.
    if (!renderer->clear_each_frame && !renderer->clear_depth_once) return;
    GLbitfield mask = renderer->clear_each_frame ? GL_COLOR_BUFFER_BIT : 0;
    if (renderer->clear_depth_once) mask |= GL_DEPTH_BUFFER_BIT;
    renderer->clear_depth_once = 0;
    glClear(mask);
}

// The sign picks the blend function and the magnitude the alpha: 0.5 is additive at alpha 0.5,
// -0.25 is normal at 0.25, and 3 is additive at 1. The current colour becomes white with that
// alpha, replacing any colour set before.
void renderer_set_blend_mode(OpenGLVeviveve* renderer, double value) {
    sprite_batch_flush();
    float a = float(value);
    if (a == 0.0f) {
        gl_state_disable(GL_CAP_BLEND);
        a = 1.0f;
    } else if (a > 0.0f) {
        gl_state_enable(GL_CAP_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    } else {
        renderer_set_blend_normal();
    }
    // A NaN compares false everywhere: it gets normal blending at alpha 1.
    float alpha = a < 0.0f ? -a : a;
    renderer->global_alpha = alpha < 1.0f ? alpha : 1.0f;
    gl_colour_set(1.0f, 1.0f, 1.0f, renderer->global_alpha);
}

void cmd_blend_mode_set(double value) {
    if (!engine_renderer) return;
    renderer_set_blend_mode(engine_renderer, value);
}

// The corners must follow the outline of the quad, since the fan joins corners 0, 1, 2 and 0, 2,
// 3. The array is read during the call only.
void renderer_draw_quad(const QuadVertex* vertices) {
    sprite_batch_flush();
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, sizeof(QuadVertex), &vertices[0].x);
    const bool textured = bound_sprite >= 0;
    if (textured) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, sizeof(QuadVertex), &vertices[0].u);
    }
    // Clamping keeps linear filtering at the border from mixing in texels of the opposite edge.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    // The arrays are switched off again so that no later draw reads through pointers into the
    // caller's memory.
    glDisableClientState(GL_VERTEX_ARRAY);
    if (textured) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// The buffer is only read, so emptying it is left to the caller. Wrap mode stays as the last
// binding or quad left it. Pending sprites are drawn even when the buffer turns out to be empty.
int32_t renderer_draw_text_buffer(const GrowArray<TextVertex>* buffer, uint32_t mode) {
    sprite_batch_flush();
    if (!buffer || buffer->count <= 0 || !buffer->data) return 0;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(TextVertex), &buffer->data[0].x);
    const bool textured = bound_sprite >= 0;
    if (textured) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, sizeof(TextVertex), &buffer->data[0].u);
    }
    glDrawArrays(GLenum(mode), 0, buffer->count);
    glDisableClientState(GL_VERTEX_ARRAY);
    if (textured) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    return 0;
}
