// Collision and picking against a tiny object in a slot, placed by the transform stack, and the
// projection of points to the window and back.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "gfx3d/camera.h"
#include "gfx3d/object_collision.h"
#include "gfx3d/transforms.h"
#include "tests/gfx3d/engine_fixture.h"

namespace {

struct P3 {
    float x, y, z;
};

MeshVertex vertex(P3 p) {
    MeshVertex v{};
    v.pos[0] = p.x;
    v.pos[1] = p.y;
    v.pos[2] = p.z;
    return v;
}

// Appends a frame holding the triangles, with a bounding sphere around them.
void add_frame(MeshObjectX* mesh, std::initializer_list<P3> points, P3 centre, float radius) {
    ASSERT_TRUE(grow_array_reserve(&mesh->frames, mesh->frames.count + 1));
    AnimFrame& frame = mesh->frames.data[mesh->frames.count++];
    for (const P3& p : points) ASSERT_TRUE(grow_array_append(&frame.triangles, vertex(p)));
    frame.centre[0] = centre.x;
    frame.centre[1] = centre.y;
    frame.centre[2] = centre.z;
    frame.radius = radius;
}

constexpr int32_t SLOT = 7;

class ObjectCollisionTest : public ::testing::Test {
protected:
    void SetUp() override {
        transform_reset_stack(e());
        slot_ = engine3d_slot(e(), SLOT);
        ASSERT_NE(slot_, nullptr);
        mesh_array_resize(&slot_->meshes, 1);
        // Triangle 0 in the plane z = 0, triangle 1 the same at z = -2.
        add_frame(&slot_->meshes.data[0],
                  {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -2}, {1, 0, -2}, {0, 1, -2}},
                  {0.3f, 0.3f, -1}, 1.6f);
        slot_->in_use = 1;
        last_hit_vertex = 123;
    }
    Veviveve3D* e() { return holder_.get(); }
    MeshObjectX* mesh(int i = 0) { return &slot_->meshes.data[i]; }

    Engine3dHolder holder_;
    ObjectSlot* slot_ = nullptr;
};

}  // namespace

TEST_F(ObjectCollisionTest, SphereHitsNamesTheTriangleAndQuickAcceptsTheFirstVertex) {
    struct Case {
        P3 c;
        float r;
        uint8_t hit;
        int32_t vertex;
        const char* what;
    } cases[] = {
        {{0.05f, 0.05f, 0.05f}, 0.2f, 1, -1, "holds the list's first vertex"},
        {{0.3f, 0.3f, 0.2f}, 0.25f, 1, 0, "cuts triangle 0"},
        {{0.3f, 0.3f, -2.2f}, 0.25f, 1, 3, "cuts triangle 1 only"},
        {{0.3f, 0.3f, -1}, 0.5f, 0, -1, "between the two"},
        {{5, 5, 5}, 0.5f, 0, -1, "outside the bounding sphere"},
    };
    for (const Case& c : cases) {
        last_hit_vertex = 55;
        EXPECT_EQ(engine3d_collide_sphere(e(), SLOT, 0, c.r, c.c.x, c.c.y, c.c.z), c.hit)
            << c.what;
        EXPECT_EQ(last_hit_vertex, c.vertex) << c.what;
    }
    // "No hit" and "hit on triangle 0" read the same.
    EXPECT_EQ(engine3d_last_hit_triangle(), 0);
    engine3d_collide_sphere(e(), SLOT, 0, 0.25f, 0.3f, 0.3f, -2.2f);
    EXPECT_EQ(engine3d_last_hit_triangle(), 1);
}

