// Screen orientation and the 2D viewport with its orthographic projection.
#include "gfx2d/viewport.h"

#include <GL/gl.h>

#include "gfx2d/sprite_batch.h"

// Converts points, vectors and rectangles between window pixels and upright drawing coordinates,
// and sets the GL viewport and projection to match. The conversions read the window size and
// orientation from the renderer; an orientation outside 1 to 3 means no turn. Setting a viewport
// stores its record, loads the GL viewport and a turn matrix, then multiplies the orthographic
// projection onto that turn, so the order of these steps matters. While a render target is
// current, the turn is left out and the target's own size counts.
void renderer_orient_point(const OpenGLVeviveve* renderer, int32_t x, int32_t y, int32_t* out_x,
                           int32_t* out_y) {
    int32_t w = renderer->width, h = renderer->height, ox = x, oy = y;
    switch (renderer->orientation) {
        case 1: ox = y; oy = w - 1 - x; break;
        case 2: ox = w - 1 - x; oy = h - 1 - y; break;
        case 3: ox = h - 1 - y; oy = x; break;
        default: break;
    }
    *out_x = ox;
    *out_y = oy;
}

// The exact inverse of renderer_orient_point, so the two switches must change together. With a 320
// x 480 window in orientation 1, window point (10, 20) is drawing point (20, 309); here 320 - 1 -
// 309 gives back 10, and x gives 20.
void renderer_unorient_point(const OpenGLVeviveve* renderer, int32_t x, int32_t y,
                             int32_t* out_x, int32_t* out_y) {
    int32_t w = renderer->width, h = renderer->height, ox = x, oy = y;
    switch (renderer->orientation) {
        case 1: ox = w - 1 - y; oy = x; break;
        case 2: ox = w - 1 - x; oy = h - 1 - y; break;
        case 3: ox = y; oy = h - 1 - x; break;
        default: break;
    }
    *out_x = ox;
    *out_y = oy;
}

// Turns directions from drawing to window, as renderer_unorient_point does for points, not as
// renderer_orient_point does. The size terms drop out because a vector has no position: in
// orientation 1 a step (1, 0) becomes (0, 1), down the window.
void renderer_orient_vector(const OpenGLVeviveve* renderer, int32_t dx, int32_t dy,
                            int32_t* out_dx, int32_t* out_dy) {
    int32_t ox = dx, oy = dy;
    switch (renderer->orientation) {
        case 1: ox = -dy; oy = dx; break;
        case 2: ox = -dx; oy = -dy; break;
        case 3: ox = dy; oy = -dx; break;
        default: break;
    }
    *out_dx = ox;
    *out_dy = oy;
}

// The corner follows the formulas of renderer_unorient_point. A negative extent means that the
// rectangle runs left or up from that corner pixel, which is itself part of it.
void renderer_orient_rect(const OpenGLVeviveve* renderer, int32_t x, int32_t y, int32_t w,
                          int32_t h, int32_t* out_x, int32_t* out_y, int32_t* out_w,
                          int32_t* out_h) {
    int32_t W = renderer->width, H = renderer->height;
    int32_t rx = x, ry = y, rw = w, rh = h;
    switch (renderer->orientation) {
        case 1: rx = W - 1 - y; ry = x; rw = -h; rh = w; break;
        case 2: rx = W - 1 - x; ry = H - 1 - y; rw = -w; rh = -h; break;
        case 3: rx = y; ry = H - 1 - x; rw = h; rh = -w; break;
        default: break;
    }
    *out_x = rx;
    *out_y = ry;
    *out_w = rw;
    *out_h = rh;
}

void renderer_mult_ortho(float left, float right, float bottom, float top, float near_plane,
                         float far_plane) {
    // Must come before the matrix changes, so that sprites batched so far are not drawn with the
    // new projection.
    sprite_batch_flush();
    GLfloat m[16] = {0};
    m[0] = 2.0f / (right - left);
    m[5] = 2.0f / (top - bottom);
    m[10] = -2.0f / (far_plane - near_plane);
    m[12] = -(right + left) / (right - left);
    m[13] = -(top + bottom) / (top - bottom);
    m[14] = -(far_plane + near_plane) / (far_plane - near_plane);
    m[15] = 1.0f;
    // Multiplies on the right of the current matrix: vertices pass through this projection first
    // and through a turn loaded earlier afterwards.
    glMultMatrixf(m);
}

