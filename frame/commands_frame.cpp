// Viewport, orientation, frame rate and the cross-fade between two background pictures.
#include "frame/commands_frame.h"

#include "frame/frame_loop.h"
#include "globals/engine_globals.h"
#include "gfx2d/gfx2d.h"
#include "gfx3d/gfx3d.h"
#include "runtime/number_convert.h"
#include "runtime/runtime_error.h"
#include "system/timer.h"

namespace {

// Background slots the fade borrows: the old picture and the new one.
constexpr int32_t FADE_OLD_SLOT = 2;
constexpr int32_t FADE_NEW_SLOT = 1;

}  // namespace

void cmd_viewport_set(int32_t x, int32_t y, int32_t w, int32_t h) {
    // Flushed before anything changes, so that sprites batched by earlier commands are not drawn
    // through the new viewport.
    sprite_batch_flush();
    OpenGLVeviveve* r = engine_renderer;
    if (!r) return;
    engine3d_set_shadow_pass(engine_3d, 0);
    renderer_set_viewport(r, x, y, w, h);
}

void cmd_orientation_set(int32_t orientation) {
    sprite_batch_flush();
    OpenGLVeviveve* r = engine_renderer;
    if (!r) return;
    // The new orientation has to be stored before the zero-size viewport below is worked out from
    // it; -1 becomes 0 and 7 becomes 3.
    r->orientation = orientation < 0 ? 0 : (orientation > 3 ? 3 : orientation);
    engine3d_set_shadow_pass(engine_3d, 0);
    renderer_set_viewport(r, 0, 0, 0, 0);
}

void cmd_frame_rate_set(double frames_per_second, int32_t vertical_sync) {
    if (!engine_renderer) return;
    renderer_set_frame_rate(engine_renderer, double_to_int32(frames_per_second),
                            vertical_sync != 0 ? 1 : 0);
}

void cmd_cross_fade(const RtString& name, int32_t milliseconds) {
    runtime_clear_error();
    OpenGLVeviveve* r = engine_renderer;
    if (!r) return;
    char resolved[ARCHIVE_NAME_MAX];
    if (!media_name_resolve(name, resolved)) {
        runtime_set_error(ERR_NO_SUCH_FILE);
        background_clear(r, 0);
        renderer_set_clear_colour(r, 0);
        return;
    }
    // The screen is grabbed before the first frame_show can replace it. Slot 0 and the clear
    // colour are then emptied, because the additive blend needs each frame to start black.
    background_grab_screen(r, FADE_OLD_SLOT);
    background_load_file(r, FADE_NEW_SLOT, resolved);
    background_clear(r, 0);
    renderer_set_clear_colour(r, 0);

    const float duration = float(milliseconds);
    const float end = float(engine_timer_ms()) + duration;
    float h = 0.9f;
    do {
        // Additive blending onto a black frame gives h x old + (1 - h) x new.
        renderer_set_blend_mode(r, h);
        background_draw_blended(r, FADE_OLD_SLOT);
        renderer_set_blend_mode(r, 1.0f - h);
        background_draw_blended(r, FADE_NEW_SLOT);
        frame_show();
        // The weight follows the clock, not a frame count: 250 ms into a 1000 ms fade, h is 0.75.
        // A duration of 0 gives NaN or an infinity and a negative one gives 1 or more; both fail
        // the loop test, so one blended frame is shown.
        h = (end - float(engine_timer_ms())) / duration;
    } while (h > 0.0f && h < 1.0f);

    renderer_set_blend_mode(r, 0.0);
    background_draw(r, FADE_NEW_SLOT);
    // Slot 0 takes the finished picture while it is still in the drawing buffer, before the
    // borrowed slots are emptied and the frame is shown.
    background_grab_screen(r, 0);
    background_clear(r, FADE_NEW_SLOT);
    background_clear(r, FADE_OLD_SLOT);
    frame_show();
}