TEST_F(ObjectCollisionTest, MissingFramesEmptySlotsAndBadNumbersGiveNoHit) {
    EXPECT_EQ(engine3d_collide_sphere(e(), SLOT, 1, 0.25f, 0.3f, 0.3f, 0.2f), 0);
    EXPECT_EQ(engine3d_collide_sphere(e(), SLOT, -1, 0.25f, 0.3f, 0.3f, 0.2f), 0);
    EXPECT_EQ(engine3d_collide_sphere(e(), SLOT + 1, 0, 0.25f, 0.3f, 0.3f, 0.2f), 0);
    EXPECT_EQ(engine3d_collide_sphere(e(), -1, 0, 0.25f, 0.3f, 0.3f, 0.2f), 0);
    EXPECT_EQ(engine3d_collide_sphere(e(), 4096, 0, 0.25f, 0.3f, 0.3f, 0.2f), 0);
    EXPECT_EQ(engine3d_collide_ray(e(), 4096, 0, 0.2f, 0.2f, 5, 0, 0, -1), 0.0f);
    EXPECT_EQ(engine3d_collide_cone(e(), -3, 0, 0.2f, 0.2f, 5, 0, 0, -1, 10), 0.0f);

    // A frame missing from the first mesh does not stop the search: the second mesh has one.
    mesh_array_resize(&slot_->meshes, 2);
    add_frame(mesh(1), {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}}, {9, 9, 9}, 0.1f);
    add_frame(mesh(1), {{5, 5, 5}, {6, 5, 5}, {5, 6, 5}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
              {1, 1, 1}, 10);
    EXPECT_EQ(engine3d_collide_sphere(e(), SLOT, 1, 0.25f, 0.3f, 0.3f, 0.2f), 1);
    EXPECT_EQ(last_hit_vertex, 3);

    // A list of two vertices holds no triangle.
    AnimFrame& short_frame = mesh(0)->frames.data[0];
    short_frame.triangles.count = 2;
    EXPECT_EQ(mesh_collide_sphere(e(), mesh(0), 0, 5, 0.3f, 0.3f, 0.2f), 0);
    EXPECT_EQ(mesh_collide_ray(e(), mesh(0), 0, 0.2f, 0.2f, 5, 0, 0, -1), 0.0f);
}

TEST_F(ObjectCollisionTest, ObjectMatrixPlacesTheTestButScaleIsNotUndone) {
    // Moved to (5, 0, 0): a sphere at (5.3, 0.3, 0.4) meets triangle 0 in object space.
    transform_set_position(e(), 5, 0, 0);
    EXPECT_EQ(engine3d_collide_sphere(e(), SLOT, 0, 0.45f, 5.3f, 0.3f, 0.4f), 1);
    EXPECT_EQ(last_hit_vertex, 0);
    EXPECT_EQ(engine3d_collide_sphere(e(), SLOT, 0, 0.45f, 0.3f, 0.3f, 0.4f), 0);
    // Turned a quarter about z: world (-0.3, 0.3) is object (0.3, 0.3).
    transform_set_position(e(), 0, 0, 0);
    transform_rotate(e(), 90, 0, 0, 1);
    EXPECT_EQ(engine3d_collide_sphere(e(), SLOT, 0, 0.25f, -0.3f, 0.3f, 0.2f), 1);
    EXPECT_EQ(engine3d_collide_sphere(e(), SLOT, 0, 0.25f, 0.3f, -0.3f, 0.2f), 0);
    // Scaled by 2: the query point is carried by the matrix's upper 3 x 3 as it stands, so
    // world (0.15, 0.15, 0.1) lands on (0.3, 0.3, 0.2) against the unscaled vertices.
    transform_set_position(e(), 0, 0, 0);
    transform_set_scale(e(), 2, 2, 2);
    EXPECT_EQ(engine3d_collide_sphere(e(), SLOT, 0, 0.25f, 0.15f, 0.15f, 0.1f), 1);
    EXPECT_EQ(engine3d_collide_sphere(e(), SLOT, 0, 0.25f, 0.3f, 0.3f, 0.2f), 0);
}

TEST_F(ObjectCollisionTest, BoxOverlapsAndItsAxesTurnWithTheObject) {
    const float x[3] = {0.3f, 0, 0}, y[3] = {0, 0.3f, 0};
    const float thin[3] = {0, 0, 0.3f}, deep[3] = {0, 0, 0.6f};
    const float above[3] = {0.25f, 0.25f, 0.5f}, low[3] = {0.25f, 0.25f, -2};
    EXPECT_EQ(engine3d_collide_box(e(), SLOT, 0, above, x, y, thin), 0);
    EXPECT_EQ(last_hit_vertex, -1);
    EXPECT_EQ(engine3d_collide_box(e(), SLOT, 0, above, x, y, deep), 1);
    EXPECT_EQ(last_hit_vertex, 0);
    EXPECT_EQ(engine3d_collide_box(e(), SLOT, 0, low, x, y, thin), 1);
    EXPECT_EQ(last_hit_vertex, 3);
    const float far_away[3] = {10, 0, 0};
    EXPECT_EQ(engine3d_collide_box(e(), SLOT, 0, far_away, x, y, deep), 0);
    // A quarter turn about x stands the object's z axis along world -y: the long axis given
    // along world y now reaches down through triangle 0's plane.
    transform_rotate(e(), 90, 1, 0, 0);
    const float tall[3] = {0, 0.6f, 0}, flat[3] = {0, 0, 0.3f};
    const float turned_centre[3] = {0.25f, -0.5f, 0.25f};  // object (0.25, 0.25, 0.5)
    EXPECT_EQ(engine3d_collide_box(e(), SLOT, 0, turned_centre, x, flat, tall), 1);
    EXPECT_EQ(engine3d_collide_box(e(), SLOT, 0, turned_centre, x, flat, y), 0);
}