void renderer_load_oriented_viewport(OpenGLVeviveve* renderer, int32_t x, int32_t y, int32_t w,
                                     int32_t h) {
    const int32_t target = renderer->current_target;
    if (target >= 0 && target < SCREEN_TARGET_COUNT) {
        // Targets are read back bottom row first: flip y, no turn.
        const int32_t sprite = renderer->targets[target].sprite;
        const int32_t image_height =
            sprite_number_valid(sprite) ? renderer->sprites[sprite].image_height : h;
        // GL counts viewport rows from the bottom. In an image 256 high, a rectangle of height 200
        // at y = 0 starts at row 56 and ends at the image's top edge.
        glViewport(x, image_height - h - y, w, h);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        return;
    }
    // The turn, column-major: element (row r, column c) is m[c * 4 + r].
    GLfloat turn[16] = {0};
    turn[10] = 1.0f;
    turn[15] = 1.0f;
    switch (renderer->orientation) {
        case 1: turn[4] = 1.0f; turn[1] = -1.0f; break;
        case 2: turn[0] = -1.0f; turn[5] = -1.0f; break;
        case 3: turn[4] = -1.0f; turn[1] = 1.0f; break;
        default: turn[0] = 1.0f; turn[5] = 1.0f; break;
    }
    int32_t rx, ry, ew, eh;
    renderer_orient_rect(renderer, x, y, w, h, &rx, &ry, &ew, &eh);
    // glViewport takes no negative size, so the corner moves to the other end. In a window 320
    // wide, orientation 1, y = 10 and h = 100 give rx = 309 and ew = -100; the columns covered are
    // 210 to 309, hence the + 1.
    if (ew < 0) {
        rx = rx + ew + 1;
        ew = -ew;
    }
    if (eh < 0) {
        ry = ry + eh + 1;
        eh = -eh;
    }
    glViewport(rx, renderer->height - eh - ry, ew, eh);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(turn);
}

void renderer_set_viewport(OpenGLVeviveve* renderer, int32_t x, int32_t y, int32_t w, int32_t h) {
    sprite_batch_flush();
    bool turned = renderer->orientation == 1 || renderer->orientation == 3;
    bool on_target = renderer->current_target >= 0 && renderer->current_target < SCREEN_TARGET_COUNT;
    if (w <= 0 || h <= 0) {
        x = 0;
        y = 0;
        if (on_target) {
            w = renderer->targets[renderer->current_target].width;
            h = renderer->targets[renderer->current_target].height;
        } else {
            // A quarter turn swaps the sides: a 320 x 480 window is drawn on as 480 x 320.
            w = turned ? renderer->height : renderer->width;
            h = turned ? renderer->width : renderer->height;
        }
    }
    // Stored before the GL check, so a viewport chosen while GL is not ready can still be read
    // back later.
    renderer->viewport = ViewportRecord{x, y, w, h};
    if (!renderer_gl_ready(renderer)) return;
    renderer_load_oriented_viewport(renderer, x, y, w, h);
    if (on_target) {
        // Passing h as bottom and 0 as top puts y = 0 at the upper edge, with y growing downwards.
        glOrtho(0, w, h, 0, -1, 1);
    } else {
        // The loaded turn shows the upright w x h drawing area on the window.
        renderer_mult_ortho(0.0f, float(w), float(h), 0.0f, -1.0f, 1.0f);
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

const ViewportRecord* renderer_get_viewport(const OpenGLVeviveve* renderer) {
    static ViewportRecord record;
    record = renderer->viewport;
    return &record;
}

// The size is stored first because the zero extents make renderer_set_viewport derive the whole
// area from it. If a target is current, that target's size is used instead.
void renderer_set_screen_size(OpenGLVeviveve* renderer, int32_t width, int32_t height) {
    renderer->width = width;
    renderer->height = height;
    renderer_set_viewport(renderer, 0, 0, 0, 0);
}
