// GL state read-back.
#include "gfx3d/gl_queries.h"

#include <GL/gl.h>

// Passes a caller's GL name straight to the driver and hands back what it reports, with a current
// context needed for each read. The compile-time checks tie the header's own constants to GL/gl.h,
// so a mistyped value stops the build instead of querying the wrong state.
static_assert(GL_QUERY_MODELVIEW_MATRIX == GL_MODELVIEW_MATRIX &&
                  GL_QUERY_PROJECTION_MATRIX == GL_PROJECTION_MATRIX &&
                  GL_QUERY_FOG_DENSITY == GL_FOG_DENSITY && GL_QUERY_FOG_START == GL_FOG_START &&
                  GL_QUERY_FOG_END == GL_FOG_END && GL_QUERY_FOG_MODE == GL_FOG_MODE &&
                  GL_QUERY_FOG_COLOR == GL_FOG_COLOR && GL_QUERY_FRONT_FACE == GL_FRONT_FACE &&
                  GL_QUERY_DEPTH_FUNC == GL_DEPTH_FUNC && GL_QUERY_LINE_WIDTH == GL_LINE_WIDTH &&
                  GL_QUERY_SHADE_MODEL == GL_SHADE_MODEL &&
                  GL_QUERY_MATRIX_MODE == GL_MATRIX_MODE,
              "query names carry their GL values");
static_assert(GL_VALUE_EXP == GL_EXP && GL_VALUE_LINEAR == GL_LINEAR && GL_VALUE_CW == GL_CW &&
                  GL_VALUE_CCW == GL_CCW && GL_VALUE_LESS == GL_LESS &&
                  GL_VALUE_SMOOTH == GL_SMOOTH && GL_VALUE_MODELVIEW == GL_MODELVIEW,
              "query values carry their GL values");

// out needs room for all that the name yields: 16 floats for a matrix, 4 for the fog colour.
void gl_query_floats(uint32_t name, float* out) { glGetFloatv(GLenum(name), out); }

// GL writes one GLint here, so use single-valued names.
int32_t gl_query_int(uint32_t name) {
    GLint value = 0;
    glGetIntegerv(GLenum(name), &value);
    return value;
}

bool gl_query_enabled(uint32_t capability) { return glIsEnabled(GLenum(capability)) == GL_TRUE; }