TEST_F(ObjectCollisionTest, RayGivesTheNearestFrontHitElseTheNearestBehind) {
    struct Case {
        P3 o, d;
        float distance;
        int32_t vertex;
        const char* what;
    } cases[] = {
        {{0.2f, 0.2f, 10}, {0, 0, -2}, 10, 0, "direction normalised"},
        {{0.2f, 0.2f, -1}, {0, 0, 1}, 1, 0, "one ahead, one behind"},
        {{0.2f, 0.2f, -1}, {0, 0, -1}, 1, 3, "the other way"},
        {{0.2f, 0.2f, -5}, {0, 0, -1}, -3, 3, "both behind: the nearer"},
        {{0.2f, 0.2f, 5}, {1, 0, 0}, 0, -1, "parallel to both"},
        {{3, 3, 5}, {0, 0, -1}, 0, -1, "beside both"},
    };
    for (const Case& c : cases) {
        last_hit_vertex = 77;
        EXPECT_NEAR(engine3d_collide_ray(e(), SLOT, 0, c.o.x, c.o.y, c.o.z, c.d.x, c.d.y, c.d.z),
                    c.distance, 1e-5f)
            << c.what;
        EXPECT_EQ(last_hit_vertex, c.vertex) << c.what;
    }
    // Across meshes: the smallest positive distance wins, else the negative nearest 0.
    mesh_array_resize(&slot_->meshes, 2);
    add_frame(mesh(1), {{0, 0, 3}, {1, 0, 3}, {0, 1, 3}}, {0.3f, 0.3f, 3}, 1);
    EXPECT_NEAR(engine3d_collide_ray(e(), SLOT, 0, 0.2f, 0.2f, 10, 0, 0, -1), 7, 1e-5f);
    EXPECT_NEAR(engine3d_collide_ray(e(), SLOT, 0, 0.2f, 0.2f, 10, 0, 0, 1), -7, 1e-5f);
    EXPECT_NEAR(engine3d_collide_ray(e(), SLOT, 0, 0.2f, 0.2f, 1, 0, 0, 1), 2, 1e-5f);
    // The last mesh examined leaves its own answer in last_hit_vertex.
    EXPECT_EQ(last_hit_vertex, 0);
    // Moved by (0, 0, 4), triangle 0 sits at z = 4.
    transform_set_position(e(), 0, 0, 4);
    EXPECT_NEAR(mesh_collide_ray(e(), mesh(0), 0, 0.2f, 0.2f, 10, 0, 0, -1), 6, 1e-5f);
}

TEST_F(ObjectCollisionTest, ConeHitsWithoutTouchingTheLastHit) {
    last_hit_vertex = 42;
    EXPECT_EQ(engine3d_collide_cone(e(), SLOT, 0, 0.2f, 0.2f, 5, 0, 0, -1, 10), 1.0f);
    EXPECT_EQ(engine3d_collide_cone(e(), SLOT, 0, 0.2f, 0.2f, 5, 0, 0, 1, 10), 0.0f);
    // Aimed beside the object, narrow: the bounding test rejects it; wide: the face is reached.
    EXPECT_EQ(engine3d_collide_cone(e(), SLOT, 0, 4, 0.2f, 5, 0, 0, -1, 5), 0.0f);
    EXPECT_EQ(engine3d_collide_cone(e(), SLOT, 0, 4, 0.2f, 5, 0, 0, -1, 60), 1.0f);
    EXPECT_EQ(last_hit_vertex, 42);
}

TEST_F(ObjectCollisionTest, SphereInBoxUsesTheCurrentObjectAxes) {
    last_hit_vertex = 42;
    transform_set_position(e(), 5, 0, 0);
    EXPECT_EQ(engine3d_sphere_in_box(e(), 6.5f, 0, 0, 0.6f, 1, 1, 1), 1);
    EXPECT_EQ(engine3d_sphere_in_box(e(), 6.5f, 0, 0, 0.4f, 1, 1, 1), 0);
    transform_rotate(e(), 90, 0, 0, 1);
    // The box's long x half size now lies along world y.
    EXPECT_EQ(engine3d_sphere_in_box(e(), 5, 2.5f, 0, 0.1f, 3, 1, 1), 1);
    EXPECT_EQ(engine3d_sphere_in_box(e(), 7.5f, 0, 0, 0.1f, 3, 1, 1), 0);
    EXPECT_EQ(last_hit_vertex, 42);
}

