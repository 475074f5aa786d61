// The fixed-function lights read back from GL, the effect light, and the cel-shading ramp with
// the ramp textures made from it.
#include <gtest/gtest.h>

#include <vector>

#include "gfx3d/gl_release.h"
#include "gfx3d/lights.h"
#include "tests/gfx3d/gl3d_fixture.h"

namespace {

// Holds a four-float GL parameter by value, since a plain array could not be returned from a
// function.
struct Light4 {
    float v[4];
};

// Asks GL itself rather than the engine's own fields, so a test sees what really reached the
// light. The query must be one that returns at most four floats, as position, diffuse and specular
// do. The zeros show if GL rejects the query and writes nothing.
Light4 light_value(int32_t i, GLenum what) {
    Light4 out{{0, 0, 0, 0}};
    glGetLightfv(GLenum(GL_LIGHT0 + i), what, out.v);
    return out;
}

// The tolerance absorbs the rounding of normalised directions and of colour bytes turned into
// floats; the label tells which of many similar checks failed.
void expect4(Light4 got, float a, float b, float c, float d, const char* what) {
    EXPECT_NEAR(got.v[0], a, 1e-5f) << what;
    EXPECT_NEAR(got.v[1], b, 1e-5f) << what;
    EXPECT_NEAR(got.v[2], c, 1e-5f) << what;
    EXPECT_NEAR(got.v[3], d, 1e-5f) << what;
}

using LightTest = Gl3dTest;

// Light 9 lands on light 1 (9 mod 8), hence mask 0x02; light 3 adds 0x08 to make 0x0A. A call with
// colour, direction and angle all zero clears that light's bit, and GL_LIGHTING stays on until the
// mask is empty.
TEST_F(LightTest, NumbersWrapAndTheLastLightOffSwitchesLightingOff) {
    engine3d_set_light(e(), 9, 0xFFFFFF, 0, 0, 0, 0, 0, -1, 180.0f, 0);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
    EXPECT_EQ(e()->light_mask, 0x02);
    engine3d_set_light(e(), 3, 0xFFFFFF, 0, 0, 0, 0, 0, -1, 180.0f, 0);
    EXPECT_EQ(e()->light_mask, 0x0A);
    engine3d_set_light(e(), 3, 0, 0, 0, 0, 0, 0, 0, 0.0f, 0);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT3));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    engine3d_set_light(e(), 1, 0, 0, 0, 0, 0, 0, 0, 0.0f, 0);
    EXPECT_EQ(e()->light_mask, 0);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

TEST_F(LightTest, DirectionalPointSpotAndDefaultLights) {
    // The model-view is the identity, so GL reports positions as given.
    engine3d_set_light(e(), 0, 0x0000FF, 0, 0, 0, 0, -1, 0, 180.0f, 0);
    // GL wants the place the light comes from, so the direction (0, -1, 0) comes back negated, and
    // w = 0 marks it as directional.
    expect4(light_value(0, GL_POSITION), 0, 1, 0, 0, "rays down: light above");
    // Colours hold red in the low byte, so 0x0000FF is red and not blue.
    expect4(light_value(0, GL_DIFFUSE), 1, 0, 0, 1, "red");
    expect4(light_value(0, GL_SPECULAR), 0, 0, 0, 1, "no specular");

    engine3d_set_light(e(), 1, 0x00FF00, 1, 2, 3, 0, 0, -1, 120.0f, 0);
    // w = 1 makes this a position, not a direction.
    expect4(light_value(1, GL_POSITION), 1, 2, 3, 1, "point light");
    expect4(light_value(1, GL_SPECULAR), 0, 1, 0, 1, "point light specular");
    float cutoff = 0;
    glGetLightfv(GL_LIGHT1, GL_SPOT_CUTOFF, &cutoff);
    // GL accepts a cutoff of 0 to 90 degrees or exactly 180, so the 120 given here ends as 180,
    // which means light in every direction.
    EXPECT_EQ(cutoff, 180.0f);

    engine3d_set_light(e(), 2, 0xFFFFFF, 0, 0, 5, 0, 0, -2, 45.0f, 0);
    glGetLightfv(GL_LIGHT2, GL_SPOT_CUTOFF, &cutoff);
    EXPECT_EQ(cutoff, 45.0f);
    float direction[3] = {0, 0, 0};
    glGetLightfv(GL_LIGHT2, GL_SPOT_DIRECTION, direction);
    // The direction went in as (0, 0, -2) and reads back with unit length.
    EXPECT_NEAR(direction[2], -1.0f, 1e-5f);

    engine3d_set_light(e(), 4, 0xFFFFFF, 0, 0, 0, 0, 0, 0, 30.0f, 0);
    // With no direction to normalise the light falls back to +z, but the nonzero angle keeps it
    // from counting as switched off.
    expect4(light_value(4, GL_POSITION), 0, 0, 1, 0, "all zero: along +z");
    expect4(light_value(4, GL_SPECULAR), 0, 0, 0, 1, "all zero: no specular");

    // The camera light looks from the eye toward the origin.
    e()->eye[0] = 0, e()->eye[1] = 0, e()->eye[2] = 10;
    engine3d_set_camera_light(e(), 5, 0xFFFFFF);
    expect4(light_value(5, GL_POSITION), 0, 0, 1, 0, "camera at +z");
    // An eye at the origin leaves no direction to look along, so the same +z fallback must apply.
    e()->eye[2] = 0;
    engine3d_set_camera_light(e(), 5, 0xFFFFFF);
    expect4(light_value(5, GL_POSITION), 0, 0, 1, 0, "camera at the origin");
    EXPECT_EQ(gl_error(), 0u);
}

