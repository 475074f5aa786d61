// The 3D engine object's life and the switches the 2D frame resets every frame.
#include "gfx3d/engine3d.h"

#include <new>

#include "gfx2d/renderer.h"

int32_t engine3d_use_mipmaps = 0;

namespace {

void identity(float m[16]) {
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

}  // namespace

Veviveve3D::Veviveve3D(OpenGLVeviveve* renderer_) : renderer(renderer_) {
    identity(projection);
    identity(view);
    if (renderer) renderer->engine3d = this;
}

// Shutdown frees the renderer before the 3D engine, so the destructor must not reach it.
Veviveve3D::~Veviveve3D() = default;

Veviveve3D* engine3d_construct(void* object, OpenGLVeviveve* renderer) {
    return new (object) Veviveve3D(renderer);
}

int32_t engine3d_set_shadow_pass(Veviveve3D* engine, int32_t flag) {
    if (!engine) return 0;
    int32_t on = flag != 0 ? 1 : 0;
    if (on == engine->shadow_pass) return 0;
    // Nothing draws shadow volumes yet, so a pass has no GL state of its own to finish.
    engine->shadow_pass = on;
    return 1;
}

void engine3d_use_shader(Veviveve3D* engine, int32_t n) {
    if (!engine) return;
    engine->current_shader = n < 0 ? -1 : n;
}

void cmd_3d_set_mipmap(int32_t flag) { engine3d_use_mipmaps = flag; }
