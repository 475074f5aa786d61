// A real window and context for the 3D drawing tests, with the extension entry points loaded as
// window creation loads them, a 3D engine linked with the renderer, a perspective scene (field of
// view 90, near 1, far 100, camera at the origin looking down -z) and helpers that build small
// meshes straight into object slots and read pixels back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "gfx2d/gfx2d.h"
#include "gfx3d/camera.h"
#include "gfx3d/lights.h"
#include "gfx3d/mesh_finish.h"
#include "gfx3d/scene_switches.h"
#include "gfx3d/transforms.h"
#include "gfx3d/vec3.h"
#include "platform/gl_context.h"
#include "platform/gl_entry_points.h"
#include "tests/support/gl_window_fixture.h"
#include "tests/gfx3d/engine_fixture.h"

// The entry points of window creation, by the extension that brings them.
inline const char* const gl3d_entry_point_names[] = {
    "glActiveTextureARB",        "glMultiTexCoord2fARB",      "glClientActiveTextureARB",
    "glGenBuffersARB",           "glBindBufferARB",           "glBufferDataARB",
    "glDeleteBuffersARB",        "glCreateProgramObjectARB",  "glDeleteObjectARB",
    "glCreateShaderObjectARB",   "glShaderSourceARB",         "glCompileShaderARB",
    "glGetObjectParameterivARB", "glAttachObjectARB",         "glGetInfoLogARB",
    "glLinkProgramARB",          "glUseProgramObjectARB",     "glGetUniformLocationARB",
    "glUniform1fARB",            "glUniform1iARB",            "glGetAttribLocationARB",
    "glVertexAttrib1fARB",
};

inline void gl3d_load_entry_points() {
    platform_gl_clear_entry_points();
    for (const char* name : gl3d_entry_point_names) platform_gl_load_entry_point(name);
}

// One vertex of a test mesh.
struct TestVertex {
    float x, y, z;
    uint32_t colour;
    float nx = 0.0f, ny = 0.0f, nz = 1.0f;
    float u = 0.0f, v = 0.0f;
};

class Gl3dTest : public GlWindowTest {
protected:
    void SetUp() override {
        GlWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        gl3d_load_entry_points();
        renderer_reset_2d_state(renderer_);
        holder_ = new Engine3dHolder(renderer_);
        begin_scene();
    }
    void TearDown() override {
        if (holder_) engine3d_use_shader(e(), -1);
        delete holder_;
        holder_ = nullptr;
        GlWindowTest::TearDown();
        platform_gl_clear_entry_points();
    }

    Veviveve3D* e() { return holder_->get(); }

    // Black colour, depth and stencil, then the 3D scene.
    void begin_scene() {
        gl_clear_colour_set(0.0f, 0.0f, 0.0f, 1.0f);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        engine3d_enter_3d(e(), 1.0f, 100.0f, 90.0f);
    }

