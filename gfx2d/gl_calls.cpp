// Plain GL calls for callers that include no GL header. Each draws the pending sprites first.
#include "gfx2d/gl_calls.h"

#include <GL/gl.h>

#include "gfx2d/sprite_batch.h"

// Thin wrappers that pass their arguments to GL and keep no state of their own. A clear colour set
// here shows at the next gl_clear_buffers that includes colour. The two integer queries start from
// zeroed locals, so a query that GL rejects gives zeros.
void gl_clear_buffers(bool colour, bool depth) {
    sprite_batch_flush();
    GLbitfield mask = (colour ? GL_COLOR_BUFFER_BIT : 0) | (depth ? GL_DEPTH_BUFFER_BIT : 0);
    if (mask) glClear(mask);
}

void gl_clear_colour_set(float red, float green, float blue, float alpha) {
    sprite_batch_flush();
    glClearColor(red, green, blue, alpha);
}

int32_t gl_max_texture_size() {
    sprite_batch_flush();
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

void gl_read_pixels_rgba(int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out) {
    sprite_batch_flush();
    if (!out || width <= 0 || height <= 0) return;
    // The caller's buffer must hold width * height * 4 bytes: 3 x 2 pixels fill 24. The alignment
    // stays 1 afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out);
}

void gl_finish() {
    sprite_batch_flush();
    glFinish();
}

uint32_t gl_error() {
    sprite_batch_flush();
    return glGetError();
}

void gl_viewport_get(int32_t out[4]) {
    sprite_batch_flush();
    GLint v[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, v);
    for (int i = 0; i < 4; ++i) out[i] = v[i];
}
