// Line input over the frame loop and the typed-character queue.
#include "frame/line_input.h"

#include "frame/frame_loop.h"
#include "globals/engine_globals.h"
#include "gfx2d/gfx2d.h"
#include "input_audio/input_audio.h"
#include "runtime/string_compare.h"

// Edits a line in a frame loop nested inside the caller's, so the caller gets control back only
// after Enter or when the renderer is gone. Each round resets the 2D state, takes at most one
// character from the queue, redraws the saved background with the text over it, and ends the
// frame. The number readers run the same loop on an empty string and convert what was typed.
void text_input_line(RtString* text, int32_t x, int32_t y, int32_t kerning) {
    OpenGLVeviveve* r = engine_renderer;
    if (!r || !text) return;
    // The unsigned compare also catches a negative font number, which falls back to slot 0.
    const int32_t font = uint32_t(current_font) < uint32_t(FONT_SLOT_COUNT) ? current_font : 0;
    background_grab_screen(r, LINE_INPUT_BACKGROUND_SLOT);
    background_draw(r, LINE_INPUT_BACKGROUND_SLOT);
    font_print_text(r, font, text->text, float(x), float(y), 0.0f, kerning, 1);
    frame_finish();

    RtString shown;
    bool cursor_visible = false;
    int32_t idle_frames = 0;
    for (;;) {
        frame_reset_2d();
        input_poll_keyboard(input_instance);
        const int32_t c = char_queue_pop(input_instance);
        if (c == 13 || c == 10) break;
        if (c == 8) {
            if (text->length > 0) string_truncate(text, text->length - 1);
        } else if (c != 0) {
            string_append_char(text, uint8_t(c));
        } else if (++idle_frames > LINE_INPUT_BLINK_FRAMES) {
            // Typing does not restart the count, it only fails to advance it.
            cursor_visible = !cursor_visible;
            idle_frames = 0;
        }
        // The program's end or a new window may have come and gone inside the frame end.
        r = engine_renderer;
        if (!r) return;
        background_draw(r, LINE_INPUT_BACKGROUND_SLOT);
        // The cursor goes on a copy, so it never becomes part of the caller's text.
        string_assign(&shown, *text);
        if (cursor_visible) string_append_char(&shown, '_');
        cmd_text_print(shown, x, y, kerning);
        frame_finish();
    }
    if (engine_renderer) background_clear(engine_renderer, LINE_INPUT_BACKGROUND_SLOT);
}

void text_input_int(int32_t* value, int32_t x, int32_t y, int32_t kerning) {
    RtString line;
    text_input_line(&line, x, y, kerning);
    if (value) *value = string_to_int(line);
}

void text_input_float(double* value, int32_t x, int32_t y, int32_t kerning) {
    RtString line;
    text_input_line(&line, x, y, kerning);
    if (value) *value = string_to_double(line);
}
