// Text and font commands: the font number checks and the media lookup around the font slots.
#include "gfx2d/commands_text.h"

#include "globals/engine_globals.h"
#include "gfx2d/font.h"
#include "gfx2d/media_lookup.h"
#include "gfx2d/renderer.h"
#include "gfx2d/text_print.h"
#include "runtime/number_convert.h"
#include "runtime/runtime_error.h"

namespace {

// One unsigned comparison covers both ends: -1 becomes 0xFFFFFFFF and fails just as 32 does.
bool font_number_valid(int32_t n) { return uint32_t(n) < uint32_t(FONT_SLOT_COUNT); }

// current_font is only ever set to a valid slot, but it is a global anyone may write.
int32_t current_font_slot() { return font_number_valid(current_font) ? current_font : 0; }

// Shared by both cell size commands, so they scale alike. The product is taken in float and then
// widened: the built-in font's 8-pixel cell at factor 4.0 gives 32. Both pointers must be
// non-null; without a renderer the results are 0.
void font_cell_products(double* width, double* height) {
    int32_t w = 0, h = 0;
    double factor = 0.0;
    if (OpenGLVeviveve* r = engine_renderer) {
        const int32_t n = current_font_slot();
        font_cell_size(r, n, &w, &h);
        factor = r->font_size_factors[n];
    }
    *width = double(float(w) * float(factor));
    *height = double(float(h) * float(factor));
}

}  // namespace

void cmd_text_print(const RtString& text, double x, double y, int32_t kerning) {
    if (!engine_renderer) return;
    font_print_text(engine_renderer, current_font_slot(), text.text, float(x), float(y), 0.0f,
                    kerning, 1);
}

int32_t cmd_text_width(const RtString& text, int32_t kerning) {
    if (!engine_renderer) return 0;
    return font_text_width(engine_renderer, current_font_slot(), text.text, kerning);
}

void cmd_font_select(int32_t font, double factor) {
    if (!font_number_valid(font)) {
        runtime_set_error(ERR_OUT_OF_MEMORY);
        return;
    }
    current_font = font;
    // The factor belongs to the slot, not to the selection, so selecting a font again replaces its
    // earlier factor. Without a renderer only current_font changes.
    if (engine_renderer) engine_renderer->font_size_factors[font] = float(factor);
}

int32_t cmd_font_current() { return current_font; }

void cmd_font_load(const RtString& name, int32_t font) {
    runtime_clear_error();
    if (!font_number_valid(font)) {
        runtime_set_error(ERR_OUT_OF_MEMORY);
        return;
    }
    OpenGLVeviveve* r = engine_renderer;
    if (!r) return;
    // Returns before current_font is assigned below, so freeing a slot does not select it.
    if (name.length <= 0) {
        font_load_image(r, font, "");
        return;
    }
    // Selected before the file is tried, so the font is current even when the load fails and the
    // built-in one takes its place.
    current_font = font;
    r->font_size_factors[font] = 1.0f;
    char resolved[ARCHIVE_NAME_MAX];
    if (media_name_resolve(name, resolved) && font_load_image(r, font, resolved)) return;
    runtime_set_error(ERR_NO_SUCH_FILE);
    // Must come after the failed load: font_load_image sets the factor to 1.0 and deletes the
    // slot's sprite, while this call sets 4.0 and fills the slot again.
    font_install_builtin(r, font);
}

void cmd_font_cell_size_float(double* width, double* height) {
    double w = 0.0, h = 0.0;
    font_cell_products(&w, &h);
    if (width) *width = w;
    if (height) *height = h;
}

void cmd_font_cell_size(int32_t* width, int32_t* height) {
    double w = 0.0, h = 0.0;
    font_cell_products(&w, &h);
    // Truncated after scaling, so a cell of 8 at factor 1.2 gives 9.6 and then 9.
    if (width) *width = double_to_int32(w);
    if (height) *height = double_to_int32(h);
}

int32_t cmd_font_free_slot() { return engine_renderer ? font_free_slot(engine_renderer) : 0; }
