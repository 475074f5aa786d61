// Entering 3D, the camera and the scene switches on a real GL context, read back from GL, and
// the axes and debug shapes drawn into the window (run under Xvfb).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "globals/engine_globals.h"
#include "gfx2d/gfx2d.h"
#include "gfx3d/camera.h"
#include "gfx3d/commands3d.h"
#include "gfx3d/debug_shapes.h"
#include "gfx3d/frustum.h"
#include "gfx3d/gl_queries.h"
#include "gfx3d/scene_switches.h"
#include "gfx3d/transforms.h"
#include "tests/support/gl_window_fixture.h"
#include "tests/gfx3d/engine_fixture.h"

namespace {

// Elements are in GL's column-major order, so index 14 in a failure message is column 3, row 2. An
// eps of 0 asks for exact equality, which suits matrices that are copied or loaded rather than
// computed.
void expect_matrix(const float* got, const float* want, float eps, const char* what) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], eps) << what << " [" << i << "]";
}

// Reads the engine's own record of a switch, not GL. Tests check it beside gl_query_enabled,
// because a record that disagrees with GL could make a later switch look already done.
int cache_state(uint32_t capability) {
    return gl_state_cache.states[gl_state_cache_index(capability)];
}

class SceneGlTest : public GlWindowTest {
protected:
    // The base set-up can skip the test or fail, and then nothing below may touch renderer_.
    // holder_ stays null in that case.
    void SetUp() override {
        GlWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Both caches are globals that outlive a test, so what an earlier test left in them must
        // not be taken for this test's GL state.
        gl_state_cache_reset();
        engine3d_colour_cache_invalidate();
        renderer_->global_alpha = 1.0f;
        renderer_set_viewport(renderer_, 0, 0, 0, 0);
        holder_ = new Engine3dHolder(renderer_);
    }
    // gtest runs this even after a skipped or failed set-up, when deleting the null holder_ does
    // nothing. The holder was built on renderer_, so it goes before the base class tears down.
    void TearDown() override {
        delete holder_;
        holder_ = nullptr;
        GlWindowTest::TearDown();
    }
    Veviveve3D* e() { return holder_->get(); }

    // RGBA of the whole window, rows from the bottom.
    std::vector<uint8_t> read_window() {
        std::vector<uint8_t> pixels(640 * 480 * 4);
        gl_read_pixels_rgba(0, 0, 640, 480, pixels.data());
        return pixels;
    }
    // Pixels in the box around (x, y) (GL rows) whose colour is mostly the given channel.
    static int count_channel(const std::vector<uint8_t>& p, int x, int y, int half, int channel) {
        // The box is 2 * half + 1 pixels on a side, so half 2 looks at 25 pixels. That leaves room
        // for a line to land a pixel or two from the worked-out position.
        int n = 0;
        for (int yy = y - half; yy <= y + half; ++yy) {
            for (int xx = x - half; xx <= x + half; ++xx) {
                // A box may hang over the window's edge; the pixels outside are skipped, since
                // indexing them would read a wrong row or run past the buffer.
                if (xx < 0 || yy < 0 || xx >= 640 || yy >= 480) continue;
                const uint8_t* c = &p[4 * (yy * 640 + xx)];
                // Strong means above 128 while the other two colour channels stay at 64 or below,
                // so white and grey count for no channel. Alpha is not looked at.
                bool strong = c[channel] > 128;
                bool others_weak = true;
                for (int k = 0; k < 3; ++k) {
                    if (k != channel && c[k] > 64) others_weak = false;
                }
                if (strong && others_weak) ++n;
            }
        }
        return n;
    }

    Engine3dHolder* holder_ = nullptr;
};

}  // namespace

