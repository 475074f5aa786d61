// Taking the renderer's window down: its textures, then the window.
#include "gfx2d/renderer_window.h"

#include "gfx2d/sprite_batch.h"
#include "platform/window.h"

void renderer_window_free_textures(OpenGLVeviveve* renderer) {
    sprite_batch_flush();
    // Textures can only be deleted with their context current.
    if (renderer->gl_context && platform_window_exists(renderer->window) &&
        platform_gl_current_context() != renderer->gl_context) {
        platform_gl_make_current(renderer->window, renderer->gl_context);
    }
    sprites_free_all(renderer);
}

void renderer_window_destroy(OpenGLVeviveve* renderer) {
    if (renderer->gl_context && platform_gl_current_context() == renderer->gl_context) {
        platform_gl_make_current(0, nullptr);
    }
    platform_window_destroy(renderer->window);
    renderer->window = 0;
    renderer->width = 0;
    renderer->height = 0;
}
