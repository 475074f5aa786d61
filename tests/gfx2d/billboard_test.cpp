// Billboards and 3D text with known matrices, checked where they land on the screen.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "gfx2d/billboard.h"
#include "gfx2d/font.h"
#include "gfx2d/gl_state_cache.h"
#include "tests/gfx2d/gl_draw_fixture.h"

namespace {

constexpr float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

// A scene whose GL projection maps one unit to one pixel around the window's centre, y up.
class Scene3DTest : public GlDrawTest {
protected:
    void SetUp() override {
        GlDrawTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        renderer_set_smoothing(renderer_, 0);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-320, 320, -240, 240, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    // Sprite 1: 64 x 64, top half red, bottom half blue.
    void make_upright_sprite() {
        make_sprite(1, 64, 64, [](int, int y) { return y < 32 ? OPAQUE_RED : OPAQUE_BLUE; });
    }
    // Checks the 64 x 64 sprite's billboard of scale 1 on (0, 0, 0): 32 x 32 pixels standing on
    // the centre, red on top.
    void expect_upright_billboard() {
        qx_test::expect_pixels(colour_reader(), {
            {304, 208, 0x0000FFu},
            {335, 208, 0x0000FFu},
            {320, 223, 0x0000FFu},
            {320, 224, 0xFF0000u},
            {304, 239, 0xFF0000u},
            {335, 239, 0xFF0000u},
            {303, 220, 0u},
            {336, 220, 0u},
            {320, 207, 0u},
            {320, 240, 0u},
        });
    }
};

TEST_F(Scene3DTest, BillboardStandsOnItsPointFacingTheCamera) {
    make_upright_sprite();
    EXPECT_EQ(renderer_draw_billboard(renderer_, 1, 0.0f, 0.0f, 0.0f, 1.0f), 0);
    expect_upright_billboard();
    ASSERT_EQ(renderer_->text_vertices.count, 4);
    EXPECT_FLOAT_EQ(renderer_->text_vertices.data[2].u, 63.5f / 64.0f);

    // A camera turned about the view axis: the billboard still faces it upright on the screen.
    gl_clear_buffers(true, false);
    glRotatef(90.0f, 0.0f, 0.0f, 1.0f);
    renderer_draw_billboard(renderer_, 1, 0.0f, 0.0f, 0.0f, 1.0f);
    expect_upright_billboard();
    GLfloat normal[4];
    glGetFloatv(GL_CURRENT_NORMAL, normal);
    EXPECT_FLOAT_EQ(normal[2], 1.0f);

    // Scale 2 doubles both sides about the same foot point.
    gl_clear_buffers(true, false);
    glLoadIdentity();
    renderer_draw_billboard(renderer_, 1, 10.0f, -20.0f, 0.0f, 2.0f);
    EXPECT_EQ(at(330 - 32, 260 - 1), 0xFF0000u);
    EXPECT_EQ(at(330 + 31, 260 - 64), 0x0000FFu);
    EXPECT_EQ(at(330 + 32, 250), 0u);
    EXPECT_EQ(at(330, 260 - 65), 0u);
}

TEST_F(Scene3DTest, SceneTextIsCentredOnThePointFromTheViewAxes) {
    font_install_builtin(renderer_, 0);
    renderer_link_3d_matrices(renderer_, IDENTITY, IDENTITY);
    // Size 2 with 8 x 8 cells: 16 x 16 units a glyph, "AAA" 48 wide, centred, standing on Q.
    font_print_3d(renderer_, 0, "AAA", 0.0f, 0.0f, 0.0f, 2.0f, 0);
    ASSERT_EQ(renderer_->text_vertices.count, 12);
    const TextVertex* v = renderer_->text_vertices.data;
    EXPECT_FLOAT_EQ(v[0].x, -24.0f);
    EXPECT_FLOAT_EQ(v[0].y, 16.0f);
    EXPECT_FLOAT_EQ(v[1].y, 0.0f);
    EXPECT_FLOAT_EQ(v[2].x, -8.0f);
    EXPECT_FLOAT_EQ(v[11].x, 24.0f);
    // Upright: 'A' row 0 ink (cell columns 2..4, cell row 1) at 2 pixels a cell pixel.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(at(296 + 16 * k + 4, 226), 0xFFFFFFu) << k;
        EXPECT_EQ(at(296 + 16 * k + 9, 227), 0xFFFFFFu) << k;
        EXPECT_EQ(at(296 + 16 * k + 2, 224 + 12), 0xFFFFFFu) << k;  // row 5: '#...#'
        EXPECT_EQ(at(296 + 16 * k + 6, 224 + 12), 0u) << k;
    }
    EXPECT_EQ(at(295, 230), 0u);
    EXPECT_EQ(at(344, 230), 0u);