TEST_F(LightTest, DebugDrawingShowsThePointAndTheSpotLine) {
    // A spot at (0, 0, -5) pointing right: a point at the centre and a line toward +x.
    engine3d_set_light(e(), 0, 0xFFFFFF, 0, 0, -5, 1, 0, 0, 30.0f, 1);
    EXPECT_EQ(at(SCREEN_CENTRE_X, SCREEN_CENTRE_Y), LIGHT_DEBUG_POINT_COLOUR);
    EXPECT_EQ(at(SCREEN_CENTRE_X + 100, SCREEN_CENTRE_Y), LIGHT_DEBUG_LINE_COLOUR);
    EXPECT_EQ(at(SCREEN_CENTRE_X - 100, SCREEN_CENTRE_Y), 0u);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));  // switched off only for the drawing
    // The pixel at +100 still holds the first light's line; without a new scene the check for no
    // line would fail.
    begin_scene();
    engine3d_set_light(e(), 1, 0xFFFFFF, 0, 0, -5, 1, 0, 0, 120.0f, 1);
    EXPECT_EQ(at(SCREEN_CENTRE_X, SCREEN_CENTRE_Y), LIGHT_DEBUG_POINT_COLOUR);
    EXPECT_EQ(at(SCREEN_CENTRE_X + 100, SCREEN_CENTRE_Y), 0u);  // a point light has no line
}

// Negative numbers do not wrap onto the GL lights. For -1, -2 and -7 the angle acts as a switch:
// any nonzero value tried here, even -0.5, turns the effect on, and 0 turns it off.
TEST_F(LightTest, EffectLightKindsAndSwitchingOff) {
    engine3d_set_light(e(), -1, 0x123456, 1, 2, 3, 0, 0, 0, 1.0f, 0);
    EXPECT_EQ(e()->effect_active, 1);
    EXPECT_EQ(e()->effect_kind, 1);
    EXPECT_EQ(e()->effect_colour, 0x123456u);
    EXPECT_EQ(e()->effect_light[2], 3.0f);
    engine3d_set_light(e(), -2, 0x654321, 7, 8, 9, 0, 0, 0, 0.0f, 0);
    EXPECT_EQ(e()->effect_active, 0);
    EXPECT_EQ(e()->effect_kind, 2);
    // Switching off still records the new kind but leaves the colour and position of the earlier
    // call in place.
    EXPECT_EQ(e()->effect_colour, 0x123456u);
    EXPECT_EQ(e()->effect_light[0], 1.0f);
    engine3d_set_light(e(), -7, 0, 0, 0, 0, 0, 0, 0, -0.5f, 0);
    EXPECT_EQ(e()->effect_active, 1);
    EXPECT_EQ(e()->effect_kind, 2);
    // -3 starts and ends the stencil pass.
    engine3d_set_light(e(), -3, 0, 0, 0, 0, 0, 0, 0, 1.0f, 0);
    EXPECT_EQ(e()->shadow_pass, 1);
    EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
    engine3d_set_light(e(), -3, 0, 0, 0, 0, 0, 0, 0, 0.0f, 0);
    EXPECT_EQ(e()->shadow_pass, 0);
    EXPECT_EQ(e()->effect_active, 0);
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
}

