// The object-transform stack, the projection and view matrices and the frustum planes, checked
// against matrices and points worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "gfx3d/camera.h"
#include "gfx3d/frustum.h"
#include "gfx3d/transforms.h"
#include "tests/gfx3d/engine_fixture.h"

namespace {

constexpr float EPS = 1e-5f;

struct P3 {
    float x, y, z;
};

P3 apply(const float m[16], P3 p) {
    const float in[4] = {p.x, p.y, p.z, 1.0f};
    float out[4];
    matrix_transform4(out, m, in);
    return P3{out[0], out[1], out[2]};
}

void expect_point(P3 got, P3 want, const char* what) {
    EXPECT_NEAR(got.x, want.x, EPS) << what;
    EXPECT_NEAR(got.y, want.y, EPS) << what;
    EXPECT_NEAR(got.z, want.z, EPS) << what;
}

void expect_matrix(const float* got, const float* want, float eps, const char* what) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], eps) << what << " [" << i << "]";
}

class TransformTest : public ::testing::Test {
protected:
    void SetUp() override { transform_reset_stack(e()); }
    Veviveve3D* e() { return holder_.get(); }
    const float* composed() {
        engine3d_update_object_matrix(e());
        return transform_current(e())->matrix;
    }
    P3 map(P3 p) { return apply(composed(), p); }

    Engine3dHolder holder_;
};

}  // namespace

TEST_F(TransformTest, RotationAxesPrincipalDiagonalAndDegenerate) {
    // (angle, axis) -> where (0, 1, 0) and (1, 0, 0) go.
    struct Case {
        float angle, x, y, z;
        P3 y_to, x_to;
        const char* what;
    } cases[] = {
        {90, 0, 0, 5, {-1, 0, 0}, {0, 1, 0}, "+z, length ignored"},
        {90, 0, 0, -5, {1, 0, 0}, {0, -1, 0}, "-z"},
        {90, 5, 0, 0, {0, 0, 1}, {1, 0, 0}, "+x"},
        {90, 0, -2, 0, {0, 1, 0}, {0, 0, 1}, "-y"},
        {90, 0.00005f, 0.00005f, 0, {0, 1, 0}, {1, 0, 0}, "axis too short: skipped"},
        {90, 0, 0, 0, {0, 1, 0}, {1, 0, 0}, "zero axis: skipped"},
        {180, 1, 1, 0, {1, 0, 0}, {0, 1, 0}, "half turn about the diagonal swaps x and y"},
    };
    for (const Case& c : cases) {
        transform_reset_stack(e());
        transform_rotate(e(), c.angle, c.x, c.y, c.z);
        expect_point(map({0, 1, 0}), c.y_to, c.what);
        expect_point(map({1, 0, 0}), c.x_to, c.what);
    }
    // A principal axis gives the exact matrix, with no rounding left in the other entries.
    float m[16];
    ASSERT_TRUE(rotation_matrix(m, 90, 0, 0, 5));
    EXPECT_EQ(m[2], 0.0f);
    EXPECT_EQ(m[8], 0.0f);
    EXPECT_EQ(m[10], 1.0f);
    EXPECT_EQ(m[15], 1.0f);
    // 90 degrees about the normalised diagonal (1, 1, 0) / sqrt 2: the glRotatef matrix.
    ASSERT_TRUE(rotation_matrix(m, 90, 1, 1, 0));
    const float h = 0.70710678f;
    const float diagonal[16] = {0.5f, 0.5f, -h, 0, 0.5f, 0.5f, h, 0, h, -h, 0, 0, 0, 0, 0, 1};
    expect_matrix(m, diagonal, 1e-6f, "diagonal");
}

TEST_F(TransformTest, CompositionOrderScaleRotationsPositionQueuedMatrices) {
    // The rotation acts before the translation.
    transform_set_position(e(), 1, 0, 0);
    transform_rotate(e(), 90, 0, 0, 1);
    expect_point(map({1, 0, 0}), {1, 1, 0}, "rotate then translate");

    // The first queued rotation acts first: z takes x to y, then x takes y to z.
    transform_reset_stack(e());
    transform_rotate(e(), 90, 0, 0, 1);
    transform_rotate(e(), 90, 1, 0, 0);
    expect_point(map({1, 0, 0}), {0, 0, 1}, "z then x");

    // Scale before rotation; queued matrices after the translation, the last queued first.
    transform_reset_stack(e());
    transform_set_scale(e(), 2, 3, 4);
    transform_rotate(e(), 90, 0, 0, 1);
    float move[16], grow[16];
    matrix_identity(move);
    move[12] = 10;
    matrix_identity(grow);
    grow[0] = grow[5] = grow[10] = 2;
    transform_queue_matrix(e(), move);
    transform_queue_matrix(e(), grow);
    // (1, 1, 1) -> scale (2, 3, 4) -> z turn (-3, 2, 4) -> x2 (-6, 4, 8) -> +10 x (4, 4, 8)
    expect_point(map({1, 1, 1}), {4, 4, 8}, "scale, rotation, matrices");
    // Position joins between the rotation and the queued matrices.
    transform_set_position(e(), 0, 0, 1);
    transform_queue_matrix(e(), grow);
    expect_point(map({1, 0, 0}), {4, 0, 2}, "position restarts, scale kept");
}

