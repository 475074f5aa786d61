// The polygon buffer: vertex building (strips, colours, the colour key, texture coordinates)
// and drawing on a real context.
#include <gtest/gtest.h>

#include "gfx2d/gl_state_cache.h"
#include "gfx2d/polygon_batch.h"
#include "gfx2d/sprite_blits.h"
#include "tests/gfx2d/gl_draw_fixture.h"

using image_test::rgba;

using PolygonBatchTest = GlDrawTest;

// Two strips share one batch by repeating the last vertex of the first and the first vertex of the
// second. Vertices 1 2 3 and 4 5 6 become 1 2 3 3 4 4 5 6; the joining triangles, such as 2 3 3
// and 3 4 4, have two equal corners and so no area.
TEST_F(PolygonBatchTest, StripsJoinThroughRepeatedVertices) {
    polygon_begin(renderer_, -1, POLYGON_TRIANGLE_STRIP);
    polygon_next_strip();  // empty batch: nothing
    EXPECT_EQ(polygon_batch.vertices.count, 0);
    for (float x : {1.0f, 2.0f, 3.0f}) polygon_add_vertex(renderer_, x, 0, 0, 0, 0xFFFFFF);
    polygon_next_strip();
    polygon_next_strip();  // a second call adds nothing more
    for (float x : {4.0f, 5.0f, 6.0f}) polygon_add_vertex(renderer_, x, 0, 0, 0, 0xFFFFFF);
    const float expected[] = {1, 2, 3, 3, 4, 4, 5, 6};
    ASSERT_EQ(polygon_batch.vertices.count, 8);
    // The x values serve as vertex labels, so this loop checks order as well as the repeats.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(polygon_batch.vertices.data[i].x, expected[i]) << i;
    // Beginning again empties the batch.
    polygon_begin(renderer_, -1, POLYGON_TRIANGLE_FAN);
    EXPECT_EQ(polygon_batch.vertices.count, 0);
    EXPECT_GE(polygon_batch.vertices.capacity, 2);
}

// Texture coordinates are given in image pixels and divided by the texture's size, not the
// image's. For the 100 x 50 sprite u is x / 128 and v is (50 - y) / 64: the point (64, 50) gives u
// 0.5 and v 0, and y 0 gives v 50 / 64.
TEST_F(PolygonBatchTest, VertexColoursAlphaAndTextureCoordinates) {
    make_solid(3, 100, 50, OPAQUE_RED);  // 128 x 64 texture
    polygon_begin(renderer_, 3, POLYGON_TRIANGLE_FAN);
    polygon_add_vertex(renderer_, 0, 0, 0, 0, 0xFFFFFF);
    polygon_add_vertex(renderer_, 0, 0, 64, 50, 0xFFFFFF);
    // White means no tint, so white vertices leave the batch without vertex colours.
    EXPECT_EQ(polygon_batch.vertex_colours_used, 0);
    // These references point into the batch's own array, which may move when it grows, so each is
    // read before another vertex is added.
    const PolygonVertex& a = polygon_batch.vertices.data[0];
    EXPECT_FLOAT_EQ(a.u, 0.0f);
    EXPECT_FLOAT_EQ(a.v, 50.0f / 64.0f);  // v = 0 is the image's top row
    const PolygonVertex& b = polygon_batch.vertices.data[1];
    EXPECT_FLOAT_EQ(b.u, 0.5f);
    EXPECT_FLOAT_EQ(b.v, 0.0f);
    EXPECT_EQ(a.alpha, 255);
    // Colours carry blue in the high byte and red in the low one: 0x563412 splits into red 0x12,
    // green 0x34 and blue 0x56. One vertex that is not white switches vertex colours on for the
    // batch.
    polygon_add_vertex(renderer_, 0, 0, 0, 0, 0x563412);
    const PolygonVertex& c = polygon_batch.vertices.data[2];
    EXPECT_EQ(polygon_batch.vertex_colours_used, 1);
    EXPECT_EQ(c.red, 0x12);
    EXPECT_EQ(c.green, 0x34);
    EXPECT_EQ(c.blue, 0x56);
    polygon_add_vertex(renderer_, 0, 0, 0, 0, renderer_->colour_key);
    EXPECT_EQ(polygon_batch.vertices.data[3].alpha, 0);
    renderer_set_blend_mode(renderer_, -0.5);
    polygon_add_vertex(renderer_, 0, 0, 0, 0, 0xFFFFFF);
    // Half of 255 is 127.5, cut down to 127.
    EXPECT_EQ(polygon_batch.vertices.data[4].alpha, 127);
}

