// The renderer object's construction and teardown and the sprite-table operations.
#include "gfx2d/renderer.h"

#include <GL/gl.h>

#include <cstring>

#include "gfx2d/render_state.h"
#include "gfx2d/renderer_window.h"
#include "gfx2d/screen_target.h"
#include "gfx2d/sprite_batch.h"
#include "gfx2d/texture_swap_file.h"
#include "runtime/runtime_error.h"

OpenGLVeviveve::OpenGLVeviveve() {
    std::memset(glyphs, 0, sizeof glyphs);
    for (float& f : font_size_factors) f = 0.0f;
    for (ScreenTarget& t : targets) t = ScreenTarget{0, 0, -1, 0, 0, -1};
    std::memset(backgrounds, 0, sizeof backgrounds);
    sprites = new SpriteRecord[SPRITE_TABLE_SIZE]();
    for (uint8_t*& mask : alpha_masks) mask = nullptr;
    texture_swap_file_remove(this);
}

namespace {

// The renderer whose destructor is running: nothing reads its sprite table again.
const OpenGLVeviveve* renderer_discarded = nullptr;

}  // namespace

OpenGLVeviveve::~OpenGLVeviveve() {
    renderer_discarded = this;
    // Drawn while this context is current, dropped otherwise: its textures go with it.
    sprite_batch_flush();
    texture_swap_file_remove(this);
    screen_target_end(this);
    for (ScreenTarget& t : targets) screen_target_delete(this, &t);
    if (window_closer) {
        window_closer(this);
    } else {
        renderer_window_free_textures(this);
        renderer_window_destroy(this);
    }
    if (gl_context) platform_gl_delete_context(gl_context);
    gl_context = nullptr;
    // The one entry no operation addresses may still hold a mask.
    for (uint8_t*& mask : alpha_masks) {
        if (!mask) continue;  // left as it is, its page untouched
        delete[] mask;
        mask = nullptr;
    }
    delete[] sprites;
    sprites = nullptr;
    renderer_discarded = nullptr;
}

bool renderer_gl_ready(const OpenGLVeviveve* renderer) {
    const bool ready = renderer && renderer->gl_context &&
                       platform_gl_current_context() == renderer->gl_context;
    // Callers ask right before they touch GL, so what they do lands after the pending sprites.
    if (ready) sprite_batch_flush();
    return ready;
}

bool sprite_number_valid(int32_t n) {
    return n >= 0 && n < SPRITE_TABLE_SIZE;
}

void sprite_size(const OpenGLVeviveve* renderer, int32_t n, int32_t* width, int32_t* height) {
    int32_t w = 0, h = 0;
    if (!sprite_number_valid(n)) {
        runtime_set_error(ERR_OUT_OF_MEMORY);
    } else {
        w = renderer->sprites[n].image_width;
        h = renderer->sprites[n].image_height;
    }
    if (width) *width = w;
    if (height) *height = h;
}

void sprite_set_frame_size(OpenGLVeviveve* renderer, int32_t n, int32_t width, int32_t height) {
    if (!sprite_number_valid(n)) {
        runtime_set_error(ERR_OUT_OF_MEMORY);
        return;
    }
    renderer->sprites[n].frame_width = int16_t(width);
    renderer->sprites[n].frame_height = int16_t(height);
}

int32_t colour_key_set(OpenGLVeviveve* renderer, int32_t colour) {
    renderer->colour_key = colour;
    renderer->font_colour_key = colour;
    return colour;
}

namespace {

// Empties one entry; `gl_ready` says its texture names may be deleted (the renderer's context is
// current and texturing is off).
void sprite_release(OpenGLVeviveve* renderer, int32_t n, bool gl_ready) {
    delete[] renderer->alpha_masks[n];
    renderer->alpha_masks[n] = nullptr;
    SpriteRecord& s = renderer->sprites[n];
    if (gl_ready) {
        if (s.texture) glDeleteTextures(1, &s.texture);
        if (s.mipmap_texture) glDeleteTextures(1, &s.mipmap_texture);
    }
    s.texture = 0;
    s.mipmap_texture = 0;
    s.texture_width = -1;
    s.texture_height = -1;
    s.image_width = 0;
    s.image_height = 0;
    s.u_extent = 1.0f;
    s.v_extent = 1.0f;
}

// Texture names belong to the renderer's context; without it current they go with it.
bool sprite_textures_unbound(OpenGLVeviveve* renderer) {
    if (!renderer_gl_ready(renderer)) return false;
    renderer_bind_sprite_texture(renderer, -1, -1, 0, nullptr);
    return true;
}

}  // namespace

void sprite_delete(OpenGLVeviveve* renderer, int32_t n) {
    if (n < 0) return;
    if (!sprite_number_valid(n)) {
        runtime_set_error(ERR_OUT_OF_MEMORY);
        return;
    }
    sprite_release(renderer, n, sprite_textures_unbound(renderer));
}

void background_slot_release(OpenGLVeviveve* renderer, BackgroundSlot* slot) {
    // Every named tile goes, whatever the row and column counts say, so none can leak.
    if (renderer_gl_ready(renderer)) {
        for (uint32_t& name : slot->tile_textures) {
            if (name) glDeleteTextures(1, &name);
        }
    }
    std::memset(slot, 0, sizeof *slot);
}

void sprites_free_all(OpenGLVeviveve* renderer) {
    // One unbinding serves every entry: the state each delete's own would leave is the same.
    const bool gl_ready = sprite_textures_unbound(renderer);
    // A table about to go needs only what it holds released. Writing every entry of it would
    // touch every page of it, and each first write to a page shared since a fork (the display
    // libraries fork helpers) costs a fault that all of the driver's threads take part in.
    const bool discarded = renderer == renderer_discarded;
    for (int32_t n = 0; n < SPRITE_NUMBER_COUNT; ++n) {
        const SpriteRecord& s = renderer->sprites[n];
        if (discarded && !s.texture && !s.mipmap_texture && !renderer->alpha_masks[n]) continue;
        sprite_release(renderer, n, gl_ready);
    }
    for (BackgroundSlot& slot : renderer->backgrounds) background_slot_release(renderer, &slot);
}

int32_t sprite_free_number(const OpenGLVeviveve* renderer) {
    for (int32_t n = SPRITE_LAST_PROGRAM; n >= 0; --n) {
        if (renderer->sprites[n].image_width == 0) return n;
    }
    return -1;
}
