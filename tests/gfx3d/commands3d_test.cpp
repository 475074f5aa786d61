// The 3D command layer: argument conversion, its own state, the slot searches and the array
// commands, on the engine and renderer objects without a GL context (switches are recorded
// through the state cache's call table).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "globals/engine_globals.h"
#include "gfx2d/gfx2d.h"
#include "gfx3d/camera.h"
#include "gfx3d/commands3d.h"
#include "gfx3d/object_collision.h"
#include "gfx3d/transforms.h"
#include "tests/gfx3d/engine_fixture.h"

namespace {

// The recorders stand in for the GL calls behind the state cache, since there is no context here
// to receive them. The vectors are shared by the whole file, so SetUp empties them.
std::vector<uint32_t> enabled_calls, disabled_calls;
void record_enable(uint32_t c) { enabled_calls.push_back(c); }
void record_disable(uint32_t c) { disabled_calls.push_back(c); }
void record_colour(float, float, float, float) {}

MeshVertex vertex(float x, float y, float z) {
    // Zeroed first, so texture coordinates, colour and normal are 0 unless a test sets them.
    MeshVertex v{};
    v.pos[0] = x;
    v.pos[1] = y;
    v.pos[2] = z;
    return v;
}

// Gives mesh i of the slot a frame per list of triangle vertices.
void fill_mesh(ObjectSlot* slot, int32_t i, const std::vector<std::vector<MeshVertex>>& frames) {
    // Grows the array but never shrinks it, so meshes can be filled in turn. The reference below
    // is taken after the resize, which may move the elements.
    if (slot->meshes.count <= i) mesh_array_resize(&slot->meshes, i + 1);
    MeshObjectX& mesh = slot->meshes.data[i];
    for (const auto& list : frames) {
        // Room is reserved before the count goes up, and new frames go after those already there.
        // A failed assertion leaves only this helper; the calling test carries on.
        ASSERT_TRUE(grow_array_reserve(&mesh.frames, mesh.frames.count + 1));
        AnimFrame& frame = mesh.frames.data[mesh.frames.count++];
        for (const MeshVertex& v : list) ASSERT_TRUE(grow_array_append(&frame.triangles, v));
        // Set by hand, not worked out from the vertices. It is well beyond the farthest vertex
        // these tests use, (7, 8, 9), about 13.9 from the origin.
        frame.radius = 100;
    }
}

// Builds an engine on a plain renderer object and publishes both through the globals that the
// commands read. The size of 640 x 480 matters: the projection test's pixel values are worked out
// from it.
class Commands3dTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_calls_ = gl_state_calls;
        // Swapped in before the engine is built and before a command runs, so that a switch made
        // on the way does not reach real GL.
        gl_state_calls = GlStateCalls{record_enable, record_disable, record_colour};
        gl_state_cache_reset();
        enabled_calls.clear();
        disabled_calls.clear();
        renderer_.width = 640;
        renderer_.height = 480;
        renderer_.viewport = ViewportRecord{0, 0, 640, 480};
        holder_ = new Engine3dHolder(&renderer_);
        engine_3d = holder_->get();
        engine_renderer = &renderer_;
        transform_reset_stack(engine_3d);
        cmd_3d_static_init();
    }
    void TearDown() override {
        // The globals are cleared before the engine is deleted, so they never point at freed
        // memory, and the test without an engine finds the null it asserts.
        engine_3d = nullptr;
        engine_renderer = nullptr;
        delete holder_;
        gl_state_calls = saved_calls_;
        // The cache holds states that were only recorded and never reached GL, so they must not
        // carry over to later tests.
        gl_state_cache_reset();
    }
    Veviveve3D* e() { return holder_->get(); }

    GlStateCalls saved_calls_{};
    OpenGLVeviveve renderer_;
    Engine3dHolder* holder_ = nullptr;
};

}  // namespace

