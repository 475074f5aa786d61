// The one 3D engine object, as start-up, the frame end and shutdown use it: made linked with the
// renderer, destroyed through its deleting destructor, and the three per-frame switches (shadow
// pass, shader, mip-mapped texture binding).
#pragma once

#include <cstdint>

class OpenGLVeviveve;

struct Veviveve3D {
    explicit Veviveve3D(OpenGLVeviveve* renderer);
    virtual ~Veviveve3D();
    Veviveve3D(const Veviveve3D&) = delete;
    Veviveve3D& operator=(const Veviveve3D&) = delete;

    OpenGLVeviveve* renderer;
    float projection[16];  // column-major
    float view[16];        // column-major
    int32_t shadow_pass = 0;
    int32_t current_shader = -1;
};

// Constructs the engine in place in object's storage and links it with the renderer both ways.
Veviveve3D* engine3d_construct(void* object, OpenGLVeviveve* renderer);

// Switches the stencil shadow pass on (1) or off (0); the current value returns 0 at once.
int32_t engine3d_set_shadow_pass(Veviveve3D* engine, int32_t flag);

// Makes shader slot n current; -1 selects no program.
void engine3d_use_shader(Veviveve3D* engine, int32_t n);

// Whether 3D texture binding uses each sprite's mip-mapped texture.
extern int32_t engine3d_use_mipmaps;
void cmd_3d_set_mipmap(int32_t flag);
