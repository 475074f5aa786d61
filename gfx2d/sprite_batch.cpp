// The sprite batch. Quads go out as one GL_QUADS array; a fan (textured or a fill) becomes the two
// triangles the fan itself is made of, (0, 1, 2) and (0, 2, 3), so the batch covers exactly the
// pixels and texture coordinates that the single draws would. Fills carry their colour in a
// colour array, the very values the current colour would have held, so runs of any colours share
// a draw.
#include "gfx2d/sprite_batch.h"

#include <GL/gl.h>

#include "gfx2d/gl_state_cache.h"
#include "platform/gl_context.h"

namespace {

constexpr int32_t BATCH_BLITS = 4096;
constexpr int32_t VERTICES_PER_FAN = 6;

struct SpriteBatch {
    const OpenGLVeviveve* renderer = nullptr;
    GlContextHandle context = nullptr;
    int32_t sprite = -1;
    uint32_t texture = 0;
    uint8_t smoothing = 0;
    SpriteBatchForm form = SpriteBatchForm::quads;
    float end_alpha = 1.0f;    // fills: the global alpha the colour returns to
    uint8_t polygon_mark = 0;  // polygon_begin's binding of `sprite`, untouched since
    const OpenGLVeviveve* clear_mark = nullptr;  // its frame-start clear, untouched since
    GlContextHandle clear_context = nullptr;
    int32_t blits = 0;
    int32_t vertex_count = 0;
    QuadVertex vertices[BATCH_BLITS * VERTICES_PER_FAN];
    float colours[BATCH_BLITS * VERTICES_PER_FAN][4];  // fills only
};

SpriteBatch batch;

bool batch_matches(const OpenGLVeviveve* renderer, int32_t sprite, SpriteBatchForm form) {
    return batch.renderer == renderer && batch.sprite == sprite &&
           batch.texture == renderer->sprites[sprite].texture &&
           batch.smoothing == renderer->smoothing && batch.form == form;
}

bool fill_matches(const OpenGLVeviveve* renderer) {
    return batch.renderer == renderer && batch.form == SpriteBatchForm::fills &&
           batch.end_alpha == renderer->global_alpha;
}

void clamp_bound_texture() {
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void batch_name(const OpenGLVeviveve* renderer, int32_t sprite, SpriteBatchForm form) {
    batch.renderer = renderer;
    batch.context = platform_gl_current_context();
    batch.sprite = sprite;
    batch.texture = sprite >= 0 ? renderer->sprites[sprite].texture : 0;
    batch.smoothing = renderer->smoothing;
    batch.form = form;
}

void batch_start(OpenGLVeviveve* renderer, int32_t sprite, SpriteBatchForm form) {
    // A polygon's first fan finds the binding its polygon_begin made still in place.
    const bool bound = form == SpriteBatchForm::polygons &&
                       sprite_batch_polygon_binding_kept(renderer, sprite);
    batch_name(renderer, sprite, form);
    if (!bound) renderer_bind_sprite_texture(renderer, sprite, -1, 0, nullptr);
    renderer_apply_texture_filter(renderer);
    if (form == SpriteBatchForm::fans) clamp_bound_texture();
}

void batch_start_fill(OpenGLVeviveve* renderer) {
    batch_name(renderer, -1, SpriteBatchForm::fills);
    batch.end_alpha = renderer->global_alpha;
    renderer_bind_sprite_texture(renderer, -1, -1, 0, nullptr);
    clamp_bound_texture();
}

void batch_append(const QuadVertex (&corners)[4]) {
    QuadVertex* v = batch.vertices + batch.vertex_count;
    if (batch.form == SpriteBatchForm::quads) {
        for (int i = 0; i < 4; ++i) v[i] = corners[i];
        batch.vertex_count += 4;
    } else {
        v[0] = corners[0];
        v[1] = corners[1];
        v[2] = corners[2];
        v[3] = corners[0];
        v[4] = corners[2];
        v[5] = corners[3];
        batch.vertex_count += VERTICES_PER_FAN;
    }
    ++batch.blits;
}

}  // namespace

void sprite_batch_add(OpenGLVeviveve* renderer, int32_t sprite, SpriteBatchForm form,
                      const QuadVertex (&corners)[4]) {
    if (batch.blits > 0 && (batch.blits == BATCH_BLITS || !batch_matches(renderer, sprite, form))) {
        sprite_batch_flush();
    }
    if (batch.blits == 0) batch_start(renderer, sprite, form);
    batch_append(corners);
}

void sprite_batch_add_fill(OpenGLVeviveve* renderer, const float (&colour)[4],
                           const QuadVertex (&corners)[4]) {
    if (batch.blits > 0 && (batch.blits == BATCH_BLITS || !fill_matches(renderer))) {
        sprite_batch_flush();
    }
    if (batch.blits == 0) batch_start_fill(renderer);
    for (int i = 0; i < VERTICES_PER_FAN; ++i) {
        for (int k = 0; k < 4; ++k) batch.colours[batch.vertex_count + i][k] = colour[k];
    }
    batch_append(corners);
}

// Called right after a binding, which drew whatever was pending.
void sprite_batch_mark_polygon_binding(OpenGLVeviveve* renderer, int32_t sprite) {
    batch_name(renderer, sprite, SpriteBatchForm::polygons);
    batch.polygon_mark = 1;
}

bool sprite_batch_polygon_binding_kept(const OpenGLVeviveve* renderer, int32_t sprite) {
    return (batch.polygon_mark || batch.blits > 0) && batch.form == SpriteBatchForm::polygons &&
           batch.renderer == renderer && batch.sprite == sprite &&
           batch.texture == renderer->sprites[sprite].texture &&
           batch.context == platform_gl_current_context();
}

void sprite_batch_mark_frame_clear(const OpenGLVeviveve* renderer) {
    batch.clear_mark = renderer;
    batch.clear_context = platform_gl_current_context();
}

bool sprite_batch_frame_clear_kept(const OpenGLVeviveve* renderer) {
    return renderer && batch.clear_mark == renderer && batch.blits == 0 &&
           batch.clear_context == platform_gl_current_context();
}

// Every reader or changer of GL state comes through here, so it also ends the marks.
void sprite_batch_flush() {
    batch.polygon_mark = 0;
    batch.clear_mark = nullptr;
    if (batch.blits == 0) return;
    const int32_t count = batch.vertex_count;
    batch.blits = 0;
    batch.vertex_count = 0;
    // Texture names and the bound state belong to the context the batch was made in.
    if (platform_gl_current_context() != batch.context) return;
    const bool textured = batch.form != SpriteBatchForm::fills;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, sizeof(QuadVertex), &batch.vertices[0].x);
    if (textured) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, sizeof(QuadVertex), &batch.vertices[0].u);
    } else {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, 0, batch.colours);
    }
    const bool quads = batch.form == SpriteBatchForm::quads;
    glDrawArrays(quads ? GL_QUADS : GL_TRIANGLES, 0, count);
    glDisableClientState(GL_VERTEX_ARRAY);
    if (textured) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    // A quad sent vertex by vertex leaves its last texture coordinate current; so does the batch.
    if (quads) glTexCoord2f(batch.vertices[count - 1].u, batch.vertices[count - 1].v);
    if (!textured) {
        glDisableClientState(GL_COLOR_ARRAY);
        // White at the global alpha, as each fill left it.
        gl_colour_set_after_colour_array(1.0f, 1.0f, 1.0f, batch.end_alpha);
    }
}

int32_t sprite_batch_pending() { return batch.blits; }