// Cull mode keeps just the sign of its argument, so 7 becomes 1 and -3 becomes -1, both in the
// command layer's saved copy and in the engine.
TEST_F(Commands3dTest, CullModeSmoothingAndFlagsAreNormalised) {
    struct Case {
        int32_t given, set;
    } cull[] = {{7, 1}, {-3, -1}, {0, 0}, {1, 1}};
    for (const Case& c : cull) {
        cmd_3d_set_cull_mode(c.given);
        EXPECT_EQ(cmd_3d_saved_cull_mode, c.set) << c.given;
        EXPECT_EQ(e()->cull_mode, c.set) << c.given;
    }
    // Reads what the last case above left behind, a mode of 1, so the order of the cases matters.
    EXPECT_EQ(gl_state_cache.states[gl_state_cache_index(GL_CAP_CULL_FACE)], 1);
    struct Smooth {
        // The mode is the remainder after division by 3 with the sign of the argument: 4 gives 1,
        // 3 gives 0 and -5 gives -2.
        int32_t given, mode;
    } smooth[] = {{4, 1}, {-1, -1}, {3, 0}, {2, 2}, {-5, -2}};
    for (const Smooth& s : smooth) {
        cmd_3d_set_smoothing(s.given);
        EXPECT_EQ(e()->smoothing_mode, s.mode) << s.given;
    }
    cmd_3d_set_sphere_map(5);
    EXPECT_EQ(e()->sphere_map, 1);
    cmd_3d_set_sphere_map(0);
    EXPECT_EQ(e()->sphere_map, 0);
    cmd_3d_set_texture_offset(0.25, -2);
    EXPECT_EQ(e()->texture_offset[0], 0.25f);
    EXPECT_EQ(e()->texture_offset[1], -2.0f);
    // A colour of -1 given as a number switches fog off.
    cmd_3d_set_fog(-1.0, 0, 0, 0);
    EXPECT_EQ(gl_state_cache.states[gl_state_cache_index(GL_CAP_FOG)], 0);
    cmd_3d_set_fog(double(0xFF8000), 1.9, 0.5, 0);
    EXPECT_EQ(gl_state_cache.states[gl_state_cache_index(GL_CAP_FOG)], 1);
}

// Slots run from 0 to 4095, and the search returns the highest one whose in_use is 0. Marking 4095
// and 4094 therefore leads to 4093, and a full table gives -1.
TEST_F(Commands3dTest, FreeSlotSearchesDownFromTheTop) {
    EXPECT_EQ(cmd_3d_free_slot(), 4095);
    engine3d_slot(e(), 4095)->in_use = 1;
    engine3d_slot(e(), 4094)->in_use = 1;
    EXPECT_EQ(cmd_3d_free_slot(), 4093);
    for (int32_t n = 0; n < 4096; ++n) engine3d_slot(e(), n)->in_use = 1;
    EXPECT_EQ(cmd_3d_free_slot(), -1);
    for (int32_t n = 0; n < 4096; ++n) engine3d_slot(e(), n)->in_use = 0;
}

TEST_F(Commands3dTest, MatrixArraysInAndOut) {
    RtArray in{}, out{};
    // A 4 x 4 array is not a matrix for the command.
    array_dim_float(&in, 4, 4);
    // The shape counts, not the number of elements: 4 x 4 also holds 16 values but is ignored, and
    // no matrix is added.
    cmd_3d_multiply_matrix(&in);
    EXPECT_EQ(transform_current(e())->matrix_count, 0);
    array_dim_float(&in, 16);
    // Indices 0, 5, 10 and 15 are the diagonal, so this writes the identity.
    for (int32_t i = 0; i < 16; ++i) *array_element_float(&in, i) = (i % 5 == 0) ? 1 : 0;
    *array_element_float(&in, 12) = 2.5;  // translation x
    for (int32_t i = 0; i < 17; ++i) cmd_3d_multiply_matrix(&in);
    // A stack level holds 16 matrices and the seventeenth call is dropped. The translation read
    // back is therefore 16 * 2.5 = 40, not 42.5.
    EXPECT_EQ(transform_current(e())->matrix_count, 16);

    // The object matrix is composed on the way out, in GL order.
    array_dim_float(&out, 2, 3);
    cmd_3d_get_object_matrix(&out);
    EXPECT_EQ(out.d0, 16);
    EXPECT_EQ(out.d1, 0);
    EXPECT_DOUBLE_EQ(*array_element_float(&out, 12), 40.0);
    EXPECT_DOUBLE_EQ(*array_element_float(&out, 15), 1.0);

    // A [16] array is kept and overwritten; anything else is redimensioned.
    cmd_3d_set_camera(0, 0, 10, 0, 0, 0);
    const void* kept = out.data;
    cmd_3d_get_view_matrix(&out);
    EXPECT_EQ(out.data, kept);
    // A camera at z = 10 shifts the world by -10. Element 12 held 40 from the object matrix, so
    // the 0 below shows that old values are overwritten.
    EXPECT_DOUBLE_EQ(*array_element_float(&out, 14), -10.0);
    EXPECT_DOUBLE_EQ(*array_element_float(&out, 12), 0.0);
    RtArray wide{};
    array_dim_float(&wide, 17);
    cmd_3d_get_view_matrix(&wide);
    EXPECT_EQ(wide.d0, 16);
    EXPECT_DOUBLE_EQ(*array_element_float(&wide, 14), -10.0);
    array_release_float(&in);
    array_release_float(&out);
    array_release_float(&wide);
}