    // The camera's right axis from the view matrix: turned a quarter about z, the text runs up.
    const float turned[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    renderer_link_3d_matrices(renderer_, IDENTITY, turned);
    font_print_3d(renderer_, 0, "AA", 0.0f, 0.0f, 0.0f, 1.0f, 0);
    EXPECT_FLOAT_EQ(renderer_->text_vertices.data[1].x, 0.0f);
    EXPECT_FLOAT_EQ(renderer_->text_vertices.data[1].y, -8.0f);
    EXPECT_FLOAT_EQ(renderer_->text_vertices.data[7].y, 8.0f);
    EXPECT_FLOAT_EQ(renderer_->text_vertices.data[0].x, -8.0f);
    renderer_link_3d_matrices(renderer_, nullptr, nullptr);
}

TEST_F(Scene3DTest, FlatLabelSitsAtTheProjectedPoint) {
    font_install_builtin(renderer_, 0);
    renderer_link_3d_matrices(renderer_, IDENTITY, IDENTITY);
    // (0.5, 0.5) in normalised coordinates is window (480, 120); one 8 x 8 cell centred on x and
    // standing on the point: (476, 112), unscaled whatever the factor (4.0).
    font_print_3d(renderer_, 0, "A", 0.5f, 0.5f, 0.0f, 0.0f, 1);
    EXPECT_EQ(at(478, 113), 0xFFFFFFu);
    EXPECT_EQ(at(477, 113), 0x080808u);
    EXPECT_EQ(at(476, 113), 0u);
    EXPECT_EQ(at(478, 112), 0x080808u);
    EXPECT_EQ(at(478, 111), 0u);
    EXPECT_FLOAT_EQ(renderer_->text_vertices.data[0].z, 0.0f);
    // The GL matrices are as they were.
    GLfloat projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    EXPECT_FLOAT_EQ(projection[0], 1.0f / 320.0f);

    // The view and projection move the point; the depth follows it.
    const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.5f, 0, 0.25f, 1};
    const float proj[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2};  // w = 2
    renderer_link_3d_matrices(renderer_, proj, view);
    font_print_3d(renderer_, 0, "AB", 1.5f, 1.0f, 0.0f, 0.0f, 0);
    // ndc (0.5, 0.5, 0.125): window (480, 120); two cells centred: x from 472.
    EXPECT_FLOAT_EQ(renderer_->text_vertices.data[0].x, 472.0f);
    EXPECT_FLOAT_EQ(renderer_->text_vertices.data[1].y, 112.0f);
    EXPECT_FLOAT_EQ(renderer_->text_vertices.data[0].z, -0.125f);
    renderer_link_3d_matrices(renderer_, nullptr, nullptr);
}

TEST_F(Scene3DTest, CullingAndLightingComeBackOnEveryPath) {
    font_install_builtin(renderer_, 0);
    const float no_w[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    renderer_link_3d_matrices(renderer_, no_w, IDENTITY);
    for (bool on : {true, false}) {
        if (on) {
            gl_state_enable(GL_CAP_CULL_FACE);
            gl_state_enable(GL_CAP_LIGHTING);
        } else {
            gl_state_disable(GL_CAP_CULL_FACE);
            gl_state_disable(GL_CAP_LIGHTING);
        }
        renderer_->text_vertices.count = 0;
        font_print_3d(renderer_, 0, "A", 0.0f, 0.0f, 0.0f, 0.0f, 0);  // w = 0: nothing printed
        EXPECT_EQ(renderer_->text_vertices.count, 0);
        font_print_3d(renderer_, 0, "A", 0.0f, 0.0f, 0.0f, 1.0f, 0);
        font_print_3d(renderer_, 0, "", 0.0f, 0.0f, 0.0f, 1.0f, 0);
        EXPECT_EQ(bool(glIsEnabled(GL_CULL_FACE)), on);
        EXPECT_EQ(bool(glIsEnabled(GL_LIGHTING)), on);
    }
    renderer_link_3d_matrices(renderer_, nullptr, nullptr);
}
