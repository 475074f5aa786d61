// Culling, depth test, fog, texture offset and the axes drawing. Enable states go through the
// GL state cache and colours through the 3D colour cache.
#include "gfx3d/scene_switches.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "gfx2d/gfx2d.h"
#include "gfx3d/transforms.h"
#include "platform/gl_entry_points.h"

// Turns scene settings into fixed-function OpenGL calls and draws a set of coordinate arrows.
// Enables pass through gl_state_enable and gl_state_disable, while parameters such as the depth
// function and fog distances go straight to GL. The cull mode and texture offset are stored in the
// engine, which also supplies the near and far planes for fog and the view matrix and light mask
// for the arrows. The arrow drawing relies on the vertex-array helper and brackets its changes
// with a client attribute push and pop.
void engine3d_set_cull_mode(Veviveve3D* engine, int32_t mode) {
    engine->cull_mode = int8_t(mode);
    if (mode == 0) {
        gl_state_disable(GL_CAP_CULL_FACE);
    } else if (mode == 1) {
        glFrontFace(GL_CW);
        gl_state_enable(GL_CAP_CULL_FACE);
    } else if (mode == -1) {
        gl_state_enable(GL_CAP_CULL_FACE);
        glFrontFace(GL_CCW);
    }
}

void engine3d_set_depth_test(Veviveve3D*, uint8_t on) {
    if (on) {
        gl_state_enable(GL_CAP_DEPTH_TEST);
        glDepthFunc(GL_LESS);
    } else {
        gl_state_disable(GL_CAP_DEPTH_TEST);
    }
}

void engine3d_set_fog(Veviveve3D* engine, int32_t colour, int32_t exponential, float a, float b) {
    if (colour == -1) {
        gl_state_disable(GL_CAP_FOG);
        return;
    }
    gl_state_enable(GL_CAP_FOG);
    if (exponential != 0) {
        glFogi(GL_FOG_MODE, GL_EXP);
        glFogf(GL_FOG_DENSITY, a);
    } else {
        glFogi(GL_FOG_MODE, GL_LINEAR);
        // Both distances zero select the scene's own planes; a single zero is taken as given, so 0
        // and 500 start the fog at the eye.
        if (a == 0.0f && b == 0.0f) {
            a = engine->near_plane;
            b = engine->far_plane;
        }
        glFogf(GL_FOG_START, a);
        glFogf(GL_FOG_END, b);
    }
    // Red sits in the low byte: 0x0080FF gives 1.0, 128 / 255 = 0.502 and 0.0. White is 0xFFFFFF,
    // which stays distinct from the -1 that switches fog off.
    const GLfloat fog_colour[4] = {float(colour & 0xFF) / 255.0f,
                                   float((colour >> 8) & 0xFF) / 255.0f,
                                   float((colour >> 16) & 0xFF) / 255.0f, 0.0f};
    glFogfv(GL_FOG_COLOR, fog_colour);
}

void engine3d_set_texture_offset(Veviveve3D* engine, float u, float v) {
    engine->texture_offset[0] = u;
    engine->texture_offset[1] = v;
}

void engine3d_client_arrays_vertex_only() {
    // With a buffer bound, glVertexPointer would take its pointer as an offset into that buffer
    // instead of a client address.
    if (gl_entry.glBindBufferARB) gl_entry.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    // Each texture unit has its own coordinate array, so unit 1 is switched off separately and
    // unit 0 is made active again for the call below.
    if (gl_entry.glClientActiveTextureARB) {
        gl_entry.glClientActiveTextureARB(GL_TEXTURE1_ARB);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        gl_entry.glClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
}

namespace {

// Each strip runs from the origin to the tip, then round two crossed triangles that start and end
// at the tip. Scaled by 20, the arrowhead reaches 5 back and 5 to either side.
const GLfloat axis_strips[3][8][3] = {
    {{0, 0, 0}, {1, 0, 0}, {0.75f, 0.25f, 0}, {0.75f, -0.25f, 0}, {1, 0, 0}, {0.75f, 0, 0.25f},
     {0.75f, 0, -0.25f}, {1, 0, 0}},
    {{0, 0, 0}, {0, 1, 0}, {0, 0.75f, 0.25f}, {0, 0.75f, -0.25f}, {0, 1, 0}, {0.25f, 0.75f, 0},
     {-0.25f, 0.75f, 0}, {0, 1, 0}},
    {{0, 0, 0}, {0, 0, 1}, {0.25f, 0, 0.75f}, {-0.25f, 0, 0.75f}, {0, 0, 1}, {0, 0.25f, 0.75f},
     {0, -0.25f, 0.75f}, {0, 0, 1}},
};

}  // namespace

void engine3d_draw_axes(Veviveve3D* engine, float x, float y, float z) {
    OpenGLVeviveve* renderer = engine->renderer;
    const bool textured = bound_sprite >= 0;
    const bool lit = engine->light_mask != 0;
    glPushMatrix();
    glLoadMatrixf(engine->view_matrix);
    gl_state_enable(GL_CAP_LINE_SMOOTH);
    if (textured) glDisable(GL_TEXTURE_2D);
    if (lit) gl_state_disable(GL_CAP_LIGHTING);
    glTranslatef(x, y, z);
    glScalef(20.0f, 20.0f, 20.0f);
    // Mesh drawing may have left buffer bindings and other arrays switched on; the strips are
    // drawn from client memory alone.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    engine3d_client_arrays_vertex_only();
    for (int axis = 0; axis < 3; ++axis) {
        engine3d_colour_set(axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f,
                            axis == 2 ? 1.0f : 0.0f, 1.0f);
        glVertexPointer(3, GL_FLOAT, 0, axis_strips[axis]);
        glDrawArrays(GL_LINE_STRIP, 0, 8);
    }
    glPopClientAttrib();
    if (lit) gl_state_enable(GL_CAP_LIGHTING);
    gl_state_disable(GL_CAP_LINE_SMOOTH);
    gl_state_disable(GL_CAP_COLOR_MATERIAL);
    if (textured) glEnable(GL_TEXTURE_2D);
    engine3d_colour_set(1.0f, 1.0f, 1.0f, renderer ? renderer->global_alpha : 1.0f);
    glPopMatrix();
}
