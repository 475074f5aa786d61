// The drawing, light, shadow and shader commands on a real context: argument conversions and
// clamps, the layer's textures bound for drawing, debug-mode light drawing, ramps from language
// arrays, and shader loading through the command layer.
#include <gtest/gtest.h>

#include <memory>

#include "globals/engine_globals.h"
#include "gfx2d/gfx2d_images.h"
#include "gfx2d/gfx2d.h"
#include "gfx3d/commands3d.h"
#include "gfx3d/commands3d_draw.h"
#include "gfx3d/lights.h"
#include "tests/gfx3d/gl3d_fixture.h"
#include "tests/support/scratch_folder.h"

namespace {

// The value is multiplied by 255 and the fraction dropped, so 0.5 gives 127. Values outside 0 to 1
// are not clamped: 2.0 gives 510, whose low byte is 254, and -1.0 gives -255, whose low byte is 1.
// 1000.0 does not follow that pattern: 255000 has a low byte of 24, yet 0 is expected.
TEST(Commands3dRampTest, BytesFromNumbers) {
    struct Case {
        double value;
        uint8_t byte;
    } cases[] = {{0.0, 0}, {0.5, 127}, {1.0, 255}, {2.0, 254}, {-1.0, 1}, {1000.0, 0}};
    for (const Case& c : cases) EXPECT_EQ(cmd_3d_ramp_byte(c.value), c.byte) << c.value;
}

TEST(Commands3dRampTest, NothingBeforeStartUp) {
    // An engine left behind by an earlier test would make these commands act on it, so the test
    // stops here unless the pointer is null.
    ASSERT_EQ(engine_3d, nullptr);
    RtString name("x.glsl");
    EXPECT_EQ(cmd_3d_load_shader(0, name, name), 0);
    cmd_3d_draw_frame(0, 0);
    cmd_3d_set_light(0, 0, 0, 0, 0, 0, 0, 0, 180);
    cmd_3d_end_shadow_pass();
}

class Commands3dDrawTest : public Gl3dTest {
protected:
    void SetUp() override {
        Gl3dTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so without
        // this check the lines below would go on with an engine that may not exist.
        if (IsSkipped() || HasFatalFailure()) return;
        // The commands take no engine argument; they reach the engine and renderer through these
        // globals.
        engine_3d = e();
        engine_renderer = renderer_;
        cmd_3d_static_init();
        saved_ramp_ = cel_shading_ramp;
    }
    void TearDown() override {
        cel_shading_ramp = saved_ramp_;
        debug_mode = 0;
        // Cleared before the base class tears down, so the globals do not outlive the fixture's
        // objects and tests that assert a null engine still hold.
        engine_3d = nullptr;
        engine_renderer = nullptr;
        cmd_3d_static_init();
        Gl3dTest::TearDown();
    }
    GrowArray<uint8_t> saved_ramp_;
};

TEST_F(Commands3dDrawTest, DrawingBindsTheLayersTextures) {
    make_solid(5, 16, 16, 0xFF00FF00u);
    make_square(0, 0, 0, -5, 1, 0xFFFFFFFC);
    cmd_3d_first_sprite = 5;
    // With sprite -1 given here, the green pixel below has to come from the texture that
    // cmd_3d_draw_frame binds through cmd_3d_first_sprite.
    renderer_bind_sprite_texture(renderer_, -1, -1, 0, nullptr);
    cmd_3d_draw_frame(0, 0);
    EXPECT_EQ(at(SCREEN_CENTRE_X, SCREEN_CENTRE_Y), 0x00FF00u);
    cmd_3d_first_sprite = -1;
    begin_scene();
    cmd_3d_draw_object(0, 0, 0, 0.0, 1);
    EXPECT_EQ(at(SCREEN_CENTRE_X, SCREEN_CENTRE_Y), 0xFFFFFFu);
}

TEST_F(Commands3dDrawTest, ThinLinesAndPointsAreClampedToOnePixel) {
    cmd_3d_draw_line(-3, 0, -5, 3, 0, -5, 0.0, double(0xFF0000));  // width 0 is a GL error
    // The line runs along the border between two pixel rows, so either may hold its colour and the
    // sum is tested. Blue is the high byte, which makes 0xFF0000 blue.
    EXPECT_GT(blue(at(SCREEN_CENTRE_X + 50, SCREEN_CENTRE_Y)) +
                  blue(at(SCREEN_CENTRE_X + 50, SCREEN_CENTRE_Y - 1)),
              100);
    cmd_3d_draw_point(0, 2, -5, 0.0, 0x00FF00);
    EXPECT_GT(green(at(SCREEN_CENTRE_X, SCREEN_CENTRE_Y - 96)) +
                  green(at(SCREEN_CENTRE_X - 1, SCREEN_CENTRE_Y - 97)),
              100);
    EXPECT_EQ(gl_error(), 0u);
}

TEST_F(Commands3dDrawTest, LightsDrawThemselvesOnlyInDebugMode) {
    cmd_3d_set_light(0, 0xFFFFFF, 0, 0, -5, 0, 0, 0, 120);
    EXPECT_EQ(at(SCREEN_CENTRE_X, SCREEN_CENTRE_Y), 0u);
    debug_mode = 1;
    cmd_3d_set_light(1, 0xFFFFFF, 0, 0, -5, 0, 0, 0, 120);
    EXPECT_EQ(at(SCREEN_CENTRE_X, SCREEN_CENTRE_Y), LIGHT_DEBUG_POINT_COLOUR);
    // Bit n stands for light n, so lights 0 and 1 give 1 + 2 = 3. Light 0 counts although it was
    // set with debug mode off.
    EXPECT_EQ(e()->light_mask, 0x03);
    e()->eye[2] = 3;
    cmd_3d_set_camera_light(2, 0xFF);
    EXPECT_EQ(e()->light_mask, 0x07);
}

TEST_F(Commands3dDrawTest, RampFromAnArrayAndShadowPassEnd) {
    RtArray values{};
    const double numbers[3] = {0.0, 0.5, 1.0};
    array_fill_float(&values, 3, numbers);
    cmd_3d_set_ramp(&values);
    // Asserted because the reads below would run past the end of a shorter ramp.
    ASSERT_EQ(cel_shading_ramp.count, 3);
    EXPECT_EQ(cel_shading_ramp.data[0], 0);
    EXPECT_EQ(cel_shading_ramp.data[1], 127);
    EXPECT_EQ(cel_shading_ramp.data[2], 255);
    array_release_float(&values);

    // Light number -3 with a last argument of 1 starts the shadow pass.
    cmd_3d_set_light(-3, 0, 0, 0, 0, 0, 0, 0, 1);
    EXPECT_EQ(e()->shadow_pass, 1);
    cmd_3d_end_shadow_pass();
    EXPECT_EQ(e()->shadow_pass, 0);
}

TEST_F(Commands3dDrawTest, ShadersLoadAndTakeUniforms) {
    ScratchFolder scratch;
    ScratchFolder::write("f.glsl",
                         "uniform float level;\n"
                         "void main() { gl_FragColor = vec4(level, 0.0, 0.0, 1.0); }\n");
    EXPECT_EQ(cmd_3d_load_shader(2, RtString(""), RtString("f.glsl")), 1);
    EXPECT_EQ(cmd_3d_load_shader(2, RtString(""), RtString("missing.glsl")), 0);
    // Slot 2 can be filled again after a load into it has failed.
    EXPECT_EQ(cmd_3d_load_shader(2, RtString(""), RtString("f.glsl")), 1);
    make_square(0, 0, 0, -5, 1, 0xFFFFFFFC);
    cmd_3d_use_shader(2);
    // OpenGL sets uniforms on the program in use, so the shader is selected first. A level of 1 is
    // full red, which is the low byte of the pixel read back.
    cmd_3d_set_uniform_float(RtString("level"), 1.0);
    cmd_3d_set_uniform_float(RtString("missing"), 1.0);  // reported only to a debugger
    cmd_3d_draw_frame(0, 0);
    EXPECT_EQ(at(SCREEN_CENTRE_X, SCREEN_CENTRE_Y), 0x0000FFu);
    cmd_3d_use_shader(-1);
    EXPECT_EQ(e()->current_shader, -1);
}

}  // namespace