TEST_F(SceneGlTest, EnterPerspectiveSetsViewportProjectionCameraAndState) {
    // Everything from here to the transform calls is set to a value that entering 3D must replace,
    // so the checks below cannot pass on leftovers. The viewport is square, which makes the aspect
    // 1.
    renderer_set_viewport(renderer_, 80, 0, 480, 480);
    renderer_->clear_depth_once = 0;
    e()->texture_offset[0] = 3;
    e()->sphere_map = 1;
    e()->effect_active = 1;
    engine3d_set_up_vector(e(), 1, 0, 0);
    transform_push(e());
    transform_set_position(e(), 1, 2, 3);

    engine3d_enter_3d(e(), 1, 100, 90);

    int32_t v[4];
    gl_viewport_get(v);
    EXPECT_EQ(v[0], 80);
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(v[2], 480);
    EXPECT_EQ(v[3], 480);
    float want[16], gl[16];
    // With a 90 degree field of view the half height at near 1 is tan 45 = 1, and 480 / 480 keeps
    // the half width at 1 too.
    frustum_matrix_build(-1, 1, -1, 1, 1, 100, want);
    expect_matrix(e()->projection_matrix, want, 1e-6f, "projection");
    gl_query_floats(GL_QUERY_PROJECTION_MATRIX, gl);
    expect_matrix(gl, want, 1e-6f, "GL projection");
    float identity[16];
    matrix_identity(identity);
    expect_matrix(e()->view_matrix, identity, 0, "view");
    gl_query_floats(GL_QUERY_MODELVIEW_MATRIX, gl);
    expect_matrix(gl, identity, 0, "GL model-view");
    EXPECT_EQ(gl_query_int(GL_QUERY_MATRIX_MODE), GL_VALUE_MODELVIEW);
    // Plane 5 is the near plane, stored as normal and offset with the inside positive: -z - 1 >= 0
    // means z <= -1. Plane 4 is the far one, whose offset 100 puts its limit at z = -100.
    EXPECT_NEAR(e()->frustum_planes[5][2], -1, 1e-6f);
    EXPECT_NEAR(e()->frustum_planes[5][3], -1, 1e-6f);
    EXPECT_NEAR(e()->frustum_planes[4][3], 100, 1e-3f);

    EXPECT_EQ(renderer_->clear_depth_once, 1);
    EXPECT_EQ(e()->near_plane, 1);
    EXPECT_EQ(e()->far_plane, 100);
    EXPECT_EQ(e()->up_vector[0], 0);
    EXPECT_EQ(e()->up_vector[1], 1);
    EXPECT_EQ(e()->target[2], -1);
    EXPECT_EQ(e()->texture_offset[0], 0);
    EXPECT_EQ(e()->sphere_map, 0);
    EXPECT_EQ(e()->effect_active, 0);
    EXPECT_EQ(e()->current_level, 0);
    EXPECT_EQ(transform_current(e())->position[0], 0);
    // -1 stands for no sprite bound, so the next textured draw cannot assume that a texture from
    // the 2D side is still in place.
    EXPECT_EQ(bound_sprite, -1);

    EXPECT_EQ(e()->cull_mode, 0);
    EXPECT_EQ(cache_state(GL_CAP_CULL_FACE), 0);
    EXPECT_FALSE(gl_query_enabled(GL_CAP_CULL_FACE));
    EXPECT_EQ(gl_query_int(GL_QUERY_FRONT_FACE), GL_VALUE_CCW);
    EXPECT_TRUE(gl_query_enabled(GL_CAP_DEPTH_TEST));
    EXPECT_EQ(gl_query_int(GL_QUERY_DEPTH_FUNC), GL_VALUE_LESS);
    EXPECT_EQ(gl_query_int(GL_QUERY_SHADE_MODEL), GL_VALUE_SMOOTH);
    EXPECT_TRUE(gl_query_enabled(GL_CAP_DITHER));
    for (uint32_t off : {GL_CAP_FOG, GL_CAP_LIGHTING, GL_CAP_STENCIL_TEST, GL_CAP_NORMALIZE,
                         GL_CAP_LINE_SMOOTH, GL_CAP_POINT_SMOOTH, GL_CAP_POLYGON_SMOOTH,
                         GL_CAP_AUTO_NORMAL}) {
        // GL and the cache are checked separately for each switch; the capability number in the
        // message tells which one failed.
        EXPECT_FALSE(gl_query_enabled(off)) << off;
        EXPECT_EQ(cache_state(off), 0) << off;
    }
}

