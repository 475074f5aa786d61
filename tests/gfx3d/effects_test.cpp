// The bump-light and cel-shading effects: the per-vertex values, the object-matrix inverse, the
// outline width, and real draws read back.
#include <gtest/gtest.h>

#include <cmath>

#include "gfx2d/gfx2d_images.h"
#include "gfx2d/gfx2d.h"
#include "gfx3d/draw.h"
#include "gfx3d/effects.h"
#include "gfx3d/lights.h"
#include "tests/gfx3d/gl3d_fixture.h"

namespace {

// The first tests call the effect functions directly and compare numbers; the later ones draw
// through the engine and read pixels. The functions pass data through globals: effect_prepare
// fills object_matrix_inverse from an object's matrix and uses it to turn the engine's light
// position into effect_light_object, from which effect_vertex_values works out what each vertex
// carries. The direct tests write those globals themselves, and the values stay behind afterwards,
// so a new test has to set each one it depends on. In the drawing tests light -1 switches on bump
// lighting and light -2 cel shading.
constexpr uint32_t RED = 0x0000FF;
constexpr uint32_t UNTINTED = 0xFFFFFFFC;

// The vertex sits at the origin, so the light position in effect_light_object is also the
// direction from the vertex to the light.
MeshVertex unit_vertex() {
    MeshVertex v{};
    v.normal[2] = 1.0f;
    return v;
}

// The first ramp coordinate is the cosine between normal and light direction, held within 0.05 ..
// 0.95. A light straight ahead gives 1 and becomes 0.95; one at the side gives 0 and becomes 0.05,
// the same as one behind. The light (0, 3, 3) gives 0.7071 and passes unchanged.
TEST(EffectValuesTest, CelRampCoordinates) {
    Engine3dHolder holder;
    Veviveve3D* e = holder.get();
    e->effect_kind = 2;
    MeshObjectX mesh;
    mesh.ramp_row_step = 0.25f;  // three palette colours: four rows
    struct Case {
        float lx, ly, lz, s;
    } cases[] = {{0, 0, 7, 0.95f}, {0, 0, -7, 0.05f}, {7, 0, 0, 0.05f}, {0, 3, 3, 0.70710677f}};
    const float none[3] = {0, 0, 0};
    for (const Case& c : cases) {
        effect_light_object[0] = c.lx, effect_light_object[1] = c.ly, effect_light_object[2] = c.lz;
        MeshVertex v = unit_vertex();
        v.palette_index = 2;
        effect_vertex_values(e, &mesh, &v, none, none);
        EXPECT_FLOAT_EQ(v.binormal[0], c.s) << c.lx << " " << c.ly << " " << c.lz;
        // The second coordinate picks the middle of the palette colour's row: (2 + 0.5) * 0.25 =
        // 0.625.
        EXPECT_FLOAT_EQ(v.binormal[1], 0.625f);
    }
    // The normal is taken normalised for the ramp.
    effect_light_object[0] = 0, effect_light_object[1] = 3, effect_light_object[2] = 3;
    MeshVertex v = unit_vertex();
    // Used at its length of 5, the normal would give 3.54 and end at the upper limit of 0.95.
    v.normal[2] = 5.0f;
    effect_vertex_values(e, &mesh, &v, none, none);
    EXPECT_FLOAT_EQ(v.binormal[0], 0.70710677f);
}

// The light direction is expressed along tangent, binormal and normal, then packed from -1 .. 1
// into 0 .. 1 as a colour. Straight along the normal it is (0, 0, 1), stored as (0.5, 0.5, 1);
// along the tangent it is (1, 0, 0), stored as (1, 0.5, 0.5).
TEST(EffectValuesTest, BumpLightVector) {
    Engine3dHolder holder;
    Veviveve3D* e = holder.get();
    e->effect_kind = 1;
    MeshObjectX mesh;
    const float tangent[3] = {1, 0, 0}, binormal[3] = {0, 1, 0};
    effect_light_object[0] = 0, effect_light_object[1] = 0, effect_light_object[2] = 4;
    MeshVertex v = unit_vertex();
    effect_vertex_values(e, &mesh, &v, tangent, binormal);
    EXPECT_FLOAT_EQ(v.light_vec[0], 0.5f);
    EXPECT_FLOAT_EQ(v.light_vec[1], 0.5f);
    EXPECT_FLOAT_EQ(v.light_vec[2], 1.0f);
    effect_light_object[0] = 4, effect_light_object[2] = 0;
    effect_vertex_values(e, &mesh, &v, tangent, binormal);
    EXPECT_FLOAT_EQ(v.light_vec[0], 1.0f);
    EXPECT_FLOAT_EQ(v.light_vec[2], 0.5f);
}

TEST(EffectMatrixTest, InverseAndSingularMatrices) {
    // Scale 2, a turn of 90 degrees about z, translation (1, 2, 3).
    const float m[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
    float inv[16];
    ASSERT_TRUE(effect_invert_matrix(m, inv));
    float product[16];
    matrix_multiply(product, m, inv);
    // In a 4 x 4 matrix the diagonal elements are 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-6f) << i;

    float singular[16];
    matrix_identity(singular);
    singular[5] = 0.0f;  // scale 0 in y
    EXPECT_FALSE(effect_invert_matrix(singular, inv));
    Engine3dHolder holder;
    holder.get()->effect_light[0] = 3, holder.get()->effect_light[1] = 4;
    // The light must be in effect_light before this call, which carries it into object space. With
    // no inverse to be had, the light (3, 4) goes through the singular matrix, whose y scale of 0
    // turns it into (3, 0).
    effect_prepare(holder.get(), singular);
    EXPECT_EQ(object_matrix_inverse[5], 0.0f);  // the matrix itself stands in
    EXPECT_FLOAT_EQ(effect_light_object[0], 3.0f);
    EXPECT_FLOAT_EQ(effect_light_object[1], 0.0f);
}

// The width is 0.003 times the eye's distance from the object's centre: 100 gives 0.3. Above half
// the radius, here 5, the outline is dropped and the width is 0; at distance 0 a tiny positive
// width remains.
TEST(EffectOutlineTest, WidthGrowsWithDistanceAndShrinksWithScale) {
    Engine3dHolder holder;
    Veviveve3D* e = holder.get();
    e->cone_tangent = 1.0f;
    AnimFrame frame;
    frame.radius = 10.0f;
    float m[16];
    matrix_identity(m);
    // The width function takes the eye into object space through this global, so the global must
    // match the matrix passed in and is worked out again when m changes.
    effect_invert_matrix(m, object_matrix_inverse);
    e->eye[2] = 100.0f;
    EXPECT_FLOAT_EQ(effect_outline_width(e, frame, m), 0.3f);
    e->eye[2] = 2000.0f;  // 6 is more than half the radius
    EXPECT_EQ(effect_outline_width(e, frame, m), 0.0f);
    e->eye[2] = 0.0f;
    EXPECT_FLOAT_EQ(effect_outline_width(e, frame, m), 1e-7f);
    // Scale 2 on every axis: the eye is 50 away in object space and the width is divided by 4.
    matrix_identity(m);
    m[0] = m[5] = m[10] = 2.0f;
    effect_invert_matrix(m, object_matrix_inverse);
    e->eye[2] = 100.0f;
    EXPECT_FLOAT_EQ(effect_outline_width(e, frame, m), 0.0375f);
}

using EffectDrawTest = Gl3dRampTest;

// At light z = 0 the corner (1, 1, -5) has a cosine of 5 / sqrt(27) = 0.96, already over the
// limit, so the whole square takes the ramp at 0.95. From z = -20 the light is behind and it takes
// the ramp at 0.05. The levels 255 and 100 belong to the default ramp, which the fixture brings in
// by emptying the list.
TEST_F(EffectDrawTest, CelShadingTakesTheRampByTheLight) {
    make_square(0, 0, 0, -5, 1, RED);
    struct Case {
        float light_z;
        int red_level;
    } cases[] = {{0.0f, 255}, {-20.0f, 100}};
    for (const Case& c : cases) {
        begin_scene();
        engine3d_set_light(e(), -2, 0xFFFFFF, 0, 0, c.light_z, 0, 0, 0, 1.0f, 0);
        engine3d_draw_object(e(), 0, 0, 0, 0, 0);
        const uint32_t pixel = at(SCREEN_CENTRE_X, SCREEN_CENTRE_Y);
        EXPECT_NEAR(red(pixel), c.red_level, 3) << c.light_z;
        EXPECT_EQ(green(pixel), 0) << c.light_z;
    }
    MeshObjectX* mesh = &engine3d_slot(e(), 0)->meshes.data[0];
    EXPECT_NE(mesh->ramp_texture, 0u);
    EXPECT_EQ(mesh->normals_done, 1);
    EXPECT_EQ(gl_error(), 0u);
}

// The outline is black, as is the cleared background, so a white floor is needed to make the ring
// visible. Column 420 lies between the cube's front face and the ring's outer edge; column 500 is
// past the ring but still on the floor. With cull mode 0 no ring is drawn.
TEST_F(EffectDrawTest, CelOutlineRingsAClosedMeshAndRestoresTheCullMode) {
    // A white floor far behind, then a cube of half side 2 at z = -8; its front face spans
    // window x 240 .. 399 and the outline pushes its sides out to about x 455.
    make_square(0, 0, 0, -40, 40, UNTINTED);
    add_frame(1, cube(0, 0, -8, 2, RED));
    finish(1);
    struct Case {
        int8_t cull;
        bool ring;
    } cases[] = {{1, true}, {0, false}};
    for (const Case& c : cases) {
        begin_scene();
        engine3d_set_cull_mode(e(), c.cull);
        engine3d_draw_object(e(), 0, 0, 0, 0, 0);
        engine3d_set_light(e(), -2, 0xFFFFFF, 0, 0, 0, 0, 0, 0, 1.0f, 0);
        engine3d_draw_object(e(), 1, 0, 0, 0, 0);
        // Ends the cel shading, so that the next pass draws its floor plainly as the first one
        // did.
        engine3d_set_light(e(), -2, 0xFFFFFF, 0, 0, 0, 0, 0, 0, 0.0f, 0);
        EXPECT_EQ(red(at(SCREEN_CENTRE_X, SCREEN_CENTRE_Y)) > 200, true) << int(c.cull);
        EXPECT_EQ(at(420, SCREEN_CENTRE_Y), c.ring ? 0u : 0xFFFFFFu) << int(c.cull);
        EXPECT_EQ(at(500, SCREEN_CENTRE_Y), 0xFFFFFFu) << int(c.cull);
        // Drawing the outline changes the cull mode for a while, and the caller's setting must be
        // back afterwards.
        EXPECT_EQ(e()->cull_mode, c.cull);
    }
    EXPECT_EQ(gl_error(), 0u);
}

TEST_F(EffectDrawTest, BumpLightingCombinesTheNormalMapWithTheLight) {
    make_solid(1, 16, 16, 0xFF00FF00u);  // colour texture
    make_solid(2, 16, 16, 0xFFFF8080u);  // normal map: every normal straight out
    make_square(0, 0, 0, -5, 1, UNTINTED);
    struct Case {
        float light_z;
        bool lit;
    } cases[] = {{0.0f, true}, {-20.0f, false}};
    for (const Case& c : cases) {
        begin_scene();
        renderer_bind_sprite_texture(renderer_, 1, 2, 0, nullptr);
        engine3d_set_light(e(), -1, 0xFFFFFF, 0, 0, c.light_z, 0, 0, 0, 1.0f, 0);
        engine3d_draw_object(e(), 0, 0, 0, 0, 0);
        const uint32_t pixel = at(SCREEN_CENTRE_X, SCREEN_CENTRE_Y);
        if (c.lit) {
            // The limit stays below 255 because the light vector is worked out at the corners,
            // where it leans sideways and its part along the normal is only about 0.96.
            EXPECT_GT(green(pixel), 230);
        } else {
            EXPECT_LT(green(pixel), 10);
        }
        EXPECT_EQ(red(pixel), 0);
    }
    EXPECT_EQ(engine3d_slot(e(), 0)->meshes.data[0].tangents_done, 1);
    EXPECT_EQ(gl_error(), 0u);
}

}  // namespace
