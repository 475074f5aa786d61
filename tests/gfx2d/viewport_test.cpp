// Orientation mappings and the 2D viewport on a real context.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "gfx2d/gl_calls.h"
#include "gfx2d/render_state.h"
#include "gfx2d/viewport.h"
#include "tests/support/gl_window_fixture.h"

// Checks how drawing coordinates are turned to the window's in four quarter-turn orientations,
// first by arithmetic alone and then against a 640 x 480 GL window. renderer_orient_point takes a
// window point to drawing coordinates and renderer_unorient_point takes it back, while the
// rectangle and vector functions go from drawing to window. The viewport tests set the orientation
// on the renderer, set a viewport and read GL's own state, where rows count from the bottom.
TEST(Orientation, PointMappingsAreInverseForEveryOrientation) {
    OpenGLVeviveve r;
    r.width = 640;
    r.height = 480;
    for (int o = 0; o < 4; ++o) {
        r.orientation = o;
        // The two opposite corners catch a mapping that is off by one, for example one using 640
        // where 639 is needed.
        for (auto p : {std::pair<int, int>{0, 0}, {639, 479}, {13, 400}, {320, 17}}) {
            int32_t dx, dy, wx, wy;
            renderer_orient_point(&r, p.first, p.second, &dx, &dy);
            renderer_unorient_point(&r, dx, dy, &wx, &wy);
            EXPECT_EQ(wx, p.first) << o;
            EXPECT_EQ(wy, p.second) << o;
        }
    }
    r.orientation = 1;
    int32_t x, y;
    renderer_unorient_point(&r, 0, 0, &x, &y);
    EXPECT_EQ(x, 639);
    EXPECT_EQ(y, 0);
    // In orientation 1 the drawing area is 480 wide and 640 high, so (479, 639) is its far corner.
    renderer_unorient_point(&r, 479, 639, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 479);
    int32_t rx, ry, rw, rh;
    renderer_orient_rect(&r, 10, 20, 30, 40, &rx, &ry, &rw, &rh);
    // Window x is 639 - 20 = 619 and window y is the old x, 10. The sizes change places, and the
    // width is negative because the drawing's downward direction points left in the window.
    EXPECT_EQ(rx, 640 - 21);
    EXPECT_EQ(ry, 10);
    EXPECT_EQ(rw, -40);
    EXPECT_EQ(rh, 30);
    r.orientation = 2;
    renderer_unorient_point(&r, 0, 0, &x, &y);
    EXPECT_EQ(x, 639);
    EXPECT_EQ(y, 479);
    // Each step applies (x, y) to (-y, x) once more: (3, 5), (-5, 3), (-3, -5), (5, -3).
    const int32_t vectors[4][2] = {{3, 5}, {-5, 3}, {-3, -5}, {5, -3}};
    for (int o = 0; o < 4; ++o) {
        r.orientation = o;
        renderer_orient_vector(&r, 3, 5, &x, &y);
        EXPECT_EQ(x, vectors[o][0]);
        EXPECT_EQ(y, vectors[o][1]);
    }
}

using ViewportTest = GlWindowTest;

TEST_F(ViewportTest, WindowViewportsCountRowsFromTheBottom) {
    int32_t v[4];
    renderer_set_viewport(renderer_, 10, 20, 100, 50);
    gl_viewport_get(v);
    EXPECT_EQ(v[0], 10);
    // GL's y is the distance from the bottom: 480 - 20 - 50 = 410.
    EXPECT_EQ(v[1], 410);
    EXPECT_EQ(v[2], 100);
    EXPECT_EQ(v[3], 50);
    renderer_->orientation = 3;
    // A size of 0 x 0 means the whole window. GL gets 640 x 480, while the stored record keeps the
    // turned drawing size of 480 x 640.
    renderer_set_viewport(renderer_, 0, 0, 0, 0);
    gl_viewport_get(v);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(v[2], 640);
    EXPECT_EQ(v[3], 480);
    const ViewportRecord* rec = renderer_get_viewport(renderer_);
    EXPECT_EQ(rec->w, 480);
    EXPECT_EQ(rec->h, 640);
}

TEST_F(ViewportTest, ResetAndFrameClearLeaveTheDocumented2dState) {
    renderer_reset_2d_state(renderer_);
    EXPECT_EQ(renderer_->global_alpha, 1.0f);
    EXPECT_EQ(renderer_->smoothing, 1);
    EXPECT_EQ(bound_sprite, -1);
    EXPECT_EQ(gl_error(), 0u);
    gl_clear_colour_set(0.0f, 0.0f, 1.0f, 1.0f);
    // A one-time request, which renderer_clear_frame must reset once it has cleared.
    renderer_->clear_depth_once = 1;
    renderer_clear_frame(renderer_);
    EXPECT_EQ(renderer_->clear_depth_once, 0);
    uint8_t px[4];
    gl_read_pixels_rgba(5, 5, 1, 1, px);
    EXPECT_EQ(px[2], 255);
    // With clearing switched off the picture stays.
    renderer_->clear_each_frame = 0;
    // Red replaces blue as the clear colour, so a clear that still happened would show in the
    // pixel read next.
    gl_clear_colour_set(1.0f, 0.0f, 0.0f, 1.0f);
    renderer_clear_frame(renderer_);
    gl_read_pixels_rgba(5, 5, 1, 1, px);
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[2], 255);
}

TEST_F(ViewportTest, OrientedViewportLoadsTheTurnAndTheWindowRectangle) {
    struct Case {
        int orientation;
        int32_t viewport[4];
        float m0, m1, m4, m5;  // the turn's upper-left 2 x 2, column-major
    };
    // In orientation 1 the window x is 640 - 20 - 40 = 580 and GL's y is 480 - 10 - 30 = 440, with
    // the sizes swapped to 40 x 30. In orientation 2 x is 640 - 10 - 30 = 600 and y is 20.
    const Case cases[] = {
        {0, {10, 420, 30, 40}, 1, 0, 0, 1},
        {1, {580, 440, 40, 30}, 0, -1, 1, 0},
        {2, {600, 20, 30, 40}, -1, 0, 0, -1},
        {3, {20, 10, 40, 30}, 0, 1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        renderer_->orientation = c.orientation;
        // Starts from another matrix mode, so finding GL_PROJECTION afterwards proves that the
        // call switched to it.
        glMatrixMode(GL_MODELVIEW);
        renderer_load_oriented_viewport(renderer_, 10, 20, 30, 40);
        int32_t v[4];
        gl_viewport_get(v);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i], c.viewport[i]) << i;
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_PROJECTION);
        GLfloat m[16];
        glGetFloatv(GL_PROJECTION_MATRIX, m);
        const float expected[16] = {c.m0, c.m1, 0, 0, c.m4, c.m5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // Exact comparison works because the entries are only 0, 1 and -1, so the turn must not
        // come from rounded sines.
        for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], expected[i]) << i;
    }
    renderer_->orientation = 0;
    renderer_set_viewport(renderer_, 0, 0, 0, 0);
    EXPECT_EQ(gl_error(), 0u);
}