TEST_F(TransformTest, LevelsCacheRecomposeRestartAndLimits) {
    transform_rotate(e(), 90, 0, 0, 1);
    expect_point(map({1, 0, 0}), {0, 1, 0}, "first composition");
    EXPECT_EQ(transform_current(e())->valid, 1);
    // A further rotation recomposes from the base with the whole queue.
    transform_rotate(e(), 90, 0, 0, 1);
    EXPECT_EQ(transform_current(e())->valid, 0);
    expect_point(map({1, 0, 0}), {-1, 0, 0}, "two quarter turns");
    // Setting the position drops the queue.
    transform_set_position(e(), 0, 0, 0);
    EXPECT_EQ(transform_current(e())->rotation_count, 0);
    expect_point(map({1, 0, 0}), {1, 0, 0}, "restart");

    // Seventeen quarter turns about z: the 17th is ignored, sixteen make four full turns.
    for (int i = 0; i < 17; ++i) transform_rotate(e(), 90, 0, 0, 1);
    EXPECT_EQ(transform_current(e())->rotation_count, 16);
    expect_point(map({1, 0, 0}), {1, 0, 0}, "16 turns");
    float shift[16];
    matrix_identity(shift);
    shift[13] = 1;
    for (int i = 0; i < 17; ++i) transform_queue_matrix(e(), shift);
    EXPECT_EQ(transform_current(e())->matrix_count, 16);
    expect_point(map({0, 0, 0}), {0, 16, 0}, "16 matrices");
}

TEST_F(TransformTest, PushBuildsOnTheLevelBelowPopReturnsUnchanged) {
    transform_set_position(e(), 5, 0, 0);
    transform_rotate(e(), 90, 0, 0, 1);
    transform_push(e());
    EXPECT_EQ(e()->current_level, 1);
    EXPECT_EQ(transform_current(e())->valid, 1);
    expect_point(map({1, 0, 0}), {5, 1, 0}, "fresh level = parent's matrix");
    transform_set_position(e(), 1, 0, 0);
    // child (1, 0, 0) -> +x 1 -> (2, 0, 0) -> parent turn (0, 2, 0) -> +5 x
    expect_point(map({1, 0, 0}), {5, 2, 0}, "child on parent");
    transform_pop(e());
    EXPECT_EQ(e()->current_level, 0);
    EXPECT_EQ(transform_current(e())->rotation_count, 1);
    expect_point(map({1, 0, 0}), {5, 1, 0}, "parent untouched");

    for (int i = 0; i < 20; ++i) transform_push(e());
    EXPECT_EQ(e()->current_level, 15);
    for (int i = 0; i < 15; ++i) transform_pop(e());
    EXPECT_EQ(e()->current_level, 0);
    expect_point(map({1, 0, 0}), {5, 1, 0}, "popped back to level 0");
    // Popping level 0 makes it fresh with the identity.
    transform_pop(e());
    EXPECT_EQ(e()->current_level, 0);
    EXPECT_EQ(transform_current(e())->rotation_count, 0);
    expect_point(map({1, 2, 3}), {1, 2, 3}, "pop on level 0");
}

TEST(CameraMatrices, PerspectiveOrthographicAndTangent) {
    float m[16];
    frustum_matrix_build(-1, 1, -1, 1, 1, 101, m);
    const float frustum[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1.02f, -1, 0, 0, -2.02f, 0};
    expect_matrix(m, frustum, 1e-6f, "symmetric frustum");
    frustum_matrix_build(0, 2, 1, 3, 2, 10, m);
    const float shifted[16] = {2, 0, 0, 0, 0, 2, 0, 0, 1, 2, -1.5f, -1, 0, 0, -5, 0};
    expect_matrix(m, shifted, 1e-6f, "off-centre frustum");
    ortho_matrix_build(-4, 4, -2, 2, 1, 11, m);
    const float ortho[16] = {0.25f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, -0.2f, 0, 0, 0, -1.2f, 1};
    expect_matrix(m, ortho, 1e-6f, "symmetric ortho");
    ortho_matrix_build(0, 4, 0, 2, -1, 1, m);
    EXPECT_FLOAT_EQ(m[12], -1);
    EXPECT_FLOAT_EQ(m[13], -1);
    EXPECT_FLOAT_EQ(m[14], 0);

    // Exact up to 90 degrees of field of view, short of the true tangent beyond.
    EXPECT_NEAR(projection_tangent(3.1415927f / 4), 1.0f, 1e-6f);
    EXPECT_NEAR(projection_tangent(3.1415927f / 6), std::tan(3.1415927f / 6), 1e-6f);
    EXPECT_NEAR(projection_tangent(170 * 3.1415927f / 360), 7.056f, 2e-3f);
}