    // Frame 0 of slot n's only mesh (or frame f, added after the others) as one triangle list.
    MeshObjectX* add_frame(int32_t n, const std::vector<TestVertex>& vertices) {
        ObjectSlot* slot = engine3d_slot(e(), n);
        if (slot->meshes.count == 0) mesh_array_resize(&slot->meshes, 1);
        MeshObjectX* mesh = &slot->meshes.data[0];
        GrowArray<AnimFrame>& frames = mesh->frames;
        grow_array_reserve(&frames, frames.count + 1);
        AnimFrame& frame = frames.data[frames.count++];
        grow_array_reserve(&frame.stream, int32_t(vertices.size()) + 1);
        frame.stream.data[frame.stream.count++] = mesh_marker_vertex(MESH_MARKER_LIST);
        for (const TestVertex& t : vertices) {
            MeshVertex v{};
            v.pos[0] = t.x;
            v.pos[1] = t.y;
            v.pos[2] = t.z;
            v.normal[0] = t.nx;
            v.normal[1] = t.ny;
            v.normal[2] = t.nz;
            v.tex_u = t.u;
            v.tex_v = -t.v;
            v.colour = t.colour;
            mesh_colour_to_rgba(t.colour, v.rgba);
            frame.stream.data[frame.stream.count++] = v;
        }
        return mesh;
    }
    // Palette, triangle lists and bounds, as finishing a built object does.
    MeshObjectX* finish(int32_t n) {
        ObjectSlot* slot = engine3d_slot(e(), n);
        MeshObjectX* mesh = &slot->meshes.data[0];
        mesh_build_palette(mesh);
        mesh_finish(mesh);
        mesh_compute_bounds(mesh);
        slot->in_use = 1;
        return mesh;
    }
    // A square of side 2 s centred at (x, y, z) in the plane z, facing +z when its corners are
    // seen clockwise (the engine's front faces), as two triangles.
    static std::vector<TestVertex> square(float x, float y, float z, float s, uint32_t colour) {
        TestVertex a{x - s, y - s, z, colour}, b{x - s, y + s, z, colour};
        TestVertex c{x + s, y + s, z, colour}, d{x + s, y - s, z, colour};
        a.u = 0, a.v = 0, b.u = 0, b.v = 1, c.u = 1, c.v = 1, d.u = 1, d.v = 0;
        return {a, b, c, a, c, d};
    }
    // A closed cube of half side s centred at (x, y, z), every triangle wound so that its engine
    // facing normal points out.
    static std::vector<TestVertex> cube(float x, float y, float z, float s, uint32_t colour) {
        std::vector<TestVertex> out;
        const float c[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                               {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
        const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                 {2, 3, 7, 6}, {0, 3, 7, 4}, {1, 2, 6, 5}};
        for (const auto& f : faces) {
            const int tris[2][3] = {{f[0], f[1], f[2]}, {f[0], f[2], f[3]}};
            for (const auto& t : tris) {
                Vec3 p0 = vec3_load(c[t[0]]), p1 = vec3_load(c[t[1]]), p2 = vec3_load(c[t[2]]);
                const Vec3 mid = (p0 + p1 + p2) * (1.0f / 3.0f);
                if (vec3_dot(vec3_cross(p0 - p1, p2 - p1), mid) < 0) std::swap(p0, p2);
                const Vec3 normal = vec3_normalised(vec3_cross(p0 - p1, p2 - p1));
                for (Vec3 p : {p0, p1, p2}) {
                    TestVertex v{x + s * p.x, y + s * p.y, z + s * p.z, colour};
                    v.nx = normal.x, v.ny = normal.y, v.nz = normal.z;
                    out.push_back(v);
                }
            }
        }
        return out;
    }
    MeshObjectX* make_square(int32_t n, float x, float y, float z, float s, uint32_t colour) {
        add_frame(n, square(x, y, z, s, colour));
        return finish(n);
    }

    static int red(uint32_t c) { return int(c & 0xFF); }
    static int green(uint32_t c) { return int((c >> 8) & 0xFF); }
    static int blue(uint32_t c) { return int((c >> 16) & 0xFF); }

    Engine3dHolder* holder_ = nullptr;
};

// Where the scene puts a point of the plane z = -5: (x, y) of the window, y from the top.
constexpr int SCREEN_CENTRE_X = 320;
constexpr int SCREEN_CENTRE_Y = 240;

// The 3D fixture with the cel-shading ramp emptied, so that the first use installs the default
// ramp, and the program's ramp put back afterwards.
class Gl3dRampTest : public Gl3dTest {
protected:
    void SetUp() override {
        Gl3dTest::SetUp();
        saved_ramp_ = cel_shading_ramp;
        cel_shading_ramp.count = 0;
    }
    void TearDown() override {
        cel_shading_ramp = saved_ramp_;
        Gl3dTest::TearDown();
    }
    GrowArray<uint8_t> saved_ramp_;
};