TEST(RampTextureTest, SizesAndTexels) {
    // The widths fit four texels per ramp byte, rounded up to a power of two and held between 64
    // and 512: 17 bytes need 68, so 128, while 200 would need 800 and stop at 512.
    EXPECT_EQ(ramp_texture_width(16), 64);
    EXPECT_EQ(ramp_texture_width(17), 128);
    EXPECT_EQ(ramp_texture_width(200), 512);
    EXPECT_EQ(ramp_texture_width(1), 64);
    // Rows round up to a power of two, with at least one row even for an empty palette.
    EXPECT_EQ(ramp_texture_rows(0), 1);
    EXPECT_EQ(ramp_texture_rows(3), 4);
    EXPECT_EQ(ramp_texture_rows(4), 4);
    EXPECT_EQ(ramp_texture_rows(16384), 16384);
    EXPECT_EQ(ramp_texture_rows(16385), 16385);  // doubling would pass 32767

    GrowArray<uint8_t> ramp;
    grow_array_reserve(&ramp, DEFAULT_CEL_RAMP_LENGTH);
    // Writes straight into the array without a bounds check, so the reserve above must cover the
    // whole ramp.
    for (uint8_t b : default_cel_ramp) ramp.data[ramp.count++] = b;
    GrowArray<uint32_t> palette;
    grow_array_reserve(&palette, 3);
    palette.data[palette.count++] = 0x0000FF;
    palette.data[palette.count++] = 0x808080;
    palette.data[palette.count++] = 0xFFFFFFFF;
    // Each texel is the row's colour scaled by the column's ramp byte: row 1, column 8 gives 128 *
    // 160 / 255 = 80.3, stored as 80.
    struct Case {
        int32_t row, column;
        uint8_t r, g, b;
    } cases[] = {
        {0, 0, 100, 0, 0},     {0, 3, 100, 0, 0},   {0, 4, 160, 0, 0},   {0, 27, 160, 0, 0},
        {0, 28, 207, 0, 0},    {0, 31, 207, 0, 0},  {0, 32, 255, 0, 0},  {0, 63, 255, 0, 0},
        {1, 8, 80, 80, 80},    {2, 0, 100, 100, 100}, {2, 63, 255, 255, 255},
        {3, 4, 160, 0, 0},  // rows beyond the palette repeat colour 0
    };
    for (const Case& c : cases) {
        uint8_t t[4];
        ramp_texel(palette, ramp, 64, c.row, c.column, t);
        EXPECT_EQ(t[0], c.r) << c.row << "," << c.column;
        EXPECT_EQ(t[1], c.g) << c.row << "," << c.column;
        EXPECT_EQ(t[2], c.b) << c.row << "," << c.column;
        EXPECT_EQ(t[3], 255);
    }
    // An empty palette counts as untinted.
    GrowArray<uint32_t> empty;
    uint8_t t[4];
    ramp_texel(empty, ramp, 64, 0, 4, t);
    EXPECT_EQ(t[0], 160);
    EXPECT_EQ(t[2], 160);
}

class RampTest : public Gl3dRampTest {
protected:
    // The ramp texture's texels, bytes as GL stores them read back as RGBA.
    std::vector<uint8_t> texels(const MeshObjectX* mesh, int* width, int* height) {
        glBindTexture(GL_TEXTURE_2D, mesh->ramp_texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, height);
        std::vector<uint8_t> out(size_t(*width) * size_t(*height) * 4);
        // Rows must follow one another without padding, because the buffer is sized as width *
        // height * 4.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        return out;
    }
};