TEST_F(SceneGlTest, FieldOfViewChoosesProjectionAndConeTangent) {
    renderer_set_viewport(renderer_, 0, 0, 480, 480);
    // 1.553343 radians is 89 degrees. The perspective cases fit a cone of the field of view plus 5
    // degrees, held at 89: 60 gives 65, while 85 would give 90, where the tangent blows up, and
    // gets 89.
    const float tan89 = std::tan(1.553343f);
    struct Case {
        float fov;
        float m5;  // 1 / half height at near 1 (perspective) or 1 / half height (orthographic)
        float m11;
        float cone;
    } cases[] = {
        {90, 1, -1, tan89},
        {60, 1.7320508f, -1, std::tan(65 * 0.017453292f)},
        {85, 1.0913085f, -1, tan89},
        {170, 1 / 7.056f, -1, tan89},  // the polynomial falls short of tan 85 degrees
        {-90, 0.01f, 0, tan89},        // orthographic, half height 100 x near
        {0, 1, 0, tan89},              // nothing to project: identity
    };
    for (const Case& c : cases) {
        // The same engine is entered again for each case, so every entry has to replace the
        // projection and cone of the one before. Element 11 tells the kinds apart: -1 makes clip w
        // equal -z, 0 leaves out the perspective divide.
        engine3d_enter_3d(e(), 1, 100, c.fov);
        EXPECT_NEAR(e()->projection_matrix[5], c.m5, 2e-3f * c.m5) << c.fov;
        EXPECT_NEAR(e()->projection_matrix[0], c.m5, 2e-3f * c.m5) << c.fov;
        EXPECT_EQ(e()->projection_matrix[11], c.m11) << c.fov;
        EXPECT_NEAR(e()->cone_tangent, c.cone, 1e-4f * c.cone) << c.fov;
        // The checks above see only three elements of the matrix; this one catches an infinity or
        // NaN in the rest, which matters most for the field of view of 0.
        for (float x : e()->projection_matrix) EXPECT_TRUE(std::isfinite(x)) << c.fov;
    }
    // The orthographic depth range runs from near to far.
    engine3d_enter_3d(e(), 2, 12, -60);
    // With near 2 and far 12, element 10 is -2 / (12 - 2) = -0.2 and element 14 is -(12 + 2) / (12
    // - 2) = -1.4.
    EXPECT_NEAR(e()->projection_matrix[10], -0.2f, 1e-6f);
    EXPECT_NEAR(e()->projection_matrix[14], -1.4f, 1e-6f);
}

TEST_F(SceneGlTest, TurnedScreensAndTargetsKeepTheDrawingViewport) {
    renderer_->orientation = 1;
    renderer_set_viewport(renderer_, 10, 20, 100, 50);
    int32_t v2d[4], v3d[4];
    // Taken before entering 3D, this is the rectangle the 2D side gave GL for the turned screen.
    // Entering must arrive at the same four numbers, or 2D and 3D drawing would not line up.
    gl_viewport_get(v2d);
    engine3d_enter_3d(e(), 1, 100, 90);
    gl_viewport_get(v3d);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v3d[i], v2d[i]) << i;
    // The projection keeps the upright aspect (100 / 50); GL gets it turned: x' = y, y' = -x.
    const float* p = e()->projection_matrix;
    EXPECT_NEAR(p[0] * 2, p[5], 1e-6f);
    float gl[16];
    gl_query_floats(GL_QUERY_PROJECTION_MATRIX, gl);
    for (int c = 0; c < 4; ++c) {
        // 4 * c + r is row r of column c. GL's row 0 is the upright row 1 and its row 1 is the
        // upright row 0 negated, while the depth row is not turned.
        EXPECT_NEAR(gl[4 * c + 0], p[4 * c + 1], 1e-6f) << c;
        EXPECT_NEAR(gl[4 * c + 1], -p[4 * c + 0], 1e-6f) << c;
        EXPECT_NEAR(gl[4 * c + 2], p[4 * c + 2], 1e-6f) << c;
    }

    // On an off-screen target rows count from the bottom of the target's image.
    renderer_->orientation = 0;
    // Target 3 points to sprite 5, whose image height is needed to turn the row round. The
    // viewport is written straight into the renderer, so GL first hears of it when 3D is entered.
    renderer_->current_target = 3;
    renderer_->targets[3].sprite = 5;
    renderer_->sprites[5].image_height = 256;
    renderer_->viewport = ViewportRecord{4, 8, 128, 64};
    engine3d_enter_3d(e(), 1, 100, 90);
    gl_viewport_get(v3d);
    EXPECT_EQ(v3d[0], 4);
    // The rectangle starts 8 rows below the top and is 64 high, so its lower edge is 256 - 64 - 8
    // = 184 rows above the bottom of the image.
    EXPECT_EQ(v3d[1], 256 - 64 - 8);
    EXPECT_EQ(v3d[2], 128);
    EXPECT_EQ(v3d[3], 64);
    EXPECT_NEAR(e()->projection_matrix[0] * 2, e()->projection_matrix[5], 1e-6f);
    // The target and its sprite were made up for this test, so they are taken back before the
    // fixture tears down.
    renderer_->current_target = -1;
    renderer_->targets[3].sprite = -1;
    renderer_->sprites[5].image_height = 0;
}

