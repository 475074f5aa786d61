// The movie picture on a power-of-two texture (every GL 1.1 driver takes those), drawn in
// immediate mode between pushed and popped state.
#include "input_audio/movie_view.h"

#include <GL/gl.h>

#include <cstddef>
#include <vector>

#include "platform/gl_entry_points.h"

#ifndef GL_CLAMP_TO_EDGE
// Keeps one texture per MovieView and draws the movie picture from it as a single quad.
// movie_view_init has to come first, because a texture name of 0 tells upload to create one.
// movie_view_draw saves the GL state, lets upload copy a new picture with its padded edge, draws
// in window pixels and restores the state. movie_view_release deletes the texture and returns the
// view to its initial state. The constant is supplied here because GL 1.1 headers do not define
// it.
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace {

// The smallest power of two not below n, and at least 16: 10 gives 16, 512 stays 512, 640 gives
// 1024. The bound at 1 << 30 keeps the shift from overflowing.
int32_t power_of_two_over(int32_t n) {
    int32_t p = 16;
    while (p < n && p < (1 << 30)) p <<= 1;
    return p;
}

// The picture with its last column and row repeated once where the texture has room, so that
// linear filtering at the right and bottom edges never blends in the unused texels.
std::vector<uint8_t> padded(const uint8_t* rgba, int32_t w, int32_t h, int32_t pw, int32_t ph) {
    std::vector<uint8_t> out(size_t(pw) * size_t(ph) * 4);
    for (int32_t y = 0; y < ph; ++y) {
        // At y = h the index stays at h - 1, which repeats the last row; the column index below
        // does the same at x = w. Both sizes must be above 0.
        const uint8_t* src_row = rgba + size_t(y < h ? y : h - 1) * size_t(w) * 4;
        uint8_t* dst_row = out.data() + size_t(y) * size_t(pw) * 4;
        for (int32_t x = 0; x < pw; ++x) {
            const uint8_t* p = src_row + size_t(x < w ? x : w - 1) * 4;
            for (int k = 0; k < 4; ++k) dst_row[size_t(x) * 4 + k] = p[k];
        }
    }
    return out;
}

// A 640 x 480 picture gets a 1024 x 512 texture, of which 641 x 481 texels are sent.
void upload(MovieView* view, const uint8_t* rgba, int32_t w, int32_t h) {
    GLint max_side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
    int32_t tw = power_of_two_over(w), th = power_of_two_over(h);
    // Leaving here keeps the view unchanged, so a picture uploaded earlier is still the one drawn.
    if (tw > max_side || th > max_side) return;  // too large for this driver: not shown
    if (view->texture == 0) {
        GLuint name = 0;
        glGenTextures(1, &name);
        view->texture = name;
    }
    glBindTexture(GL_TEXTURE_2D, view->texture);
    // Storage is allocated only when the size changes; later pictures overwrite it in place. It
    // starts with undefined texels, hence the padded edge.
    if (tw != view->texture_width || th != view->texture_height) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        view->texture_width = tw;
        view->texture_height = th;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A side that fills the texture has no room for the extra texel; there clamping to the edge
    // does the same job.
    int32_t pw = w < tw ? w + 1 : w, ph = h < th ? h + 1 : h;
    std::vector<uint8_t> pixels = padded(rgba, w, h, pw, ph);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pw, ph, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    view->picture_width = w;
    view->picture_height = h;
}

}  // namespace

void movie_view_init(MovieView* view) { *view = MovieView{0, 0, 0, 0, 0}; }

void movie_view_draw(MovieView* view, const uint8_t* rgba, int32_t width, int32_t height,
                     const MovieRect& dest, int32_t client_width, int32_t client_height) {
    // Returns before anything is pushed, so the GL stacks stay balanced.
    if (client_width <= 0 || client_height <= 0) return;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // The padded rows are packed tightly. With an inherited alignment of 8, a row of 641 texels
    // (2564 bytes) would be read as 2568 and the picture would skew.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Turns texturing off on unit 1 and leaves unit 0 active, so the upload, the binding and the
    // texture matrix below all apply to unit 0.
    if (gl_entry.glActiveTextureARB) {
        gl_entry.glActiveTextureARB(GL_TEXTURE1_ARB);
        glDisable(GL_TEXTURE_2D);
        gl_entry.glActiveTextureARB(GL_TEXTURE0_ARB);
    }
    if (rgba && width > 0 && height > 0) upload(view, rgba, width, height);

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Puts the origin at the top left with y down and one unit per pixel, so dest can be used as
    // vertex coordinates directly.
    glOrtho(0.0, client_width, client_height, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();

    glViewport(0, 0, client_width, client_height);
    // Scissoring would also limit the clear, and generated texture coordinates would replace those
    // given with each vertex.
    for (GLenum cap : {GL_BLEND, GL_DEPTH_TEST, GL_ALPHA_TEST, GL_LIGHTING, GL_CULL_FACE,
                       GL_STENCIL_TEST, GL_FOG, GL_SCISSOR_TEST, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T}) {
        glDisable(cap);
    }
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (view->texture != 0 && view->picture_width > 0) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, view->texture);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        // Only the picture's part of the texture is shown: 640 of 1024 gives u = 0.625, and 480 of
        // 512 gives v = 0.9375.
        const float u = float(view->picture_width) / float(view->texture_width);
        const float v = float(view->picture_height) / float(view->texture_height);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glBegin(GL_QUADS);
        glTexCoord2f(0.0f, 0.0f);
        glVertex2i(dest.left, dest.top);
        glTexCoord2f(u, 0.0f);
        glVertex2i(dest.right, dest.top);
        glTexCoord2f(u, v);
        glVertex2i(dest.right, dest.bottom);
        glTexCoord2f(0.0f, v);
        glVertex2i(dest.left, dest.bottom);
        glEnd();
    }

    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopClientAttrib();
    // Comes after the matrix pops because it may switch the active texture unit, and the texture
    // matrix was pushed on unit 0.
    glPopAttrib();
}

void movie_view_release(MovieView* view) {
    if (view->texture != 0) {
        GLuint name = view->texture;
        glDeleteTextures(1, &name);
    }
    movie_view_init(view);
}
