// Off-screen targets: loading the framebuffer-object entry points, unbinding and deleting the
// target records, and returning drawing to the window.
#include "gfx2d/screen_target.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>

#include "gfx2d/viewport.h"
#include "platform/gl_entry_points.h"
#include "system/error_log.h"

int32_t framebuffer_objects_usable = 0;

namespace {

bool target_unbind(ScreenTarget* target) {
    if (!framebuffer_objects_usable || target->saved_binding == -1 ||
        !gl_entry.glBindFramebufferEXT) {
        return false;
    }
    gl_entry.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(target->saved_binding));
    target->saved_binding = -1;
    return true;
}

}  // namespace

void screen_target_load_fbo_functions() {
    static const char* const names[] = {
        "glBindRenderbufferEXT",       "glDeleteRenderbuffersEXT",
        "glGenRenderbuffersEXT",       "glRenderbufferStorageEXT",
        "glBindFramebufferEXT",        "glDeleteFramebuffersEXT",
        "glGenFramebuffersEXT",        "glCheckFramebufferStatusEXT",
        "glFramebufferTexture2DEXT",   "glFramebufferRenderbufferEXT",
        "glGetFramebufferAttachmentParameterivEXT",
    };
    for (const char* name : names) {
        if (!platform_gl_load_entry_point(name)) {
            char line[128];
            std::snprintf(line, sizeof line, "ext: %-35s   [FAILED]", name);
            error_log_append(line);
        }
    }
    framebuffer_objects_usable = gl_entry.glGenFramebuffersEXT ? 1 : 0;
    if (!framebuffer_objects_usable) error_log_append("can't use framebuffer object\n");
}

void screen_target_delete(OpenGLVeviveve* renderer, ScreenTarget* target) {
    if (renderer_gl_ready(renderer)) {
        target_unbind(target);
        if (target->framebuffer && gl_entry.glDeleteFramebuffersEXT) {
            gl_entry.glDeleteFramebuffersEXT(1, &target->framebuffer);
            if (target->depth_buffer && gl_entry.glDeleteRenderbuffersEXT) {
                gl_entry.glDeleteRenderbuffersEXT(1, &target->depth_buffer);
            }
        }
    }
    *target = ScreenTarget{0, 0, -1, 0, 0, -1};
}

void screen_target_end(OpenGLVeviveve* renderer) {
    int32_t c = renderer->current_target;
    if (c >= 0 && c < SCREEN_TARGET_COUNT && renderer_gl_ready(renderer)) {
        target_unbind(&renderer->targets[c]);
    }
    renderer->current_target = -1;
    renderer_set_viewport(renderer, 0, 0, 0, 0);
}