TEST_F(SceneGlTest, CameraLoadsTheViewAndMovesTheFrustum) {
    engine3d_enter_3d(e(), 1, 100, 90);
    // The moved transform must be gone after the camera call, as the position check below shows.
    // The up vector of length 2 checks that it is normalised: element 5 of the view still comes
    // out as 1.
    transform_set_position(e(), 4, 4, 4);
    engine3d_set_up_vector(e(), 0, 2, 0);
    engine3d_set_camera(e(), 0, 0, 10, 0, 0, 0);
    float gl[16];
    gl_query_floats(GL_QUERY_MODELVIEW_MATRIX, gl);
    expect_matrix(gl, e()->view_matrix, 0, "loaded view");
    // The eye is at z = 10 looking down at the origin, so the world origin lies 10 in front of it,
    // at view z = -10.
    EXPECT_FLOAT_EQ(e()->view_matrix[14], -10);
    EXPECT_EQ(transform_current(e())->position[0], 0);
    EXPECT_NEAR(e()->frustum_planes[5][3], 9, 1e-4f);  // near plane now at z = 9
    EXPECT_EQ(engine3d_sphere_in_frustum(e(), 0, 0, 0, 0), 1);
    // z = 9.5 is only 0.5 from the eye, in front of the near plane: 9 - 9.5 = -0.5. A point there
    // is rejected, but a radius of 1 reaches back across the plane and is accepted.
    EXPECT_EQ(engine3d_sphere_in_frustum(e(), 0, 0, 9.5f, 0), 0);
    EXPECT_EQ(engine3d_sphere_in_frustum(e(), 0, 0, 9.5f, 1), 1);
    // The up vector is only stored; the next camera uses it.
    engine3d_set_up_vector(e(), 1, 0, 0);
    EXPECT_FLOAT_EQ(e()->view_matrix[5], 1);
    engine3d_set_camera(e(), 0, 0, 10, 0, 0, 0);
    EXPECT_FLOAT_EQ(e()->view_matrix[1], 1);  // world x is now view y
}