TEST(CameraMatrices, LookAtFramesTheTarget) {
    float m[16];
    look_at_build(0, 0, 0, 0, 0, -1, 0, 1, 0, m);
    float identity[16];
    matrix_identity(identity);
    expect_matrix(m, identity, 0, "default camera");

    struct Case {
        P3 eye, target, up;
    } cases[] = {
        {{0, 0, 10}, {0, 0, 0}, {0, 1, 0}},
        {{10, 0, 0}, {0, 0, 0}, {0, 1, 0}},
        {{3, 4, 5}, {-1, 2, 0}, {0, 2, 0}},   // up need not be unit length
        {{0, 5, 0}, {0, 0, 0.1f}, {0, 1, 0}},  // looking almost straight down
    };
    for (const Case& c : cases) {
        look_at_build(c.eye.x, c.eye.y, c.eye.z, c.target.x, c.target.y, c.target.z, c.up.x,
                      c.up.y, c.up.z, m);
        float dx = c.target.x - c.eye.x, dy = c.target.y - c.eye.y, dz = c.target.z - c.eye.z;
        float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        expect_point(apply(m, c.eye), {0, 0, 0}, "eye at the origin");
        P3 t = apply(m, c.target);
        EXPECT_NEAR(t.x, 0, 1e-4f);
        EXPECT_NEAR(t.y, 0, 1e-4f);
        EXPECT_NEAR(t.z, -distance, 1e-4f);
        // The rows are orthonormal.
        for (int r = 0; r < 3; ++r) {
            for (int s = 0; s < 3; ++s) {
                float dot = m[r] * m[s] + m[4 + r] * m[4 + s] + m[8 + r] * m[8 + s];
                EXPECT_NEAR(dot, r == s ? 1.0f : 0.0f, 1e-5f);
            }
        }
    }
    // With the default up, looking along +x keeps world +y up and puts world +z on the right.
    look_at_build(0, 0, 0, 1, 0, 0, 0, 1, 0, m);
    expect_point(apply(m, {0, 1, 0}), {0, 1, 0}, "up stays up");
    expect_point(apply(m, {0, 0, 1}), {1, 0, 0}, "+z on the right");

    // Eye on the target and up along the view: nothing is divided by zero.
    look_at_build(1, 1, 1, 1, 1, 1, 0, 1, 0, m);
    for (float v : m) EXPECT_TRUE(std::isfinite(v));
    look_at_build(0, 0, 0, 0, 5, 0, 0, 1, 0, m);
    for (float v : m) EXPECT_TRUE(std::isfinite(v));
}

TEST(FrustumPlanes, PlanesOfAPerspectiveAndSphereTests) {
    float projection[16], view[16], planes[6][4];
    frustum_matrix_build(-1, 1, -1, 1, 1, 100, projection);
    matrix_identity(view);
    frustum_planes_from(projection, view, planes);
    const float near[4] = {0, 0, -1, -1}, far[4] = {0, 0, 1, 100};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(planes[5][k], near[k], 1e-5f) << "near " << k;
        EXPECT_NEAR(planes[4][k], far[k], 1e-3f) << "far " << k;
    }
    const float h = 0.70710678f;
    const float right[4] = {-h, 0, -h, 0}, top[4] = {0, -h, -h, 0};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(planes[0][k], right[k], 1e-6f);
        EXPECT_NEAR(planes[3][k], top[k], 1e-6f);
    }

    struct Case {
        P3 c;
        float r;
        uint8_t in;
        const char* what;
    } cases[] = {
        {{0, 0, -5}, 0, 1, "point ahead"},
        {{0, 0, 5}, 0, 0, "point behind"},
        {{0, 0, -0.5f}, 1, 1, "sphere across the near plane"},
        {{0, 0, -0.5f}, 0, 0, "point before the near plane"},
        {{0, 0, -101}, 0.5f, 0, "beyond far"},
        {{0, 0, -101}, 1.5f, 1, "reaching back over far"},
        {{6, 0, -5}, 1, 1, "0.707 outside the right plane, radius 1"},
        {{6, 0, -5}, 0.5f, 0, "radius 0.5"},
        {{0, -6, -5}, 0.5f, 0, "below"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frustum_planes_sphere(planes, c.c.x, c.c.y, c.c.z, c.r), c.in) << c.what;
    }

    // A camera moved to (0, 0, 50) carries the planes with it.
    look_at_build(0, 0, 50, 0, 0, 0, 0, 1, 0, view);
    frustum_planes_from(projection, view, planes);
    EXPECT_EQ(frustum_planes_sphere(planes, 0, 0, 0, 0), 1);
    EXPECT_EQ(frustum_planes_sphere(planes, 0, 0, 60, 0), 0);
    EXPECT_NEAR(planes[5][3], 49, 1e-4f);

    // A degenerate projection leaves finite planes.
    float zero[16] = {0};
    frustum_planes_from(zero, view, planes);
    for (auto& plane : planes) {
        for (float v : plane) EXPECT_TRUE(std::isfinite(v));
    }
}
