// Counts the GL deletions of the 3D engine in place of the driver for the life of a test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gfx3d/gl_release.h"
#include "platform/gl_entry_points.h"

struct GlReleaseLog {
    std::vector<std::vector<uint32_t>> texture_calls;  // names of each glDeleteTextures call
    std::vector<uint32_t> buffers;
    std::vector<uint32_t> objects;
};

inline GlReleaseLog* gl_release_log = nullptr;

// Stand-ins whose presence tells the engine that the driver has buffer and shader objects.
inline void APIENTRY fake_delete_buffers(GLsizei, const GLuint*) {}
inline void APIENTRY fake_delete_object(GLhandleARB) {}

class GlReleaseRecorder {
public:
    explicit GlReleaseRecorder(bool buffers_present = true, bool shaders_present = true) {
        saved_calls_ = gl_release_calls;
        saved_buffers_ = gl_entry.glDeleteBuffersARB;
        saved_objects_ = gl_entry.glDeleteObjectARB;
        gl_entry.glDeleteBuffersARB = buffers_present ? fake_delete_buffers : nullptr;
        gl_entry.glDeleteObjectARB = shaders_present ? fake_delete_object : nullptr;
        gl_release_log = &log;
        gl_release_calls.delete_textures = [](int32_t n, const uint32_t* names) {
            gl_release_log->texture_calls.emplace_back(names, names + n);
        };
        gl_release_calls.delete_buffers = [](int32_t n, const uint32_t* names) {
            gl_release_log->buffers.insert(gl_release_log->buffers.end(), names, names + n);
        };
        gl_release_calls.delete_object = [](uint32_t handle) {
            gl_release_log->objects.push_back(handle);
        };
    }
    ~GlReleaseRecorder() {
        gl_release_calls = saved_calls_;
        gl_entry.glDeleteBuffersARB = saved_buffers_;
        gl_entry.glDeleteObjectARB = saved_objects_;
        gl_release_log = nullptr;
    }
    GlReleaseRecorder(const GlReleaseRecorder&) = delete;
    GlReleaseRecorder& operator=(const GlReleaseRecorder&) = delete;

    GlReleaseLog log;

private:
    GlReleaseCalls saved_calls_;
    PFNGLDELETEBUFFERSARBPROC saved_buffers_;
    PFNGLDELETEOBJECTARBPROC saved_objects_;
};