TEST_F(SceneGlTest, CullDepthAndFogSwitches) {
    engine3d_enter_3d(e(), 2, 50, 60);
    // Modes 1 and -1 both switch culling on and differ only in which winding counts as the front:
    // clockwise for 1, counter-clockwise for -1.
    engine3d_set_cull_mode(e(), 1);
    EXPECT_TRUE(gl_query_enabled(GL_CAP_CULL_FACE));
    EXPECT_EQ(gl_query_int(GL_QUERY_FRONT_FACE), GL_VALUE_CW);
    engine3d_set_cull_mode(e(), -1);
    EXPECT_EQ(gl_query_int(GL_QUERY_FRONT_FACE), GL_VALUE_CCW);
    EXPECT_TRUE(gl_query_enabled(GL_CAP_CULL_FACE));
    engine3d_set_cull_mode(e(), 0);
    EXPECT_FALSE(gl_query_enabled(GL_CAP_CULL_FACE));
    engine3d_set_cull_mode(e(), 2);  // stored, nothing switched
    EXPECT_EQ(e()->cull_mode, 2);
    // Culling is still off from mode 0 and the winding still counter-clockwise from mode -1, which
    // shows that mode 2 reached neither switch.
    EXPECT_FALSE(gl_query_enabled(GL_CAP_CULL_FACE));
    EXPECT_EQ(gl_query_int(GL_QUERY_FRONT_FACE), GL_VALUE_CCW);

    engine3d_set_depth_test(e(), 0);
    EXPECT_FALSE(gl_query_enabled(GL_CAP_DEPTH_TEST));
    engine3d_set_depth_test(e(), 1);
    EXPECT_TRUE(gl_query_enabled(GL_CAP_DEPTH_TEST));

    float f[4];
    engine3d_set_fog(e(), 0x0080FF, 0, 0, 0);  // linear, from near to far
    EXPECT_TRUE(gl_query_enabled(GL_CAP_FOG));
    EXPECT_EQ(gl_query_int(GL_QUERY_FOG_MODE), GL_VALUE_LINEAR);
    gl_query_floats(GL_QUERY_FOG_START, f);
    // Start and end were both given as 0, so the near and far values 2 and 50 from entering 3D
    // take their place.
    EXPECT_FLOAT_EQ(f[0], 2);
    gl_query_floats(GL_QUERY_FOG_END, f);
    EXPECT_FLOAT_EQ(f[0], 50);
    gl_query_floats(GL_QUERY_FOG_COLOR, f);
    // Red is in the low byte of the colour: 0x0080FF is red 255, green 128 and blue 0.
    EXPECT_NEAR(f[0], 1, 1e-6f);
    EXPECT_NEAR(f[1], 128 / 255.0f, 1e-6f);
    EXPECT_NEAR(f[2], 0, 1e-6f);
    EXPECT_NEAR(f[3], 0, 1e-6f);
    engine3d_set_fog(e(), 0x00FF00, 0, 5, 20);
    gl_query_floats(GL_QUERY_FOG_START, f);
    EXPECT_FLOAT_EQ(f[0], 5);
    // For the exponential mode the third number is the density instead of a start distance.
    engine3d_set_fog(e(), 0xFF0000, 1, 0.25f, 99);
    EXPECT_EQ(gl_query_int(GL_QUERY_FOG_MODE), GL_VALUE_EXP);
    gl_query_floats(GL_QUERY_FOG_DENSITY, f);
    EXPECT_FLOAT_EQ(f[0], 0.25f);
    // Colour -1 switches fog off and leaves mode and colour alone.
    engine3d_set_fog(e(), -1, 0, 1, 2);
    EXPECT_FALSE(gl_query_enabled(GL_CAP_FOG));
    EXPECT_EQ(gl_query_int(GL_QUERY_FOG_MODE), GL_VALUE_EXP);
    gl_query_floats(GL_QUERY_FOG_COLOR, f);
    // Blue is still 1 from 0xFF0000, and the mode is still exponential although the call passed 0,
    // the linear one.
    EXPECT_NEAR(f[2], 1, 1e-6f);
}

TEST_F(SceneGlTest, AxesDrawRedAlongXGreenAlongYAndRestoreState) {
    gl_clear_colour_set(0, 0, 0, 1);
    gl_clear_buffers(true, true);
    engine3d_enter_3d(e(), 1, 1000, 90);
    renderer_->global_alpha = 0.75f;
    engine3d_draw_axes(e(), 0, 0, -50);
    gl_finish();
    std::vector<uint8_t> p = read_window();
    // Aspect 4:3 at distance 50: the x arrow's 20 units reach 96 pixels right of the centre,
    // the y arrow's 96 pixels up.
    EXPECT_GT(count_channel(p, 370, 240, 2, 0), 0) << "red along x";
    EXPECT_GT(count_channel(p, 320, 290, 2, 1), 0) << "green along y";
    EXPECT_EQ(count_channel(p, 270, 240, 2, 0), 0) << "nothing along -x";
    EXPECT_EQ(count_channel(p, 320, 190, 2, 1), 0) << "nothing along -y";
    // The tip is at 320 + 96 = 416, well short of this box, which starts at 457.
    EXPECT_EQ(count_channel(p, 460, 240, 3, 0), 0) << "the arrow ends";

    // The current colour ends with the renderer's global alpha, set to 0.75 after entering 3D, so
    // later drawing keeps the layer's transparency.
    EXPECT_EQ(engine3d_colour_cache[3], 0.75f);
    EXPECT_EQ(engine3d_colour_cache[0], 1.0f);
    EXPECT_FALSE(gl_query_enabled(GL_CAP_LINE_SMOOTH));
    EXPECT_EQ(cache_state(GL_CAP_COLOR_MATERIAL), 0);
    float gl[16], identity[16];
    matrix_identity(identity);
    gl_query_floats(GL_QUERY_MODELVIEW_MATRIX, gl);
    expect_matrix(gl, identity, 0, "model-view restored");
}

