// Stencil shadow volumes: adjacency and silhouettes of small meshes, and a real shadow pass that
// darkens the floor where a square blocks the effect light.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "gfx3d/corner_weld.h"
#include "gfx3d/draw.h"
#include "gfx3d/lights.h"
#include "gfx3d/shadow_volume.h"
#include "tests/gfx3d/gl3d_fixture.h"
#include "tests/gfx3d/mesh_test_support.h"
#include "tests/support/crowded_corners.h"

namespace {

constexpr uint32_t UNTINTED = 0xFFFFFFFC;

class ShadowTest : public Gl3dTest {
protected:
    // Mesh of slot n from triangles, frame 0 only.
    MeshObjectX* mesh_of(int32_t n, const std::vector<TestVertex>& triangles) {
        add_frame(n, triangles);
        return finish(n);
    }
    static int32_t silhouettes(const MeshObjectX* mesh) {
        int32_t count = 0;
        for (int32_t i = 0; i < mesh->adjacency.count; ++i) {
            count += mesh->adjacency.data[i].silhouette;
        }
        return count;
    }
    static int32_t facing(const MeshObjectX* mesh) {
        int32_t count = 0;
        for (int32_t i = 0; i < mesh->light_facing.count; ++i) count += mesh->light_facing.data[i];
        return count;
    }
    void mark(MeshObjectX* mesh, float x, float y, float z) {
        mesh_build_adjacency(mesh);
        const float light[3] = {x, y, z};
        mesh_mark_light_facing(mesh, mesh->frames.data[0].triangles, light);
    }
};

TEST_F(ShadowTest, CubeFromNearACornerHasSixFacingTrianglesAndSixSilhouetteEdges) {
    MeshObjectX* mesh = mesh_of(0, cube(0, 0, 0, 1, UNTINTED));
    mark(mesh, 3, 4, 5);
    ASSERT_EQ(mesh->adjacency.count, 36);
    for (int32_t i = 0; i < 36; ++i) EXPECT_NE(mesh->adjacency.data[i].neighbour, -1) << i;
    EXPECT_EQ(facing(mesh), 6);
    EXPECT_EQ(silhouettes(mesh), 6);
    // Built once: a second build keeps the entries.
    mesh->adjacency.data[0].neighbour = 99;
    mesh_build_adjacency(mesh);
    EXPECT_EQ(mesh->adjacency.data[0].neighbour, 99);
}

TEST_F(ShadowTest, OpenSquareSilhouetteIsItsOuterEdges) {
    MeshObjectX* mesh = mesh_of(0, square(0, 0, 0, 1, UNTINTED));
    mark(mesh, 0.3f, 0.2f, 4);
    EXPECT_EQ(facing(mesh), 2);
    EXPECT_EQ(silhouettes(mesh), 4);
    // The shared diagonal: edge (2 -> 0) of triangle 0 and edge (0 -> 1) of triangle 1.
    EXPECT_EQ(mesh->adjacency.data[2].neighbour, 1);
    EXPECT_EQ(mesh->adjacency.data[3].neighbour, 0);
    EXPECT_EQ(mesh->adjacency.data[2].silhouette, 0);
    // From behind nothing faces the light and nothing is a silhouette.
    mark(mesh, 0, 0, -4);
    EXPECT_EQ(facing(mesh), 0);
    EXPECT_EQ(silhouettes(mesh), 0);
    // A light in the triangles' plane counts as facing them.
    mark(mesh, 5, 0, 0);
    EXPECT_EQ(facing(mesh), 2);
}

TEST_F(ShadowTest, CornersWeldWithinTheTolerance) {
    struct Case {
        float gap;
        int32_t neighbour;
    } cases[] = {{0.000005f, 1}, {0.00002f, -1}};
    int32_t slot = 0;
    for (const Case& c : cases) {
        std::vector<TestVertex> v = square(0, 0, 0, 1, UNTINTED);
        v[3].x += c.gap;  // triangle 1's copy of the shared corner (-1, -1)
        MeshObjectX* mesh = mesh_of(slot++, v);
        mesh_build_adjacency(mesh);
        EXPECT_EQ(mesh->adjacency.data[2].neighbour, c.neighbour) << c.gap;
        EXPECT_EQ(mesh->adjacency.data[3].neighbour, c.neighbour == 1 ? 0 : -1) << c.gap;
    }
}

// Corner numbers by their plain definition: a corner is the first corner at or before it within
// the weld distance in each coordinate (a corner that is not finite welds with nothing).
std::vector<int32_t> plain_corners(const GrowArray<MeshVertex>& t) {
    const int32_t n = t.count;
    auto finite = [](const float* p) {
        return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
    };
    std::vector<int32_t> corner(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        corner[i] = i;
        const float* p = t.data[i].pos;
        for (int32_t j = 0; j < i && finite(p); ++j) {
            const float* q = t.data[j].pos;
            if (finite(q) && std::fabs(p[0] - q[0]) < ADJACENCY_WELD &&
                std::fabs(p[1] - q[1]) < ADJACENCY_WELD && std::fabs(p[2] - q[2]) < ADJACENCY_WELD) {
                corner[i] = j;
                break;
            }
        }
    }
    return corner;
}

// The adjacency by its plain definition: each edge is paired in turn with the later triangles
// whose edges join the same two corner numbers.
std::vector<int32_t> plain_adjacency(const GrowArray<MeshVertex>& t) {
    const int32_t n = t.count;
    const std::vector<int32_t> corner = plain_corners(t);
    auto ends = [&corner](int32_t e) {
        const int32_t a = corner[e], b = corner[e / 3 * 3 + (e % 3 + 1) % 3];
        return std::make_pair(std::min(a, b), std::max(a, b));
    };
    std::vector<int32_t> neighbour(static_cast<size_t>(n), -1);
    for (int32_t e = 0; e < n - 3; ++e) {
        if (neighbour[e] != -1) continue;
        for (int32_t f = e + 1; f < n; ++f) {
            if (f / 3 <= e / 3 || ends(f) != ends(e)) continue;
            neighbour[e] = f / 3;
            neighbour[f] = e / 3;
        }
    }
    return neighbour;
}

// A mesh of frame 0 only, its triangles the corners given.
struct CornerMesh {
    MeshObjectX mesh;
    explicit CornerMesh(const std::vector<MeshVertex>& corners) {
        AnimFrame empty;
        grow_array_append(&mesh.frames, empty);
        for (const MeshVertex& c : corners) grow_array_append(&mesh.frames.data[0].triangles, c);
    }
    const GrowArray<MeshVertex>& triangles() const { return mesh.frames.data[0].triangles; }
};

// 600 pairs of triangles sharing an edge, each coordinate of their corners drawn from values.
std::vector<MeshVertex> pairs_over(const std::vector<float>& values) {
    uint32_t state = 12345;
    auto pick = [&]() {
        float p[3];
        for (float& coordinate : p) {
            state = state * 1103515245u + 12345u;
            coordinate = values[(state >> 16) % values.size()];
        }
        return test_vertex(p[0], p[1], p[2]);
    };
    std::vector<MeshVertex> corners;
    for (int k = 0; k < 600; ++k) {
        const MeshVertex a = pick(), b = pick();
        corners.insert(corners.end(), {a, b, pick(), b, a, pick()});
    }
    return corners;
}

// A fan of 600 triangles far out in every coordinate, every corner at a position of its own.
std::vector<MeshVertex> far_fan(float big) {
    std::vector<MeshVertex> corners;
    for (int k = 0; k < 600; ++k) {
        for (int corner : {0, k + 1, k + 2}) {
            corners.push_back(test_vertex(2 * big + 4096.0f * float(corner), big, -big));
        }
    }
    return corners;
}

// Values a float either side of and at each of the coordinates given.
std::vector<float> with_neighbours(const std::vector<float>& values) {
    std::vector<float> around;
    for (float v : values) {
        around.insert(around.end(), {std::nextafter(v, -INFINITY), v, std::nextafter(v, INFINITY)});
    }
    return around;
}

// Layouts with their names: the crowds of tests/support/crowded_corners.h, 2,001 corners each,
// and pairs of triangles over values where welding turns.
struct CornerLayout {
    std::string what;
    std::vector<MeshVertex> corners;
};

std::vector<CornerLayout> corner_layouts() {
    const float big = 3e10f;
    const float weld = ADJACENCY_WELD;
    const double edge = double(weld) - 0x1p-41;  // exact differences below it weld
    std::vector<CornerLayout> layouts = {
        // Chains of values each within the weld of the next but not of the one after, in one
        // cell of twice the weld and across into the next.
        {"crowded cells",
         pairs_over({0.0f, 3e-6f, 6e-6f, 9e-6f, 1.2e-5f, 1.5e-5f, 1.8e-5f, 2.1e-5f})},
        {"near cell edges", pairs_over({-4e-6f, 4e-6f, 1.5e-5f, 2.3e-5f, 1.9999e-5f, 2.0001e-5f})},
        // Differences that round to the weld distance itself, and to just below it.
        {"at the weld distance",
         pairs_over({0.0f, -0.0f, weld, std::nextafter(weld, 0.0f), -weld, 1.0f, 1.0f + weld,
                     std::nextafter(1.0f + weld, 0.0f)})},
        // Where only equal values weld: both signs, neighbouring floats, the largest float.
        {"far out", pairs_over({2e10f, big, std::nextafter(big, INFINITY), -big, FLT_MAX,
                                -FLT_MAX, 0.0f})},
        {"far-out fan", far_fan(big)},
        {"not finite", pairs_over({0.0f, 4e-6f, 1.5e-5f, FLT_MAX, 0.0f, 4e-6f, INFINITY, -INFINITY,
                                   NAN})},
        // Where a cell of the search ends (multiples of the exact weld edge), a float either side.
        {"cell edges", pairs_over(with_neighbours({0.0f, float(edge), float(-edge),
                                                   float(2 * edge), float(-2 * edge),
                                                   float(3 * edge), float(100 * edge)}))},
        {"either side of the weld distance",
         pairs_over(with_neighbours({0.0f, weld, -weld, 2 * weld, 1.0f, 1.0f + weld}))},
        {"zeros and denormals", pairs_over({0.0f, -0.0f, 1e-40f, -1e-40f, FLT_MIN, -FLT_MIN,
                                            std::nextafter(weld, 0.0f), 1e-45f})},
        // Where floats pass the weld distance apart: the last below 128 still welds with 128.
        {"around 128 and 256", pairs_over(with_neighbours({128.0f, 256.0f, -256.0f, -128.0f,
                                                           std::nextafter(256.0f, 0.0f) + weld}))},
    };
    for (int k = 0; k < CORNER_CROWDS; ++k) {
        layouts.push_back({"crowd " + std::to_string(k), crowded_corners(2001, CornerCrowd(k))});
    }
    return layouts;
}

TEST(MeshAdjacency, IsThePlainDefinitionsWhereverTheCornersLie) {
    for (const CornerLayout& c : corner_layouts()) {
        CornerMesh m(c.corners);
        mesh_build_adjacency(&m.mesh);
        const std::vector<int32_t> expected = plain_adjacency(m.triangles());
        const std::vector<int32_t> corners = plain_corners(m.triangles());
        std::vector<int32_t> corner(corners.size(), -2);
        ASSERT_TRUE(corner_numbers(m.triangles().data, m.triangles().count, corner.data()));
        EXPECT_EQ(corner, corners) << c.what;
        ASSERT_EQ(m.mesh.adjacency.count, m.triangles().count) << c.what;
        int32_t paired = 0, differ = 0, welded = 0;
        for (int32_t e = 0; e < m.triangles().count; ++e) {
            differ += m.mesh.adjacency.data[e].neighbour != expected[size_t(e)];
            paired += expected[size_t(e)] != -1;
            welded += corners[size_t(e)] != e;
        }
        EXPECT_EQ(differ, 0) << c.what;
        // Each layout welds some corners, but for separate triangles and the crowd far out.
        EXPECT_EQ(welded == 0, c.what == "crowd 1" || c.what == "crowd 4") << c.what;
        if (c.what.rfind("crowd", 0) != 0) {
            EXPECT_GT(paired, m.triangles().count / 50) << c.what;
        }
    }
}

TEST(MeshAdjacency, SearchStepsPerCornerStayUnderABoundWhereverTheCornersLie) {
    // The layouts at 6,000 corners, crowds of 3,000 distinct positions among them, lattices with
    // 64 positions in a cell of the search: the search costs about 100 steps a corner at most
    // (20 of them the sort); walking a neighbouring cell whole costs each corner of a crowd
    // about 3,000, of a lattice about 800.
    for (int k = 0; k < CORNER_CROWDS; ++k) {
        const std::vector<MeshVertex> corners = crowded_corners(6000, CornerCrowd(k));
        std::vector<int32_t> corner(corners.size());
        const uint64_t before = corner_search_steps();
        ASSERT_TRUE(corner_numbers(corners.data(), 6000, corner.data()));
        EXPECT_LE(corner_search_steps() - before, 150u * 6000u) << k;
    }
}

TEST_F(ShadowTest, PassDarkensTheShadowAndRestoresTheScene) {
    // A white floor at z = -10 drawn lit-free, then a square at z = -5 casting from (2, 0, 0):
    // its shadow on the floor spans x -4 .. 0, window pixels 224 .. 319.
    make_square(0, 0, 0, -10, 20, UNTINTED);
    make_square(1, 0, 0, -5, 1, UNTINTED);
    engine3d_set_cull_mode(e(), 1);
    engine3d_draw_object(e(), 0, 0, 0, 0, 0);
    ASSERT_EQ(at(260, SCREEN_CENTRE_Y), 0xFFFFFFu);
    engine3d_set_light(e(), -3, 0x000000, 2, 0, 0, 0, 0, 0, 1.0f, 0);
    EXPECT_EQ(engine3d_set_shadow_pass(e(), 1), 0);  // already on
    engine3d_draw_object(e(), 1, 0, 0, 0, 0);
    engine3d_set_shadow_pass(e(), 0);

    const uint32_t shaded = at(260, SCREEN_CENTRE_Y);
    EXPECT_NEAR(red(shaded), 128, 2);
    EXPECT_NEAR(blue(shaded), 128, 2);
    EXPECT_EQ(at(340, SCREEN_CENTRE_Y), 0xFFFFFFu);  // where the caster itself would be
    EXPECT_EQ(at(100, SCREEN_CENTRE_Y), 0xFFFFFFu);
    EXPECT_EQ(at(260, 150), 0xFFFFFFu);
    uint8_t stencil = 1;
    glReadPixels(260, 240, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
    EXPECT_EQ(stencil, 0);
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(e()->cull_mode, 1);
    GLboolean colour_writes[4] = {0, 0, 0, 0};
    glGetBooleanv(GL_COLOR_WRITEMASK, colour_writes);
    EXPECT_TRUE(colour_writes[0]);
    EXPECT_EQ(renderer_->global_alpha, 1.0f);
    EXPECT_EQ(engine3d_set_shadow_pass(e(), 0), 0);  // already off: nothing to do
    EXPECT_EQ(gl_error(), 0u);
}

TEST_F(ShadowTest, CulledCastersStillCastAndTheViewportSurvives) {
    // Behind the camera: culled for drawing, processed for its shadow.
    MeshObjectX* mesh = make_square(0, 0, 0, 5, 1, UNTINTED);
    glViewport(10, 20, 300, 200);
    engine3d_set_light(e(), -3, 0x000000, 0, 0, 10, 0, 0, 0, 1.0f, 0);
    engine3d_draw_object(e(), 0, 0, 0, 0, 0);
    EXPECT_EQ(mesh->adjacency.count, 6);
    EXPECT_EQ(mesh->light_facing.count, 2);
    engine3d_end_shadow_pass(e());
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 10);
    EXPECT_EQ(viewport[2], 300);
}

}  // namespace