// The fan takes the source square x 32 to 64, y 0 to 32, which is wholly green. A mirrored mapping
// would show red at (10, 10) and an upside-down one blue.
TEST_F(PolygonBatchTest, TexturedFanShowsThePartOfTheImageItsCoordinatesName) {
    // Exact colour checks need unsmoothed texels, since the square starts right at the red and
    // green border.
    renderer_set_smoothing(renderer_, 0);
    // 64 x 64: left half red, right half green, bottom quarter blue.
    make_sprite(4, 64, 64, [](int x, int y) {
        return y >= 48 ? OPAQUE_BLUE : x < 32 ? OPAQUE_RED : OPAQUE_GREEN;
    });
    polygon_begin(renderer_, 4, POLYGON_TRIANGLE_FAN);
    polygon_add_vertex(renderer_, 10 + 32, 10, 64, 0, 0xFFFFFF);
    polygon_add_vertex(renderer_, 10, 10, 32, 0, 0xFFFFFF);
    polygon_add_vertex(renderer_, 10, 10 + 32, 32, 32, 0xFFFFFF);
    polygon_add_vertex(renderer_, 10 + 32, 10 + 32, 64, 32, 0xFFFFFF);
    polygon_draw(renderer_);
    EXPECT_EQ(window_rgba(10, 10), OPAQUE_GREEN);
    EXPECT_EQ(window_rgba(41, 41), OPAQUE_GREEN);
    // The square spans x 10 to 41; column 42 is the first one outside.
    EXPECT_EQ(at(42, 20), 0u);
    // Drawing again repeats the batch; separate triangles and an unknown mode.
    polygon_begin(renderer_, -1, POLYGON_TRIANGLES);
    for (auto p : {std::pair<float, float>{100, 100}, {120, 100}, {100, 120}})
        polygon_add_vertex(renderer_, p.first, p.second, 0, 0, 0x00FFFF);
    polygon_draw(renderer_);
    // The slanted edge runs where x + y = 220, so (103, 103) is inside and (118, 118) is outside.
    EXPECT_EQ(at(103, 103), 0x00FFFFu);
    EXPECT_EQ(at(118, 118), 0u);
    // Mode 7 is none of the known modes: vertices are still accepted, but the draw leaves the
    // window as it was.
    polygon_begin(renderer_, -1, 7);
    for (auto p : {std::pair<float, float>{200, 200}, {220, 200}, {200, 220}})
        polygon_add_vertex(renderer_, p.first, p.second, 0, 0, 0x00FFFF);
    polygon_draw(renderer_);
    EXPECT_EQ(at(203, 203), 0u);
}

// A red tint on a white sprite shows red. The plain blit of the same sprite afterwards must be
// white, so the polygon's colours may not carry over into the current colour.
TEST_F(PolygonBatchTest, TintedPolygonLeavesTheNextBlitUntinted) {
    renderer_set_smoothing(renderer_, 0);
    make_solid(5, 16, 16, 0xFFFFFFFFu);
    polygon_begin(renderer_, 5, POLYGON_TRIANGLE_FAN);
    polygon_add_vertex(renderer_, 0, 0, 0, 0, 0x0000FF);
    polygon_add_vertex(renderer_, 16, 0, 16, 0, 0x0000FF);
    polygon_add_vertex(renderer_, 16, 16, 16, 16, 0x0000FF);
    polygon_add_vertex(renderer_, 0, 16, 0, 16, 0x0000FF);
    polygon_draw(renderer_);
    EXPECT_EQ(at(8, 8), 0x0000FFu);
    renderer_draw_sprite(renderer_, 5, 50, 0);
    EXPECT_EQ(at(58, 8), 0xFFFFFFu);
    // A vertex in the colour key is fully transparent even at global alpha 1.
    polygon_begin(renderer_, -1, POLYGON_TRIANGLE_FAN);
    for (auto p : {std::pair<float, float>{100, 0}, {116, 0}, {116, 16}, {100, 16}})
        polygon_add_vertex(renderer_, p.first, p.second, 0, 0, renderer_->colour_key);
    polygon_draw(renderer_);
    EXPECT_EQ(at(108, 8), 0u);
    EXPECT_EQ(gl_state_cache.states[gl_state_cache_index(GL_CAP_DITHER)], 0);
}

// The sprite number is checked before the batch is touched. SPRITE_TABLE_SIZE is one past the last
// valid number, so the call sets the error and the earlier vertex and fan mode survive.
TEST_F(PolygonBatchTest, BadSpriteNumbersChangeNothing) {
    polygon_begin(renderer_, -1, POLYGON_TRIANGLE_FAN);
    polygon_add_vertex(renderer_, 1, 1, 0, 0, 0xFFFFFF);
    // Clears any earlier code, so the error checked below belongs to the failing call.
    runtime_clear_error();
    polygon_begin(renderer_, SPRITE_TABLE_SIZE, POLYGON_TRIANGLE_STRIP);
    EXPECT_EQ(runtime_error_state.error_code, ERR_OUT_OF_MEMORY);
    EXPECT_EQ(polygon_batch.vertices.count, 1);
    EXPECT_EQ(polygon_batch.mode, POLYGON_TRIANGLE_FAN);
}