TEST_F(SceneGlTest, DebugBoxAndSphereAreWireShapesInTheirColour) {
    gl_clear_colour_set(0, 0, 0, 1);
    gl_clear_buffers(true, true);
    engine3d_enter_3d(e(), 1, 1000, 90);
    // A box 4 x 4 x 2 at (0, 0, -10): its front face (z = -9) spans 53 pixels each way.
    const float centre[3] = {0, 0, -10}, a1[3] = {2, 0, 0}, a2[3] = {0, 2, 0}, a3[3] = {0, 0, 1};
    engine3d_draw_debug_box(e(), centre, a1, a2, a3, 0x0000FF, 3);
    gl_finish();
    std::vector<uint8_t> p = read_window();
    // Half the box's width is 2 and the front face is 9 away: 2 * 240 / 9 is about 53 pixels,
    // hence 320 + 53 = 373 here and 240 + 53 = 293 for the top.
    EXPECT_GT(count_channel(p, 373, 240, 2, 0), 0) << "right edge";
    EXPECT_GT(count_channel(p, 320, 293, 2, 0), 0) << "top edge";
    // The back face at distance 11 has its edges about 44 pixels out, so a wire box leaves the
    // middle 21 x 21 pixels empty. A filled face would show here.
    EXPECT_EQ(count_channel(p, 320, 240, 10, 0), 0) << "hollow";
    EXPECT_EQ(count_channel(p, 420, 240, 5, 0), 0) << "outside";
    EXPECT_FALSE(gl_query_enabled(GL_CAP_BLEND));
    EXPECT_FALSE(gl_query_enabled(GL_CAP_COLOR_MATERIAL));
    float width;
    gl_query_floats(GL_QUERY_LINE_WIDTH, &width);
    // The box was drawn with width 3; the width has to return to 1 or later lines would come out
    // thick.
    EXPECT_EQ(width, 1.0f);
    // The box's red has a green part of 0, so a 1 here shows that its colour does not stay behind
    // as the current one.
    EXPECT_EQ(engine3d_colour_cache[1], 1.0f);

    // The sphere: green lines inside its outline (radius 2 at distance 10: 48 pixels), none
    // beyond it.
    gl_clear_buffers(true, true);
    const float at[3] = {0, 0, -10};
    engine3d_draw_debug_sphere(e(), at, 2, 0x00FF00, 1);
    gl_finish();
    p = read_window();
    int inside = 0, outside = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const uint8_t* c = &p[4 * (y * 640 + x)];
            if (c[1] < 128 || c[0] > 64 || c[2] > 64) continue;
            // The window's centre is the corner between four pixels, so half a pixel is added to
            // measure from each pixel's middle.
            double r = std::hypot(x - 320 + 0.5, y - 240 + 0.5);
            // The limit of 52 leaves a few pixels beyond the 48 for line width, rounding and the
            // slightly larger outline that perspective gives a sphere.
            if (r <= 52) {
                ++inside;
            } else {
                ++outside;
            }
        }
    }
    EXPECT_GT(inside, 300);
    EXPECT_EQ(outside, 0);
}

namespace {

// The scene through the commands: the engine and renderer globals point at the fixture's.
class SceneCommandsGlTest : public SceneGlTest {
protected:
    void SetUp() override {
        SceneGlTest::SetUp();
        // Without this, e() would go through a null holder_ when the base set-up was skipped or
        // failed.
        if (IsSkipped() || HasFatalFailure()) return;
        engine_3d = e();
        engine_renderer = renderer_;
        cmd_3d_static_init();
    }
    // The globals are cleared before the base class deletes the engine they point to. debug_mode
    // is reset here and not in the test, because a failed ASSERT leaves a test early.
    void TearDown() override {
        debug_mode = 0;
        engine_3d = nullptr;
        engine_renderer = nullptr;
        cmd_3d_static_init();
        SceneGlTest::TearDown();
    }
};

}  // namespace

