// The sprite batch. Quads go out as one GL_QUADS array; a fan becomes the two triangles the fan
// itself is made of, (0, 1, 2) and (0, 2, 3), so the batch covers exactly the pixels and texture
// coordinates that the single draws would.
#include "gfx2d/sprite_batch.h"

#include <GL/gl.h>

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
    int32_t blits = 0;
    int32_t vertex_count = 0;
    QuadVertex vertices[BATCH_BLITS * VERTICES_PER_FAN];
};

SpriteBatch batch;

bool batch_matches(const OpenGLVeviveve* renderer, int32_t sprite, SpriteBatchForm form) {
    return batch.renderer == renderer && batch.sprite == sprite &&
           batch.texture == renderer->sprites[sprite].texture &&
           batch.smoothing == renderer->smoothing && batch.form == form;
}

void batch_start(OpenGLVeviveve* renderer, int32_t sprite, SpriteBatchForm form) {
    batch.renderer = renderer;
    batch.context = platform_gl_current_context();
    batch.sprite = sprite;
    batch.texture = renderer->sprites[sprite].texture;
    batch.smoothing = renderer->smoothing;
    batch.form = form;
    renderer_bind_sprite_texture(renderer, sprite, -1, 0, nullptr);
    renderer_apply_texture_filter(renderer);
    if (form == SpriteBatchForm::fans) {
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
}

}  // namespace

void sprite_batch_add(OpenGLVeviveve* renderer, int32_t sprite, SpriteBatchForm form,
                      const QuadVertex (&corners)[4]) {
    if (batch.blits > 0 && (batch.blits == BATCH_BLITS || !batch_matches(renderer, sprite, form))) {
        sprite_batch_flush();
    }
    if (batch.blits == 0) batch_start(renderer, sprite, form);
    QuadVertex* v = batch.vertices + batch.vertex_count;
    if (form == SpriteBatchForm::quads) {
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

void sprite_batch_flush() {
    if (batch.blits == 0) return;
    const int32_t count = batch.vertex_count;
    batch.blits = 0;
    batch.vertex_count = 0;
    // Texture names and the bound state belong to the context the batch was made in.
    if (platform_gl_current_context() != batch.context) return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, sizeof(QuadVertex), &batch.vertices[0].x);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, sizeof(QuadVertex), &batch.vertices[0].u);
    const bool quads = batch.form == SpriteBatchForm::quads;
    glDrawArrays(quads ? GL_QUADS : GL_TRIANGLES, 0, count);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    // A quad sent vertex by vertex leaves its last texture coordinate current; so does the batch.
    if (quads) glTexCoord2f(batch.vertices[count - 1].u, batch.vertices[count - 1].v);
}

int32_t sprite_batch_pending() { return batch.blits; }
