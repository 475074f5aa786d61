// The driver side of GL object deletion for the 3D engine.
#include "gfx3d/gl_release.h"

#include "platform/gl_context.h"
#include "platform/gl_entry_points.h"

namespace {

// Deletes GL objects through a replaceable table whose starting entries reach the driver only with
// a context current and, for buffers and shader objects, a loaded entry point. Otherwise they
// return without a word, so callers need no check of their own.
bool context_current() { return platform_gl_current_context() != nullptr; }

void driver_delete_textures(int32_t n, const uint32_t* names) {
    if (n > 0 && context_current()) glDeleteTextures(n, names);
}

void driver_delete_buffers(int32_t n, const uint32_t* names) {
    if (n > 0 && gl_entry.glDeleteBuffersARB && context_current()) {
        gl_entry.glDeleteBuffersARB(n, names);
    }
}

void driver_delete_object(uint32_t handle) {
    if (gl_entry.glDeleteObjectARB && context_current()) gl_entry.glDeleteObjectARB(handle);
}

}  // namespace

GlReleaseCalls gl_release_calls = {driver_delete_textures, driver_delete_buffers,
                                    driver_delete_object};

// Tests the loaded pointer alone; a current context is not required.
bool gl_release_have_buffers() { return gl_entry.glDeleteBuffersARB != nullptr; }

bool gl_release_have_shader_objects() { return gl_entry.glDeleteObjectARB != nullptr; }