TEST_F(SceneCommandsGlTest, EnterResetsTheLayerState) {
    // Both layers are given something to lose: the commands' own cull mode and sprite numbers, and
    // the engine's light mask and effect flag.
    cmd_3d_set_cull_mode(1);
    cmd_3d_set_textures(4, 5);
    e()->light_mask = 3;
    e()->effect_active = 1;
    cmd_3d_enter_3d(1, 100, 60);
    EXPECT_EQ(cmd_3d_saved_cull_mode, 0);
    EXPECT_EQ(e()->cull_mode, 0);
    EXPECT_EQ(cmd_3d_first_sprite, -1);
    EXPECT_EQ(cmd_3d_second_sprite, -1);
    EXPECT_EQ(bound_sprite, -1);
    EXPECT_EQ(e()->light_mask, 0);
    EXPECT_EQ(e()->effect_active, 0);
    EXPECT_NEAR(e()->cone_tangent, std::tan(65 * 0.017453292f), 1e-5f);
}

TEST_F(SceneCommandsGlTest, BillboardsLeaveTheCommandsCullModeInForce) {
    cmd_3d_enter_3d(1, 100, 90);
    // This has to come after entering 3D, which sets the remembered cull mode back to 0.
    cmd_3d_set_cull_mode(1);
    e()->cull_mode = 7;  // what a negative sprite number must leave alone
    cmd_3d_draw_billboard(-1, 0, 0, -5, 1);
    EXPECT_EQ(e()->cull_mode, 7);
    // A drawn billboard ends by applying the remembered mode 1, so the 7 written into the engine
    // gives way and GL goes back to clockwise fronts.
    cmd_3d_draw_billboard(3, 0, 0, -5, 1);
    EXPECT_EQ(e()->cull_mode, 1);
    EXPECT_EQ(gl_query_int(GL_QUERY_FRONT_FACE), GL_VALUE_CW);
}

TEST_F(SceneCommandsGlTest, DebugRayLineEndsAtTheHitOrRunsOnAMiss) {
    // A wall in the plane x = 0 around (0, 0, -10).
    ObjectSlot* slot = engine3d_slot(e(), 2);
    mesh_array_resize(&slot->meshes, 1);
    MeshObjectX& mesh = slot->meshes.data[0];
    ASSERT_TRUE(grow_array_reserve(&mesh.frames, 1));
    mesh.frames.count = 1;
    AnimFrame& frame = mesh.frames.data[0];
    const float corners[3][3] = {{0, -1, -9}, {0, -1, -11}, {0, 2, -10}};
    for (const float* p : corners) {
        MeshVertex v{};
        v.pos[0] = p[0];
        v.pos[1] = p[1];
        v.pos[2] = p[2];
        ASSERT_TRUE(grow_array_append(&frame.triangles, v));
    }
    frame.centre[2] = -10;
    // The farthest corner, (0, 2, -10), is 2 from the centre, so a radius of 3 encloses the wall.
    frame.radius = 3;
    // With debug_mode on, the collision command also draws its ray, which is what the pixel checks
    // below look for.
    debug_mode = 1;
    gl_clear_colour_set(0, 0, 0, 1);
    gl_clear_buffers(true, true);
    cmd_3d_enter_3d(1, 1000, 90);
    // A direction of length 2: the line still ends on the wall, 48 pixels left of the centre.
    EXPECT_NEAR(cmd_3d_collide_ray(2, 0, -2, 0, -10, 2, 0, 0), 2.0, 1e-5);
    gl_finish();
    std::vector<uint8_t> p = read_window();
    // At distance 10 a unit is 24 pixels, so the line runs from 320 - 48 = 272 to the wall at 320,
    // and 296 is its middle.
    EXPECT_GT(count_channel(p, 296, 240, 2, 1), 0) << "green up to the hit";
    EXPECT_EQ(count_channel(p, 340, 240, 2, 1), 0) << "nothing past the wall";

    gl_clear_buffers(true, true);
    // At y = 5 the ray passes above the wall's top at y = 2, and 0 is the answer for a miss.
    EXPECT_EQ(cmd_3d_collide_ray(2, 0, -2, 5, -10, 1, 0, 0), 0.0);
    gl_finish();
    p = read_window();
    // Row 360 is 240 + 5 * 24. Column 400 is x = 3.3, over 5 units from the start, so the miss
    // line is longer than the direction of length 1.
    EXPECT_GT(count_channel(p, 400, 360, 3, 0), 0) << "a red miss line runs on";
}