// Both upload orders must read back as the same RGBA texels, so the checks in the loop do not
// depend on bgra.
TEST_F(RampTest, TextureInBothUploadOrdersAndTheDefaultRamp) {
    std::vector<TestVertex> tri = {
        {0, 0, -5, 0x0000FF}, {0, 1, -5, 0x00FF00}, {1, 1, -5, 0x0000FF}};
    add_frame(0, tri);
    MeshObjectX* mesh = finish(0);
    ASSERT_EQ(mesh->colour_palette.count, 3);  // marker, red, green
    for (uint8_t bgra : {uint8_t(0), uint8_t(1)}) {
        mesh_build_ramp_texture(mesh, bgra);
        EXPECT_EQ(cel_shading_ramp.count, DEFAULT_CEL_RAMP_LENGTH);
        // One row of four: the three palette entries round up to 4 rows, and 1 / 4 = 0.25.
        EXPECT_FLOAT_EQ(mesh->ramp_row_step, 0.25f);
        int w = 0, h = 0;
        std::vector<uint8_t> t = texels(mesh, &w, &h);
        ASSERT_EQ(w, 64);
        ASSERT_EQ(h, 4);
        // Row 1 is red, column 4 ramp byte 160.
        const uint8_t* p = &t[(size_t(1) * 64 + 4) * 4];
        EXPECT_EQ(p[0], 160) << int(bgra);
        EXPECT_EQ(p[1], 0) << int(bgra);
        EXPECT_EQ(p[2], 0) << int(bgra);
        EXPECT_EQ(p[3], 255) << int(bgra);
        const uint32_t name = mesh->ramp_texture;
        mesh_build_ramp_texture(mesh, bgra);  // already there: nothing
        EXPECT_EQ(mesh->ramp_texture, name);
        // Setting a ramp drops the texture; otherwise the second pass would find one already built
        // and never try the other order.
        engine3d_set_ramp(e(), nullptr, 0);
        EXPECT_EQ(mesh->ramp_texture, 0u);
        cel_shading_ramp.count = 0;  // the next build fills in the default again
    }
    EXPECT_EQ(gl_error(), 0u);
}

int32_t deleted_textures = 0;
// Adds the number of names, so one call with two textures counts the same as two calls with one
// each.
void count_texture_deletes(int32_t n, const uint32_t*) { deleted_textures += n; }

// Uses two slots far apart, so a walk that stops early would leave the second texture behind.
TEST_F(RampTest, SettingTheRampDiscardsEveryRampTexture) {
    make_square(0, 0, 0, -5, 1, 0x0000FF);
    make_square(4095, 0, 0, -5, 1, 0x0000FF);
    MeshObjectX* a = &engine3d_slot(e(), 0)->meshes.data[0];
    MeshObjectX* b = &engine3d_slot(e(), 4095)->meshes.data[0];
    mesh_build_ramp_texture(a, 0);
    mesh_build_ramp_texture(b, 0);
    const GlReleaseCalls saved = gl_release_calls;
    gl_release_calls.delete_textures = count_texture_deletes;
    deleted_textures = 0;
    const uint8_t bytes[3] = {0, 127, 255};
    engine3d_set_ramp(e(), bytes, 3);
    // Restored before the checks, because a failing ASSERT_EQ returns at once and would leave the
    // counting hook in place for later tests.
    gl_release_calls = saved;
    EXPECT_EQ(deleted_textures, 2);
    EXPECT_EQ(a->ramp_texture, 0u);
    EXPECT_EQ(b->ramp_texture, 0u);
    ASSERT_EQ(cel_shading_ramp.count, 3);
    EXPECT_EQ(cel_shading_ramp.data[1], 127);
    // A negative length ignores the bytes and leaves a one-byte ramp of 255.
    engine3d_set_ramp(e(), bytes, -1);
    ASSERT_EQ(cel_shading_ramp.count, 1);
    EXPECT_EQ(cel_shading_ramp.data[0], 255);
}

}  // namespace
