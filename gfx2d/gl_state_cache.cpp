// The GL state cache: one record for the process, switched through a replaceable call table.
#include "gfx2d/gl_state_cache.h"

#include <GL/gl.h>

#include "gfx2d/sprite_batch.h"

namespace {

// Passes enable, disable and colour changes on to GL only when they differ from what
// gl_state_cache last recorded. A switch finds the capability's index, compares the entry there,
// and on a difference calls through gl_state_calls, which starts out holding the three driver
// functions below. The record is right only while these states change through this code; after a
// switch made elsewhere, gl_state_cache_reset lets the next one of each capability reach GL again.
void driver_enable(uint32_t capability) {
    glEnable(GLenum(capability));
}

void driver_disable(uint32_t capability) {
    glDisable(GLenum(capability));
}

void driver_colour(float red, float green, float blue, float alpha) {
    glColor4f(red, green, blue, alpha);
}

}  // namespace

// Position here is the index into gl_state_cache.states. A list shorter than the array would end
// in zeros, which gl_state_cache_index would match to capability 0.
const uint32_t gl_state_cached_capabilities[GL_STATE_CACHE_ENTRIES] = {
    GL_CAP_BLEND,          GL_CAP_ALPHA_TEST,   GL_CAP_COLOR_MATERIAL,
    GL_CAP_CULL_FACE,      GL_CAP_LIGHTING,     GL_CAP_STENCIL_TEST,
    GL_CAP_DEPTH_TEST,     GL_CAP_FOG,          GL_CAP_DITHER,
    GL_CAP_LINE_SMOOTH,    GL_CAP_POINT_SMOOTH, GL_CAP_NORMALIZE,
    GL_CAP_POLYGON_SMOOTH, GL_CAP_POLYGON_OFFSET_POINT,
    GL_CAP_AUTO_NORMAL,    GL_CAP_TEXTURE_GEN_S, GL_CAP_TEXTURE_GEN_T,
};

static_assert(GL_CAP_BLEND == GL_BLEND && GL_CAP_ALPHA_TEST == GL_ALPHA_TEST &&
                  GL_CAP_COLOR_MATERIAL == GL_COLOR_MATERIAL && GL_CAP_CULL_FACE == GL_CULL_FACE &&
                  GL_CAP_LIGHTING == GL_LIGHTING && GL_CAP_STENCIL_TEST == GL_STENCIL_TEST &&
                  GL_CAP_DEPTH_TEST == GL_DEPTH_TEST && GL_CAP_FOG == GL_FOG &&
                  GL_CAP_DITHER == GL_DITHER && GL_CAP_LINE_SMOOTH == GL_LINE_SMOOTH &&
                  GL_CAP_POINT_SMOOTH == GL_POINT_SMOOTH && GL_CAP_NORMALIZE == GL_NORMALIZE &&
                  GL_CAP_POLYGON_SMOOTH == GL_POLYGON_SMOOTH &&
                  GL_CAP_POLYGON_OFFSET_POINT == GL_POLYGON_OFFSET_POINT &&
                  GL_CAP_AUTO_NORMAL == GL_AUTO_NORMAL &&
                  GL_CAP_TEXTURE_GEN_S == GL_TEXTURE_GEN_S &&
                  GL_CAP_TEXTURE_GEN_T == GL_TEXTURE_GEN_T,
              "cached capabilities carry their GL values");

// Unknown entries from the start: the first switch of each capability reaches GL.
GlStateCache gl_state_cache = {
    {GL_STATE_UNKNOWN, GL_STATE_UNKNOWN, GL_STATE_UNKNOWN, GL_STATE_UNKNOWN, GL_STATE_UNKNOWN,
     GL_STATE_UNKNOWN, GL_STATE_UNKNOWN, GL_STATE_UNKNOWN, GL_STATE_UNKNOWN, GL_STATE_UNKNOWN,
     GL_STATE_UNKNOWN, GL_STATE_UNKNOWN, GL_STATE_UNKNOWN, GL_STATE_UNKNOWN, GL_STATE_UNKNOWN,
     GL_STATE_UNKNOWN, GL_STATE_UNKNOWN},
    {-1.0f, -1.0f, -1.0f, -1.0f},
};

GlStateCalls gl_state_calls = {driver_enable, driver_disable, driver_colour};

// A linear scan over the list: GL_CAP_DEPTH_TEST gives 6, while GL_TEXTURE_2D is not listed and
// gives -1.
int gl_state_cache_index(uint32_t capability) {
    for (int i = 0; i < GL_STATE_CACHE_ENTRIES; ++i) {
        if (gl_state_cached_capabilities[i] == capability) return i;
    }
    return -1;
}

// Every switch draws the pending sprites first: they were queued under the state before it.
void gl_state_enable(uint32_t capability) {
    sprite_batch_flush();
    int i = gl_state_cache_index(capability);
    // Nothing is recorded for an unlisted capability, so repeated calls each reach GL.
    if (i < 0) {
        gl_state_calls.enable(capability);
        return;
    }
    // GL_STATE_UNKNOWN is neither 1 here nor 0 in gl_state_disable, so the first switch goes
    // through in either direction.
    if (gl_state_cache.states[i] == 1) return;
    gl_state_calls.enable(capability);
    gl_state_cache.states[i] = 1;
}

void gl_state_disable(uint32_t capability) {
    sprite_batch_flush();
    int i = gl_state_cache_index(capability);
    if (i < 0) {
        gl_state_calls.disable(capability);
        return;
    }
    if (gl_state_cache.states[i] == 0) return;
    gl_state_calls.disable(capability);
    gl_state_cache.states[i] = 0;
}

void gl_colour_set(float red, float green, float blue, float alpha) {
    sprite_batch_flush();
    float* c = gl_state_cache.colour;
    // != is true for a NaN on either side, so a NaN always reaches GL.
    if (!(red != c[0] || green != c[1] || blue != c[2] || alpha != c[3])) return;
    c[0] = red;
    c[1] = green;
    c[2] = blue;
    c[3] = alpha;
    gl_state_calls.colour4f(red, green, blue, alpha);
}

void gl_colour_set_after_colour_array(float red, float green, float blue, float alpha) {
    // One differing component is enough to defeat the comparison in gl_colour_set. With red in
    // 0..1, the stored -1 differs even when all four values equal the last colour set.
    gl_state_cache.colour[0] = -1.0f;
    gl_colour_set(red, green, blue, alpha);
}

void gl_state_cache_reset() {
    sprite_batch_flush();
    for (int i = 0; i < GL_STATE_CACHE_ENTRIES; ++i) gl_state_cache.states[i] = GL_STATE_UNKNOWN;
}