TEST(PointProjection, ProjectsAsWorkedOutByHandAndUnprojectsBack) {
    float projection[16], view[16];
    frustum_matrix_build(-4.0f / 3, 4.0f / 3, -1, 1, 1, 100, projection);
    matrix_identity(view);
    const ViewportRecord viewport{0, 0, 640, 480};
    float wx = 0, wy = 0, wz = 0;
    ASSERT_EQ(project_point(0, 0, -5, &wx, &wy, &wz, viewport, projection, view), 1);
    EXPECT_NEAR(wx, 320, 1e-3f);
    EXPECT_NEAR(wy, 240, 1e-3f);
    EXPECT_GT(wz, 0);
    EXPECT_LT(wz, 1);
    // (1, 2, -5): clip (0.75, 2, 3.0808, 5), so ndc (0.15, 0.4, 0.61616).
    ASSERT_EQ(project_point(1, 2, -5, &wx, &wy, &wz, viewport, projection, view), 1);
    EXPECT_NEAR(wx, 368, 1e-3f);
    EXPECT_NEAR(wy, 144, 1e-3f);
    EXPECT_NEAR(wz, 0.80808f, 1e-5f);
    float x = 0, y = 0, z = 0;
    ASSERT_EQ(unproject_point(wx, 480 - wy, wz, &x, &y, &z, viewport, projection, view), 1);
    EXPECT_NEAR(x, 1, 1e-3f);
    EXPECT_NEAR(y, 2, 1e-3f);
    EXPECT_NEAR(z, -5, 1e-3f);

    // Through a moved camera the same holds.
    look_at_build(3, 1, 4, 0, 0, -5, 0, 1, 0, view);
    ASSERT_EQ(project_point(0.5f, -0.5f, -5, &wx, &wy, &wz, viewport, projection, view), 1);
    ASSERT_EQ(unproject_point(wx, 480 - wy, wz, &x, &y, &z, viewport, projection, view), 1);
    EXPECT_NEAR(x, 0.5f, 2e-3f);
    EXPECT_NEAR(y, -0.5f, 2e-3f);
    EXPECT_NEAR(z, -5, 2e-3f);

    // A point in the eye's plane has clip w 0: no result, outputs untouched.
    matrix_identity(view);
    wx = wy = wz = -7;
    EXPECT_EQ(project_point(1, 2, 0, &wx, &wy, &wz, viewport, projection, view), 0);
    EXPECT_EQ(wx, -7);
    EXPECT_EQ(wy, -7);
    EXPECT_EQ(wz, -7);
}

TEST(PointProjection, ViewportOffsetAndSingularMatrices) {
    float projection[16], view[16];
    frustum_matrix_build(-1, 1, -1, 1, 1, 100, projection);
    matrix_identity(view);
    // A viewport 100 pixels down the window: its centre is 100 + 200 / 2 down.
    const ViewportRecord lower{40, 100, 200, 200};
    float wx = 0, wy = 0, wz = 0;
    ASSERT_EQ(project_point(0, 0, -5, &wx, &wy, &wz, lower, projection, view), 1);
    EXPECT_NEAR(wx, 140, 1e-3f);
    EXPECT_NEAR(wy, 200, 1e-3f);
    // Its top edge (ndc y 1) at y = 100.
    ASSERT_EQ(project_point(0, 5, -5, &wx, &wy, &wz, lower, projection, view), 1);
    EXPECT_NEAR(wy, 100, 1e-3f);

    // Singular projection x view: the identity stands in, and w stays 1.
    float zero[16] = {0};
    const ViewportRecord full{0, 0, 640, 480};
    float x = 9, y = 9, z = 9;
    ASSERT_EQ(unproject_point(480, 360, 0.75f, &x, &y, &z, full, zero, view), 1);
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_FLOAT_EQ(y, 0.5f);
    EXPECT_FLOAT_EQ(z, 0.5f);
    // A matrix whose inverse maps the point to w 0: no result.
    float flat[16];
    matrix_identity(flat);
    flat[11] = 2;  // w' = 2z + w, so the inverse gives w = w' - 2z': 0 for ndc z 0.5
    x = y = z = 9;
    EXPECT_EQ(unproject_point(480, 360, 0.75f, &x, &y, &z, full, flat, view), 0);
    EXPECT_EQ(x, 9);
}