TEST_F(Commands3dTest, TransformCommandsDriveTheStack) {
    cmd_3d_set_position(1, 0, 0);
    cmd_3d_rotate(90, 0, 0, 1);
    // The position and the turn stay on level 0 while the scale goes on the new level. The matrix
    // read back combines both levels, with the scale applied first.
    cmd_3d_push_matrix();
    cmd_3d_set_scale(2, 2, 2);
    RtArray out{};
    cmd_3d_get_object_matrix(&out);
    // (1, 0, 0) -> scale (2, 0, 0) -> turn (0, 2, 0) -> +1 x
    EXPECT_NEAR(*array_element_float(&out, 0) + *array_element_float(&out, 12), 1.0, 1e-6);
    // Element 1 plus element 13 is the y of the point (1, 0, 0) after the transform: first column
    // plus translation.
    EXPECT_NEAR(*array_element_float(&out, 1) + *array_element_float(&out, 13), 2.0, 1e-6);
    cmd_3d_pop_matrix();
    cmd_3d_pop_matrix();  // on level 0: back to the identity
    cmd_3d_get_object_matrix(&out);
    for (int32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(*array_element_float(&out, i), (i % 5 == 0) ? 1.0 : 0.0) << i;
    }
    array_release_float(&out);
}

TEST_F(Commands3dTest, TriangleCountAndDataAcrossMeshes) {
    ObjectSlot* slot = engine3d_slot(e(), 9);
    MeshVertex a = vertex(1, 2, 3), b = vertex(4, 5, 6), c = vertex(7, 8, 9);
    a.tex_u = 0.5f;
    a.tex_v = -0.25f;
    a.colour = 0xFFFFFFFFu;
    a.normal[2] = 1;
    // Frame 0 has two triangles in mesh 0 and one in mesh 1; frame 1 exists in mesh 0 alone.
    fill_mesh(slot, 0, {{a, b, c, a, b, c}, {a, b, c}});
    fill_mesh(slot, 1, {{c, b, a}});
    mesh_array_resize(&slot->meshes, 3);  // a third mesh with no frames
    // Counts frame 0 across the meshes, 2 + 1 + 0 = 3, and leaves out the triangle of frame 1. An
    // empty slot or a slot number outside the table gives 0.
    EXPECT_EQ(cmd_3d_triangle_count(9), 3);
    EXPECT_EQ(cmd_3d_triangle_count(8), 0);
    EXPECT_EQ(cmd_3d_triangle_count(4096), 0);
    EXPECT_EQ(cmd_3d_triangle_count(-1), 0);

    RtArray out{};
    // Triangle numbers run on from mesh to mesh: 2 passes the two triangles of mesh 0. The result
    // has a row per vertex, with position in columns 0 to 2, texture coordinates in 3 and 4,
    // colour in 5 and the normal from 6.
    cmd_3d_triangle_data(9, 0, 2, &out);  // the first triangle of mesh 1
    ASSERT_EQ(out.d0, 3);
    ASSERT_EQ(out.d1, 9);
    EXPECT_EQ(*array_element_float(&out, 0, 0), 7);
    EXPECT_EQ(*array_element_float(&out, 2, 0), 1);
    EXPECT_EQ(*array_element_float(&out, 2, 3), 0.5);
    EXPECT_EQ(*array_element_float(&out, 2, 4), -0.25);
    // The colour is converted as an unsigned number, so full white does not come out as -1.
    EXPECT_EQ(*array_element_float(&out, 2, 5), 4294967295.0);
    EXPECT_EQ(*array_element_float(&out, 2, 8), 1);
    // Frame 1 exists only in mesh 0, so triangle 0 of frame 1 is there.
    cmd_3d_triangle_data(9, 1, 0, &out);
    EXPECT_EQ(*array_element_float(&out, 1, 1), 5);
    // One past the last triangle, negative numbers, a slot outside the table and an empty slot.
    // The array still comes back as 3 x 9, filled with zeros, so nothing remains of the triangle
    // read before.
    for (auto args : {std::vector<int32_t>{9, 0, 3}, {9, 1, 1}, {9, -1, 0}, {9, 0, -1},
                      {4096, 0, 0}, {8, 0, 0}}) {
        cmd_3d_triangle_data(args[0], args[1], args[2], &out);
        ASSERT_EQ(out.count, 27);
        for (int32_t k = 0; k < 27; ++k) {
            EXPECT_EQ(static_cast<double*>(out.data)[k], 0.0) << args[0] << " " << args[2];
        }
    }
    array_release_float(&out);
}

