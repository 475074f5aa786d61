// Drawing commands over the primitives, the polygon batch and the background slots.
#include "gfx2d/commands_draw.h"

#include <GL/gl.h>

#include "globals/engine_globals.h"
#include "gfx2d/background.h"
#include "gfx2d/media_lookup.h"
#include "gfx2d/picture_save.h"
#include "gfx2d/polygon_batch.h"
#include "gfx2d/primitives.h"
#include "gfx2d/render_state.h"
#include "platform/gl_entry_points.h"
#include "runtime/runtime_error.h"

namespace {


// Passes drawing commands on to the primitives, the polygon batch, the background slots and the
// screen save, using the shared engine_renderer. Commands that work with files clear the error
// word first, so an error found afterwards belongs to that call. Slot 0 and the clear colour work
// as a pair: loading or grabbing a picture fills the slot, while setting a colour or failing to
// load empties it, the failed load also falling back to black.
void background_none_black(OpenGLVeviveve* r) {
    background_clear(r, 0);
    renderer_set_clear_colour(r, 0);
}

}  // namespace

void cmd_clear_colour_set(int32_t colour) {
    OpenGLVeviveve* r = engine_renderer;
    if (!r) return;
    // A picture left in slot 0 would be drawn at the next frame start and cover the new colour.
    background_clear(r, 0);
    renderer_set_clear_colour(r, colour);
}

void cmd_background_grab() {
    if (engine_renderer) background_grab_screen(engine_renderer, 0);
}

void cmd_background_load(const RtString& name) {
    runtime_clear_error();
    OpenGLVeviveve* r = engine_renderer;
    if (!r) return;
    char resolved[ARCHIVE_NAME_MAX];
    // Loading is tried only once the name resolves. Both failures share the path below, which also
    // removes tiles left by a load that broke off midway.
    if (media_name_resolve(name, resolved) && background_load_file(r, 0, resolved)) {
        background_draw(r, 0);
        return;
    }
    runtime_set_error(ERR_NO_SUCH_FILE);
    background_none_black(r);
}

void cmd_line_draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour) {
    if (engine_renderer) renderer_draw_line(engine_renderer, x1, y1, x2, y2, colour);
}

void cmd_pixel_draw(int32_t x, int32_t y, int32_t colour) {
    if (engine_renderer) renderer_draw_pixel(engine_renderer, x, y, colour);
}

void cmd_rect_fill(int32_t x, int32_t y, int32_t w, int32_t h, int32_t colour) {
    if (engine_renderer) renderer_fill_rect(engine_renderer, x, y, w, h, colour);
}

int32_t cmd_pixel_read(int32_t x, int32_t y) {
    return engine_renderer ? renderer_read_pixel(engine_renderer, x, y) : 0;
}

void cmd_polygon_begin(int32_t sprite, int32_t mode) {
    if (engine_renderer) polygon_begin(engine_renderer, sprite, mode);
}

void cmd_polygon_vertex(double x, double y, double u, double v, int32_t colour) {
    if (engine_renderer) {
        polygon_add_vertex(engine_renderer, float(x), float(y), float(u), float(v), colour);
    }
}

void cmd_polygon_next_strip() { polygon_next_strip(); }

void cmd_polygon_end() {
    if (engine_renderer) polygon_draw(engine_renderer);
}

int32_t cmd_screen_save(const RtString& name) {
    // Cleared before the renderer test, so a 0 without a renderer carries no error, unlike a
    // failed write.
    runtime_clear_error();
    if (!engine_renderer) return 0;
    if (screen_save_file(engine_renderer, name.text)) return 1;
    runtime_set_error(ERR_NO_SUCH_FILE);
    return 0;
}

void cmd_2d_no_effect() {}

void background_draw_blended(OpenGLVeviveve* renderer, int32_t k) { background_draw_tiles(renderer, k); }
