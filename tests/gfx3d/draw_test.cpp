// Mesh and object drawing against a real context: colours and lighting, frame picking and
// blending, culling, the vertex buffers and texture offsets, model-set textures, points and lines.
#include <gtest/gtest.h>

#include <cmath>

#include "gfx2d/gfx2d_images.h"
#include "gfx2d/gfx2d.h"
#include "gfx3d/draw.h"
#include "gfx3d/lights.h"
#include "tests/gfx3d/gl3d_fixture.h"

namespace {

// Squares are built straight into object slots, drawn through the engine and judged by the colour
// read back at chosen window pixels. The buffer names kept in the mesh tell which path a draw
// took: drawing a stored frame fills static_vbo, while blending two frames or shifting the texture
// coordinates goes through stream_vbo. SetUp has already begun a scene, so a test that takes a
// second picture usually starts it with begin_scene. Frame picking and the bounding-sphere test
// are also checked by direct calls. At z = -5 half the window height, 240 pixels, covers 5 units,
// so one unit is 48 pixels.
constexpr uint32_t RED = 0x0000FF;
constexpr uint32_t GREEN = 0x00FF00;
constexpr uint32_t BLUE = 0xFF0000;
// A mesh whose vertices hold this value counts as having no colours of its own (vertex_colours
// stays 0) and comes out white, or in the plain colours of its texture. The real colours above
// keep red in the low byte, the layout in which pixels are read back.
constexpr uint32_t UNTINTED = 0xFFFFFFFF - 3;

TEST(FramePickTest, RangesClampsAndExactZero) {
    struct Case {
        int32_t count, a, b;
        float t;
        uint8_t range;
        FramePick want;
        const char* what;
    } cases[] = {
        {5, 0, 4, 0.6f, 1, {3, 2, 0.6f}, "w 2.4: frame 2 weighted 0.6, frame 3 0.4"},
        {5, 0, 4, 0.35f, 1, {2, 1, 0.6f}, "w 1.4"},
        {5, 0, 4, 1.35f, 1, {2, 1, 0.6f}, "t 1.35 reads as 0.35"},
        {5, 0, 4, -0.35f, 1, {2, 1, 0.6f}, "t -0.35 reads as 0.35"},
        {5, 4, 0, 0.6f, 1, {1, 2, 0.6f}, "backwards: w 1.6"},
        {5, 4, 0, 0.5f, 1, {2, 2, 0.0f}, "backwards on a whole frame shows that frame"},
        {5, 2, 2, 0.7f, 1, {2, 2, 0.0f}, "a = b"},
        {3, 1, 7, 0.5f, 0, {1, 2, 0.5f}, "beyond the last frame: the last"},
        {3, -4, 0, 0.5f, 0, {0, 0, 0.5f}, "negative: frame 0"},
        {3, 2, 0, 0.0f, 0, {2, 2, 0.0f}, "t 0 shows the first frame"},
    };
    for (const Case& c : cases) {
        FramePick p = mesh_pick_frames(c.count, c.a, c.b, c.t, c.range);
        EXPECT_EQ(p.first, c.want.first) << c.what;
        EXPECT_EQ(p.base, c.want.base) << c.what;
        // The weights come from products such as 4 * 0.35, which floats do not hold exactly, so
        // only the frame numbers are compared for equality.
        EXPECT_NEAR(p.t, c.want.t, 1e-5f) << c.what;
    }
}

class DrawTest : public Gl3dTest {
protected:
    // The defaults ask for frame 0 with a weight of exactly 0, which draws the stored frame
    // without blending.
    void draw(int32_t n, int32_t a = 0, int32_t b = 0, float t = 0.0f, uint8_t range = 0) {
        engine3d_draw_object(e(), n, a, b, t, range);
    }
};

TEST_F(DrawTest, VertexColoursUntintedWhiteAndBackground) {
    make_square(0, 0, 0, -5, 1, RED);
    make_square(1, 3, 0, -5, 1, UNTINTED);
    EXPECT_EQ(engine3d_slot(e(), 0)->meshes.data[0].vertex_colours, 1);
    EXPECT_EQ(engine3d_slot(e(), 1)->meshes.data[0].vertex_colours, 0);
    draw(0);
    draw(1);
    EXPECT_EQ(at(SCREEN_CENTRE_X, SCREEN_CENTRE_Y), RED);
    EXPECT_EQ(at(320 + 144, SCREEN_CENTRE_Y), 0xFFFFFFu);  // x = 3 at z = -5
    EXPECT_EQ(at(100, 100), 0u);
    EXPECT_EQ(gl_error(), 0u);
}

// The same square is lit along two opposite directions. The limits are wide because the exact
// level depends on the material as well as the light; what matters is that the two cases stay far
// apart.
TEST_F(DrawTest, LitFromTheFrontBrightFromBehindDark) {
    make_square(0, 0, 0, -5, 1, UNTINTED);
    struct Case {
        float dz;
        bool bright;
    } cases[] = {{-1.0f, true}, {1.0f, false}};
    for (const Case& c : cases) {
        begin_scene();
        // Rays along the direction: -z comes from the camera onto the square's +z normal.
        engine3d_set_light(e(), 0, 0xFFFFFF, 0, 0, 0, 0, 0, c.dz, 180.0f, 0);
        draw(0);
        const int level = green(at(SCREEN_CENTRE_X, SCREEN_CENTRE_Y));
        if (c.bright) {
            EXPECT_GT(level, 240);
        } else {
            EXPECT_LT(level, 80);
            EXPECT_GT(level, 0);  // the material's ambient part
        }
        engine3d_set_light(e(), 0, 0, 0, 0, 0, 0, 0, 0, 0.0f, 0);
    }
}

// The squares reach from x = -3 to -1 and from 1 to 3, and the even blend from -1 to 1. The three
// pictures therefore never share a sampled pixel, and each reading shows which frame, or which
// mixture, was drawn.
TEST_F(DrawTest, BlendsTwoFramesAndShowsTheFirstAtZero) {
    add_frame(0, square(-2, 0, -5, 1, RED));
    add_frame(0, square(2, 0, -5, 1, RED));
    // One finish after both frames: it works on the whole mesh, so the palette, triangle lists and
    // bounds cover each frame that a draw may pick.
    finish(0);
    const int left = 320 - 96, right = 320 + 96;  // x = -2 and x = 2 at z = -5
    draw(0, 0, 1, 0.5f);
    EXPECT_EQ(at(SCREEN_CENTRE_X, SCREEN_CENTRE_Y), RED);
    EXPECT_EQ(at(left, SCREEN_CENTRE_Y), 0u);
    EXPECT_EQ(at(right, SCREEN_CENTRE_Y), 0u);
    // Without a fresh scene the blended square would still stand at the centre, and the check
    // below that this pixel is black would fail.
    begin_scene();
    draw(0, 0, 1, 0.0f);
    EXPECT_EQ(at(left, SCREEN_CENTRE_Y), RED);
    EXPECT_EQ(at(SCREEN_CENTRE_X, SCREEN_CENTRE_Y), 0u);
    begin_scene();
    draw(0, 1, 1, 0.0f);  // the direct path of a later frame
    EXPECT_EQ(at(right, SCREEN_CENTRE_Y), RED);
    // The first draw needed blended vertices, which change with t, so they went into the stream
    // buffer and not the static one.
    EXPECT_NE(engine3d_slot(e(), 0)->meshes.data[0].stream_vbo, 0u);
}

TEST_F(DrawTest, StaticBufferFilledOnceAndOffsetsNeverAccumulate) {
    MeshObjectX* mesh = make_square(0, 0, 0, -5, 1, RED);
    draw(0);
    const uint32_t vbo = mesh->static_vbo;
    ASSERT_NE(vbo, 0u);
    EXPECT_EQ(mesh->stream_vbo, 0u);
    // Frame 0 moves, but the direct path keeps drawing what the buffer was filled with.
    AnimFrame& frame = mesh->frames.data[0];
    // The shift of 3 units is 144 pixels, three times the square's half width. Had the static
    // buffer been filled again, the centre pixel would turn black.
    for (int32_t k = 0; k < frame.triangles.count; ++k) frame.triangles.data[k].pos[0] += 3.0f;
    begin_scene();
    draw(0);
    EXPECT_EQ(mesh->static_vbo, vbo);
    EXPECT_EQ(at(SCREEN_CENTRE_X, SCREEN_CENTRE_Y), RED);

    engine3d_set_texture_offset(e(), 0.5f, 0.25f);
    // Ten draws with the same offset: if each added to the result of the last, tex_u would end 5.0
    // above the frame's value and not 0.5.
    for (int i = 0; i < 10; ++i) draw(0);
    for (int32_t k = 0; k < mesh->draw_buffer.count; ++k) {
        EXPECT_FLOAT_EQ(mesh->draw_buffer.data[k].tex_u, frame.triangles.data[k].tex_u + 0.5f);
        EXPECT_FLOAT_EQ(mesh->draw_buffer.data[k].tex_v, frame.triangles.data[k].tex_v + 0.25f);
    }
    EXPECT_NE(mesh->stream_vbo, 0u);
    EXPECT_EQ(gl_error(), 0u);
}

TEST_F(DrawTest, CullingBySphereScaledWithTheObject) {
    MeshObjectX* behind = make_square(0, 0, 0, 5, 1, RED);
    draw(0);
    EXPECT_EQ(behind->static_vbo, 0u);  // skipped before any vertex work

    MeshObjectX* mesh = make_square(1, 0, 0, 0, 1, RED);  // radius sqrt 2 about the origin
    const AnimFrame& frame = mesh->frames.data[0];
    // (10, 0, -5) lies 2 outside the right plane (normal (-0.6, 0, -0.8)).
    transform_set_position(e(), 10, 0, -5);
    // The sphere test reads the finished matrix, so the matrix is rebuilt after the setters and
    // before it is handed over.
    engine3d_update_object_matrix(e());
    EXPECT_FALSE(mesh_in_view(e(), frame, transform_current(e())->matrix));
    // Only x is enlarged, which shows that the radius follows the largest axis: the mean scale of
    // 4/3 would give a radius of 1.89, still short of 2. The position set before stays in force.
    transform_set_scale(e(), 2, 1, 1);  // radius 2 sqrt 2 reaches back in
    engine3d_update_object_matrix(e());
    EXPECT_TRUE(mesh_in_view(e(), frame, transform_current(e())->matrix));
    // Now the distance is -5.4 + 4 = -1.4, just within the unscaled radius of 1.414, so the sphere
    // still touches the view.
    transform_set_position(e(), 9, 0, -5);
    transform_set_scale(e(), 1, 1, 1);
    engine3d_update_object_matrix(e());
    EXPECT_TRUE(mesh_in_view(e(), frame, transform_current(e())->matrix));
}

TEST_F(DrawTest, ModelSetMeshesTakeTheSlotsTextures) {
    MeshObjectX* mesh = make_square(0, 0, 0, -5, 1, UNTINTED);
    ObjectSlot* slot = engine3d_slot(e(), 0);
    // With model_set on, texture_a and texture_b are indices into the slot's own texture list
    // instead of the caller's sprites; -1 leaves the second one out.
    slot->model_set = 1;
    mesh->texture_a = 0;
    mesh->texture_b = -1;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    const uint8_t green_texel[4] = {0, 255, 0, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, green_texel);
    // OpenGL's default minifying filter expects mipmaps. This texture has a single level, so
    // without this line it would be incomplete and the square would be drawn untextured.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    grow_array_reserve(&slot->textures, 1);
    // The list now owns the texture name: clearing the slot deletes it, so the test must not
    // delete it as well.
    slot->textures.data[slot->textures.count++] = name;
    draw(0);
    EXPECT_EQ(at(SCREEN_CENTRE_X, SCREEN_CENTRE_Y), GREEN);

    // An index beyond the list draws that mesh untextured.
    mesh->texture_a = 5;
    begin_scene();
    draw(0);
    EXPECT_EQ(at(SCREEN_CENTRE_X, SCREEN_CENTRE_Y), 0xFFFFFFu);

    mesh->texture_a = 0;
    object_slot_clear(slot, false);  // deletes the texture; the list is empty now
    // Clearing emptied the mesh list and reset model_set, so both are set up again. The square
    // must then come out white, with no use of the deleted name.
    make_square(0, 0, 0, -5, 1, UNTINTED);
    slot->model_set = 1;
    begin_scene();
    draw(0);
    EXPECT_EQ(at(SCREEN_CENTRE_X, SCREEN_CENTRE_Y), 0xFFFFFFu);
    EXPECT_EQ(gl_error(), 0u);
}

TEST_F(DrawTest, CallerBoundSpriteTexturesAndTwoUnits) {
    // Sprite colours hold alpha in the top byte and red in the lowest, so this one is magenta and
    // the next, 0xFFFFFF00, is cyan.
    make_solid(3, 16, 16, 0xFFFF00FFu);
    make_solid(4, 16, 16, 0xFFFFFF00u);
    make_square(0, 0, 0, -5, 1, UNTINTED);
    renderer_bind_sprite_texture(renderer_, 3, -1, 0, nullptr);
    draw(0);
    EXPECT_EQ(at(SCREEN_CENTRE_X, SCREEN_CENTRE_Y), 0xFF00FFu);
    // Both units modulate: magenta x cyan = blue.
    renderer_bind_sprite_texture(renderer_, 3, 4, 0, nullptr);
    begin_scene();
    renderer_bind_sprite_texture(renderer_, 3, 4, 0, nullptr);
    draw(0);
    EXPECT_EQ(at(SCREEN_CENTRE_X, SCREEN_CENTRE_Y), BLUE);
}

// A red sprite is bound on purpose. If the point were drawn through it, green times red would give
// black, so a pure green pixel proves that texturing was off.
TEST_F(DrawTest, PointsAndLinesUntexturedInTheirColour) {
    make_solid(3, 16, 16, 0xFF0000FFu);
    make_square(0, 0, 0, -5, 1, UNTINTED);
    renderer_bind_sprite_texture(renderer_, 3, -1, 0, nullptr);
    const float p[3] = {0, 0, -5};
    engine3d_draw_point(e(), p, GREEN, 10.0f);
    EXPECT_EQ(at(SCREEN_CENTRE_X, SCREEN_CENTRE_Y), GREEN);
    EXPECT_EQ(bound_sprite, -1);
    // The point left no sprite selected: the square is drawn untextured.
    glClear(GL_DEPTH_BUFFER_BIT);
    draw(0);
    EXPECT_EQ(at(SCREEN_CENTRE_X, SCREEN_CENTRE_Y), 0xFFFFFFu);

    begin_scene();
    const float from[3] = {-3, 1.5f, -5}, to[3] = {3, 1.5f, -5};
    engine3d_draw_line(e(), from, to, BLUE, 3.0f);
    // A height of 1.5 units is 72 pixels, subtracted because window y counts from the top. The
    // limit of 128 accepts a line pixel that is only partly covered.
    EXPECT_GT(blue(at(SCREEN_CENTRE_X, SCREEN_CENTRE_Y - 72)), 128);
    EXPECT_EQ(at(SCREEN_CENTRE_X, SCREEN_CENTRE_Y), 0u);
    // Both capabilities must read as off in the state cache after the line, or later meshes would
    // be drawn with them still on.
    EXPECT_EQ(gl_state_cache.states[gl_state_cache_index(GL_CAP_LINE_SMOOTH)], 0);
    EXPECT_EQ(gl_state_cache.states[gl_state_cache_index(GL_CAP_COLOR_MATERIAL)], 0);
    EXPECT_EQ(gl_error(), 0u);
}

TEST_F(DrawTest, WithoutExtensionsArraysComeFromMemoryOnOneUnit) {
    // The override replaces the list of extensions the program sees, so it has to come before the
    // reload, which then leaves the buffer and multitexture entry points null.
    platform_gl_set_extension_override("GL_EXT_bgra");
    gl3d_load_entry_points();
    ASSERT_EQ(gl_entry.glBindBufferARB, nullptr);
    ASSERT_EQ(gl_entry.glClientActiveTextureARB, nullptr);
    make_solid(3, 16, 16, 0xFFFF00FFu);
    make_solid(4, 16, 16, 0xFFFFFF00u);
    MeshObjectX* mesh = make_square(0, 0, 0, -5, 1, UNTINTED);
    renderer_bind_sprite_texture(renderer_, 3, 4, 0, nullptr);
    draw(0);
    EXPECT_EQ(at(SCREEN_CENTRE_X, SCREEN_CENTRE_Y), 0xFF00FFu);  // the first sprite alone
    EXPECT_EQ(mesh->static_vbo, 0u);
    EXPECT_EQ(mesh->stream_vbo, 0u);
    // The effects fall back to plain drawing.
    for (int32_t light : {-1, -2}) {
        begin_scene();
        engine3d_set_light(e(), light, 0xFFFFFF, 0, 0, 0, 0, 0, 0, 1.0f, 0);
        renderer_bind_sprite_texture(renderer_, -1, -1, 0, nullptr);
        draw(0);
        EXPECT_EQ(at(SCREEN_CENTRE_X, SCREEN_CENTRE_Y), 0xFFFFFFu) << light;
    }
    EXPECT_EQ(gl_error(), 0u);
    // The override outlives the fixture, so it is lifted here and the entry points are loaded
    // again; later tests would otherwise run without extensions.
    platform_gl_set_extension_override(nullptr);
    gl3d_load_entry_points();
}

}  // namespace