TEST_F(Commands3dTest, CollisionCommandsConvertTheirShapes) {
    ObjectSlot* slot = engine3d_slot(e(), 3);
    // One triangle standing in the plane z = 0 from (0, 0) up to (0, 4).
    fill_mesh(slot, 0, {{vertex(-1, 0, 0), vertex(1, 0, 0), vertex(0, 4, 0)}});
    // The radius comes before the centre: radius 0.5 at (0, 1, 0.3) is 0.3 from the plane and
    // hits, while 0.6 away misses.
    EXPECT_EQ(cmd_3d_collide_sphere(3, 0, 0.5, 0, 1, 0.3), 1);
    EXPECT_EQ(cmd_3d_last_hit_triangle(), 0);
    EXPECT_EQ(cmd_3d_collide_sphere(3, 0, 0.5, 0, 1, 0.6), 0);
    // Height runs along y: a tall thin box above the triangle's top reaches down to it.
    EXPECT_EQ(cmd_3d_collide_box(3, 0, 0, 5, 0, 0.2, 3, 0.2), 1);
    // With the 3 moved from height to width, the box's underside is no lower than 4.8 and clears
    // the triangle's top at y = 4.
    EXPECT_EQ(cmd_3d_collide_box(3, 0, 0, 5, 0, 3, 0.2, 0.2), 0);
    EXPECT_EQ(cmd_3d_collide_box(3, 0, 0, 2, 1, 0.2, 0.2, 2.2), 1);  // depth along z
    EXPECT_EQ(cmd_3d_collide_box(3, 0, 0, 2, 1, 2.2, 0.2, 0.2), 0);
    // The last three numbers are a direction, not a second point, so the ray from z = 5 meets the
    // plane after 5 units. A miss returns 0.
    EXPECT_NEAR(cmd_3d_collide_ray(3, 0, 0, 1, 5, 0, 0, -1), 5.0, 1e-6);
    EXPECT_EQ(cmd_3d_collide_ray(3, 0, 5, 1, 5, 0, 0, -1), 0.0);
    // Width, height and depth are full sizes.
    EXPECT_EQ(cmd_3d_sphere_in_box(0, 0, 2.5, 0.6, 2, 2, 4), 1);
    // A depth of 4 puts the face at z = 2, which is 0.5 from the centre at 2.5: radius 0.6 reaches
    // it and 0.4 does not.
    EXPECT_EQ(cmd_3d_sphere_in_box(0, 0, 2.5, 0.4, 2, 2, 4), 0);
}

