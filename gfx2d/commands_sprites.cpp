// Sprite commands over the renderer's sprite table, loaders, blits and collision masks.
#include "gfx2d/commands_sprites.h"

#include "globals/engine_globals.h"
#include "gfx2d/background.h"
#include "gfx2d/media_lookup.h"
#include "gfx2d/picture_save.h"
#include "gfx2d/render_state.h"
#include "gfx2d/renderer.h"
#include "gfx2d/sprite_blits.h"
#include "gfx2d/sprite_collision.h"
#include "gfx2d/sprite_load.h"
#include "gfx2d/texture_swap_file.h"
#include "runtime/number_convert.h"
#include "runtime/runtime_error.h"

namespace {

// The renderer when s names a table entry; null (error 7 for a bad number) otherwise.
OpenGLVeviveve* renderer_for_sprite(int32_t s) {
    OpenGLVeviveve* r = engine_renderer;
    if (!r) return nullptr;
    // The number is checked after the renderer, so before start-up even a bad number sets no
    // error. Callers may index r->sprites[s] once they hold a non-null result.
    if (!sprite_number_valid(s)) {
        runtime_set_error(ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    return r;
}

void sprite_load_common(const RtString& name, int32_t s, uint8_t normal_map) {
    // Cleared before the number check, so that an error 7 raised there is still set when the
    // command returns.
    runtime_clear_error();
    OpenGLVeviveve* r = renderer_for_sprite(s);
    if (!r) return;
    // The old image goes before the new file is looked for, so a failed load does not bring the
    // previous picture back.
    sprite_delete(r, s);
    // For a plain sprite an empty name is a request to delete, and that is already done. A normal
    // map load goes on to the lookup instead, so a failure there is reported.
    if (!normal_map && name.length <= 0) return;
    char resolved[ARCHIVE_NAME_MAX];
    // resolved is filled by the lookup, so the load may run only after it succeeds; the || keeps
    // that order. Either failure ends in the same error 3.
    if (!media_name_resolve(name, resolved) ||
        !sprite_load_file(r, s, resolved, r->colour_key, normal_map)) {
        runtime_set_error(ERR_NO_SUCH_FILE);
    }
}

}  // namespace

void cmd_sprite_load(const RtString& name, int32_t s) { sprite_load_common(name, s, 0); }

void cmd_sprite_load_normal_map(const RtString& name, int32_t s) {
    sprite_load_common(name, s, 1);
}

// The frame size is requested without looking at the outcome of the load; the image_width test in
// cmd_anim_frame_size_set decides whether there is a picture to apply it to.
void cmd_anim_load(const RtString& name, int32_t s, int32_t frame_width, int32_t frame_height) {
    cmd_sprite_load(name, s);
    cmd_anim_frame_size_set(s, frame_width, frame_height);
}

void cmd_anim_frame_size_set(int32_t s, int32_t frame_width, int32_t frame_height) {
    OpenGLVeviveve* r = renderer_for_sprite(s);
    if (!r || r->sprites[s].image_width <= 0) return;
    sprite_set_frame_size(r, s, frame_width, frame_height);
}

void cmd_sprite_draw(int32_t s, int32_t x, int32_t y) {
    // Only the renderer is tested here; the sprite number is handed on as it came.
    if (engine_renderer) renderer_draw_sprite(engine_renderer, s, x, y);
}

void cmd_sprite_draw_stretched(int32_t s, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (engine_renderer) renderer_draw_sprite_stretched(engine_renderer, s, x, y, w, h);
}

void cmd_sprite_draw_rotated(int32_t s, int32_t x, int32_t y, double angle) {
    // The same renderer call as cmd_sprite_draw_rotozoom, with the zoom fixed at 1.
    if (engine_renderer) renderer_draw_sprite_rotated(engine_renderer, s, x, y, float(angle), 1.0f);
}

void cmd_sprite_draw_rotozoom(int32_t s, int32_t x, int32_t y, double angle, double zoom) {
    if (engine_renderer) {
        renderer_draw_sprite_rotated(engine_renderer, s, x, y, float(angle), float(zoom));
    }
}

// Needs the checked renderer because it reads the sprite table itself. Example: a sprite 64 wide
// drawn at x = 100 with zoom_x 2 gets w = 128 and dx = 64, so left = 100 - 32 = 68. It covers 68
// to 196, and its centre stays at 132, where the unzoomed sprite has it.
void cmd_sprite_draw_zoomed(int32_t s, int32_t x, int32_t y, double zoom_x, double zoom_y) {
    OpenGLVeviveve* r = renderer_for_sprite(s);
    if (!r) return;
    const double W = r->sprites[s].image_width, H = r->sprites[s].image_height;
    const int32_t w = double_to_int32(zoom_x * W), h = double_to_int32(zoom_y * H);
    // The growth is negative when shrinking, which moves the corner right and down: 64 wide at
    // zoom 0.5 gives dx = -32, so x = 100 becomes 116. Size and growth are truncated separately: 5
    // wide at zoom 1.5 gives w = 7 and dx = 2.
    const int32_t dx = double_to_int32(zoom_x * W - W), dy = double_to_int32(zoom_y * H - H);
    // Halved toward zero, in 64 bits so that the extreme sizes cannot overflow.
    const int64_t left = int64_t(x) - dx / 2, top = int64_t(y) - dy / 2;
    renderer_draw_sprite_stretched(r, s, int32_t(left), int32_t(top), w, h);
}

void cmd_anim_frame_draw(int32_t s, int32_t frame, int32_t x, int32_t y) {
    if (engine_renderer) renderer_draw_anim_frame(engine_renderer, s, frame, x, y);
}

void cmd_anim_frame_draw_rotated(int32_t s, int32_t frame, int32_t x, int32_t y, double angle,
                                 double zoom) {
    if (engine_renderer) {
        renderer_draw_anim_frame_rotated(engine_renderer, s, frame, x, y, float(angle),
                                         float(zoom));
    }
}

void cmd_anim_frame_draw_stretched(int32_t s, int32_t frame, int32_t x, int32_t y, int32_t w,
                                   int32_t h) {
    if (engine_renderer) renderer_draw_anim_frame_stretched(engine_renderer, s, frame, x, y, w, h);
}

int32_t cmd_sprite_collide(int32_t s1, int32_t x1, int32_t y1, int32_t s2, int32_t x2,
                           int32_t y2) {
    // Both numbers must pass, and a bad s1 returns before s2 is looked at. Passing also proves
    // engine_renderer is not null for the call below.
    if (!renderer_for_sprite(s1) || !renderer_for_sprite(s2)) return 0;
    return sprite_collide(engine_renderer, s1, s2, x1, y1, x2, y2);
}

int32_t cmd_anim_frame_collide(int32_t s1, int32_t f1, int32_t x1, int32_t y1, int32_t s2,
                               int32_t f2, int32_t x2, int32_t y2) {
    if (!renderer_for_sprite(s1) || !renderer_for_sprite(s2)) return 0;
    return anim_frame_collide(engine_renderer, s1, f1, x1, y1, s2, f2, x2, y2);
}

void cmd_sprite_size(int32_t s, int32_t* width, int32_t* height) {
    int32_t w = 0, h = 0;
    // Writes into locals that start at 0, so the caller's pointers can be null and a missing
    // renderer gives 0 x 0.
    if (engine_renderer) sprite_size(engine_renderer, s, &w, &h);
    if (width) *width = w;
    if (height) *height = h;
}

void cmd_sprite_size_float(double s, double* width, double* height) {
    int32_t w = 0, h = 0;
    // Goes through the integer form, so both share one lookup. Truncation makes 3.9 ask for sprite
    // 3, and -0.5 for sprite 0 rather than a bad number.
    cmd_sprite_size(double_to_int32(s), &w, &h);
    if (width) *width = w;
    if (height) *height = h;
}

int32_t cmd_sprite_texture(int32_t s) {
    OpenGLVeviveve* r = renderer_for_sprite(s);
    // The texture name is handed to the language as a signed integer.
    return r ? int32_t(r->sprites[s].texture) : 0;
}

int32_t cmd_sprite_free_number() {
    return engine_renderer ? sprite_free_number(engine_renderer) : 0;
}

int32_t cmd_sprite_grab(int32_t s, int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!engine_renderer) return 0;
    sprite_from_screen_rect(engine_renderer, s, x, y, w, h);
    // The 1 says only that there was a renderer; the outcome of the grab is not looked at.
    return 1;
}

int32_t cmd_sprite_save(const RtString& name, int32_t s) {
    runtime_clear_error();
    OpenGLVeviveve* r = renderer_for_sprite(s);
    // A bad sprite number returns with error 7 in place; error 3 is kept for a write that failed.
    if (!r) return 0;
    // The name goes to the writer as given, without the media_name_resolve step that loading uses.
    if (sprite_save_file(r, s, name.text)) return 1;
    runtime_set_error(ERR_NO_SUCH_FILE);
    return 0;
}

int32_t cmd_textures_swap(int32_t flag) {
    if (!engine_renderer) return 0;
    // Any nonzero flag, negative ones included, becomes 1, so -1 and 5 both read the images back.
    return renderer_swap_textures_file(engine_renderer, flag != 0 ? 1 : 0) ? 1 : 0;
}

void cmd_smoothing_set(int32_t flag) {
    if (engine_renderer) renderer_set_smoothing(engine_renderer, flag != 0 ? 1 : 0);
}

void cmd_alpha_test_set(double threshold) {
    if (engine_renderer) renderer_set_alpha_test(engine_renderer, float(threshold));
}

void cmd_colour_key_set(int32_t colour) {
    // sprite_load_common reads the renderer's key at the moment of loading, so a program must set
    // the key before it loads the sprites that need it.
    if (engine_renderer) colour_key_set(engine_renderer, colour);
}