TEST_F(Commands3dTest, ProjectAndUnprojectThroughTheRendererViewport) {
    frustum_matrix_build(-4.0f / 3, 4.0f / 3, -1, 1, 1, 100, e()->projection_matrix);
    matrix_identity(e()->view_matrix);
    double x = -1, y = -1, z = -1;
    ASSERT_EQ(cmd_3d_project(1, 2, -5, &x, &y, &z), 1);
    // x / depth is 0.2, or 0.15 of the half width 4/3, so the pixel is 320 + 0.15 * 320 = 368.
    // Upwards, 2 / 5 = 0.4 gives 240 - 0.4 * 240 = 144, as rows count down.
    EXPECT_NEAR(x, 368, 1e-3);
    EXPECT_NEAR(y, 144, 1e-3);
    // The command turns a downward pixel row y into 479 - y.
    double wx = x, wy = y, wz = z;
    // Projecting gives 480 minus the GL height, but unprojecting uses 479 - y. Taking 1 off makes
    // the two agree: 479 - 143 = 336 = 480 - 144.
    ASSERT_EQ(cmd_3d_unproject(wx, wy - 1, wz, &x, &y, &z), 1);
    EXPECT_NEAR(x, 1, 1e-3);
    EXPECT_NEAR(y, 2, 1e-3);
    EXPECT_NEAR(z, -5, 1e-3);

    // A viewport in the top half of the window maps back as well.
    renderer_.viewport = ViewportRecord{0, 0, 640, 240};
    frustum_matrix_build(-8.0f / 3, 8.0f / 3, -1, 1, 1, 100, e()->projection_matrix);
    ASSERT_EQ(cmd_3d_project(1, 2, -5, &wx, &wy, &wz), 1);
    EXPECT_LT(wy, 120);
    ASSERT_EQ(cmd_3d_unproject(wx, wy - 1, wz, &x, &y, &z), 1);
    EXPECT_NEAR(x, 1, 1e-3);
    EXPECT_NEAR(y, 2, 1e-3);
    EXPECT_NEAR(z, -5, 1e-3);

    // No projection for a point in the eye's plane: the variables keep their values.
    x = y = z = 7;
    EXPECT_EQ(cmd_3d_project(1, 2, 0, &x, &y, &z), 0);
    EXPECT_EQ(x, 7);
}

TEST_F(Commands3dTest, LoadingANameFoundNowhereEmptiesTheSlot) {
    ObjectSlot* slot = engine3d_slot(e(), 12);
    // The slot starts out filled and in use, so the checks below show that a failed load discards
    // the old model instead of keeping it.
    fill_mesh(slot, 0, {{vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)}});
    slot->in_use = 1;
    cmd_3d_load_object(RtString("no/such/model.vxk"), 12);
    EXPECT_EQ(slot->in_use, 0);
    EXPECT_EQ(slot->meshes.count, 0);
    cmd_3d_scale_object(4096, 2, 2, 2);  // outside the table: nothing
    cmd_3d_scale_object(-1, 2, 2, 2);
}

TEST(Commands3dWithoutEngine, CommandsBeforeStartUpDoNothing) {
    ASSERT_EQ(engine_3d, nullptr);
    cmd_3d_set_cull_mode(5);
    // The mode is normalised and saved even with no engine to apply it to.
    EXPECT_EQ(cmd_3d_saved_cull_mode, 1);
    cmd_3d_set_camera(1, 2, 3, 4, 5, 6);
    cmd_3d_rotate(1, 2, 3, 4);
    EXPECT_EQ(cmd_3d_free_slot(), -1);
    EXPECT_EQ(cmd_3d_collide_sphere(0, 0, 1, 0, 0, 0), 0);
    EXPECT_EQ(cmd_3d_triangle_count(0), 0);
    double x = 3;
    EXPECT_EQ(cmd_3d_project(0, 0, -1, &x, &x, &x), 0);
    // The outputs share one variable, which keeps its 3 because a failed projection writes
    // nothing.
    EXPECT_EQ(x, 3);
    RtArray out{};
    cmd_3d_triangle_data(0, 0, 0, &out);
    // The result is still given its 3 x 9 shape, so a caller can index it without an engine.
    EXPECT_EQ(out.count, 27);
    array_release_float(&out);
    // The cull mode saved above lives outside any fixture and would otherwise stay set after this
    // test.
    cmd_3d_static_init();
}
