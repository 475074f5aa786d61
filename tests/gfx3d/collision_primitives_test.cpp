// The geometric tests under collision and picking: hits, misses, touching and degenerate cases.
#include <gtest/gtest.h>

#include "gfx3d/collision_primitives.h"

namespace {

struct Tri {
    float v[3][3];
};

const Tri unit_corner = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}};
const Tri big_corner = {{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}};

}  // namespace

TEST(CollisionPrimitives, PointInPolygonCountsEdgesInsideAndVerticesOutside) {
    struct Case {
        float q[3];
        uint8_t inside;
    } cases[] = {
        {{1.0f / 3, 1.0f / 3, 0}, 1},  // centre
        {{2, 2, 0}, 0},
        {{1, 0, 0}, 0},     // on a vertex
        {{0.5f, 0, 0}, 1},  // on an edge's interior
        {{0.2f, 0.2f, 3}, 0},  // above the plane: the angles no longer sum to a turn
    };
    for (const Case& c : cases) {
        EXPECT_EQ(point_in_polygon(c.q, &unit_corner.v[0][0], 3), c.inside)
            << c.q[0] << "," << c.q[1] << "," << c.q[2];
    }
    const float square[12] = {0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0};
    const float in[3] = {1.5f, 0.5f, 0}, out[3] = {2.5f, 0.5f, 0};
    EXPECT_EQ(point_in_polygon(in, square, 4), 1);
    EXPECT_EQ(point_in_polygon(out, square, 4), 0);
    EXPECT_EQ(point_in_polygon(in, square, 0), 0);
}

TEST(CollisionPrimitives, LinePlanePointAndSegmentThroughPolygon) {
    const float n[3] = {0, 0, 1};
    float out[3];
    const float p0[3] = {1, 2, 5}, p1[3] = {1, 2, 3};
    line_plane_point(out, n, p0, p1, -1.0f);  // plane z = 1
    EXPECT_FLOAT_EQ(out[0], 1);
    EXPECT_FLOAT_EQ(out[1], 2);
    EXPECT_FLOAT_EQ(out[2], 1);
    const float q0[3] = {1, 2, 5}, q1[3] = {3, 2, 5};  // parallel: p0 itself
    line_plane_point(out, n, q0, q1, -1.0f);
    EXPECT_FLOAT_EQ(out[2], 5);

    struct Case {
        float p0[3], p1[3];
        uint8_t hit;
    } cases[] = {
        {{0.2f, 0.2f, 1}, {0.2f, 0.2f, -1}, 1},
        {{0.2f, 0.2f, -1}, {0.2f, 0.2f, 1}, 1},
        {{2, 2, 1}, {2, 2, -1}, 0},           // crosses the plane outside
        {{0.2f, 0.2f, 1}, {0.2f, 0.2f, 0.5f}, 0},  // stops short
        {{0.2f, 0.2f, 0}, {0.2f, 0.2f, -1}, 0},    // an end on the plane
    };
    for (const Case& c : cases) {
        EXPECT_EQ(segment_hits_polygon(&unit_corner.v[0][0], c.p0, c.p1, 3), c.hit)
            << c.p0[2] << " " << c.p1[2];
    }
    EXPECT_EQ(segment_hits_polygon(&unit_corner.v[0][0], cases[0].p0, cases[0].p1, 2), 0);
}

TEST(CollisionPrimitives, SpherePlaneSideClassifiesAndReportsDistance) {
    const float n[3] = {0, 0, 1}, q[3] = {0, 0, 0};
    struct Case {
        float z;
        uint8_t side;
    } cases[] = {{0.5f, 1}, {2, 2}, {-2, 0}, {1, 0}, {-0.5f, 1}, {-1, 0}};
    for (const Case& c : cases) {
        const float p[3] = {3, -4, c.z};
        float distance = 99;
        EXPECT_EQ(sphere_plane_side(p, n, q, 1.0f, &distance), c.side) << c.z;
        EXPECT_FLOAT_EQ(distance, c.z);
    }
}

TEST(CollisionPrimitives, SphereAgainstEdgesAndTriangles) {
    struct Case {
        float p[3];
        float r;
        uint8_t hit;
    } cases[] = {
        {{1, 1, 0.5f}, 1, 1},     // cuts the plane inside
        {{1, 1, 1}, 1, 0},        // touches the plane only
        {{1, 1, -0.5f}, 1, 1},    // from behind
        {{2, -0.5f, 0}, 1, 1},    // through the interior of an edge
        {{5, -0.5f, 0}, 1, 0},    // nearest point is the vertex (4, 0, 0), 1.118 away
        {{5, -0.5f, 0}, 1.2f, 1},
        {{-3, -3, 0}, 1, 0},
    };
    const Tri& t = big_corner;
    for (const Case& c : cases) {
        EXPECT_EQ(sphere_hits_triangle(t.v[0], t.v[1], t.v[2], c.p, c.r), c.hit)
            << c.p[0] << "," << c.p[1] << "," << c.p[2] << " r " << c.r;
    }
    const float strictly_at[3] = {2, -1, 0};  // exactly the radius from the edge
    EXPECT_EQ(sphere_touches_edges(strictly_at, &t.v[0][0], 3, 1.0f), 0);
    EXPECT_EQ(sphere_touches_edges(strictly_at, &t.v[0][0], 3, 1.01f), 1);
    EXPECT_EQ(sphere_touches_edges(strictly_at, &t.v[0][0], 0, 5.0f), 0);
    // A polygon with a repeated point still measures its other edges.
    const float doubled[9] = {0, 0, 0, 0, 0, 0, 4, 0, 0};
    EXPECT_EQ(sphere_touches_edges(strictly_at, doubled, 3, 1.01f), 1);
    // A degenerate triangle has no plane normal and no interior: only its edges count.
    const float line[3][3] = {{0, 0, 0}, {4, 0, 0}, {8, 0, 0}};
    const float near_line[3] = {2, 0.5f, 0};
    EXPECT_EQ(sphere_hits_triangle(line[0], line[1], line[2], near_line, 1.0f), 1);
    EXPECT_EQ(sphere_hits_triangle(line[0], line[1], line[2], near_line, 0.4f), 0);
}

TEST(CollisionPrimitives, BoxAgainstTriangleSeparatesOnEveryAxisKind) {
    const float o[3] = {0, 0, 0}, a1[3] = {1, 0, 0}, a2[3] = {0, 1, 0}, a3[3] = {0, 0, 1};
    struct Case {
        Tri t;
        uint8_t hit;
        const char* what;
    } cases[] = {
        {{{{-5, -5, 1}, {5, -5, 1}, {0, 5, 1}}}, 1, "touching the top face"},
        {{{{-5, -5, 1.01f}, {5, -5, 1.01f}, {0, 5, 1.01f}}}, 0, "just above"},
        {{{{10.3f, -3.6f, -3.6f}, {-3.6f, 10.3f, -3.6f}, {-3.6f, -3.6f, 10.3f}}}, 0,
         "plane beyond the corner"},
        {{{{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0.5f, 0}}}, 1, "inside the box"},
        {{{{3, 0, 0}, {4, 0, 0}, {3, 1, 0}}}, 0, "beside the box"},
        {{{{1.5f, 0.9f, -3}, {0.9f, 1.5f, -3}, {1.5f, 0.9f, 3}}}, 0, "wall past an edge"},
        // Neither the box axes nor the normal separate these; the cross axis y x E0 does.
        {{{{0, 0, 2.2f}, {2.2f, 0, 0}, {3, 3, 3}}}, 0, "edge skew past the corner edge"},
        {{{{0, 0, 1.8f}, {1.8f, 0, 0}, {3, 3, 3}}}, 1, "edge cutting the corner edge"},
        {{{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}, 1, "a point at the centre"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(box_overlaps_triangle(o, a1, a2, a3, c.t.v[0], c.t.v[1], c.t.v[2]), c.hit)
            << c.what;
    }
    // A rotated, stretched box: its long half axis reaches (2, 2, 0); its short one does not
    // reach the wall at y = -1.6.
    const float b1[3] = {2, 2, 0}, b2[3] = {-0.5f, 0.5f, 0}, b3[3] = {0, 0, 1};
    const Tri far_tip = {{{2, 2, 0}, {3, 3, 0}, {2, 3, 0}}};
    const Tri side = {{{1.6f, -1.6f, -1}, {2.6f, -1.6f, -1}, {1.6f, -1.6f, 1}}};
    EXPECT_EQ(box_overlaps_triangle(o, b1, b2, b3, far_tip.v[0], far_tip.v[1], far_tip.v[2]), 1);
    EXPECT_EQ(box_overlaps_triangle(o, b1, b2, b3, side.v[0], side.v[1], side.v[2]), 0);
}

TEST(CollisionPrimitives, RayTriangleDistanceIsSignedAndZeroForNoHit) {
    const Tri& t = unit_corner;
    struct Case {
        float p0[3], p1[3];
        float distance;
    } cases[] = {
        {{0.2f, 0.2f, 5}, {0.2f, 0.2f, 4}, 5},
        {{0.2f, 0.2f, -5}, {0.2f, 0.2f, -6}, -5},    // triangle behind the origin
        {{0.2f, 0.2f, 5}, {0.2f, 0.2f, 3}, 2.5f},    // a direction of length 2
        {{0.2f, 0.2f, 5}, {1.2f, 0.2f, 5}, 0},       // parallel
        {{0.8f, 0.8f, 5}, {0.8f, 0.8f, 4}, 0},       // beyond the hypotenuse
        {{-0.1f, 0.2f, 5}, {-0.1f, 0.2f, 4}, 0},     // beside the first edge
        {{0.0f, 0.0f, 5}, {0.0f, 0.0f, 4}, 5},       // through a vertex
        {{0.2f, 0.2f, 0}, {0.2f, 0.2f, 1}, 0},       // hit at the origin reads as none
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(ray_triangle_distance(t.v[0], t.v[1], t.v[2], c.p0, c.p1), c.distance)
            << c.p0[0] << "," << c.p0[1] << "," << c.p0[2];
    }
    const float same[3] = {1, 1, 0}, p0[3] = {1, 1, 5}, p1[3] = {1, 1, 4};
    EXPECT_EQ(ray_triangle_distance(same, same, same, p0, p1), 0.0f);
    const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {2, 0, 0};
    EXPECT_EQ(ray_triangle_distance(a, b, c, p0, p1), 0.0f);
}

TEST(CollisionPrimitives, ConeAgainstTriangleByVertexEdgeAndFace) {
    const float d[3] = {0, 0, 1}, k[3] = {0, 0, 0};
    const float cos45 = 0.7071f;
    struct Case {
        Tri t;
        uint8_t hit;
        const char* what;
    } cases[] = {
        {{{{-1, -1, 5}, {1, -1, 5}, {0, 1, 5}}}, 1, "around the axis"},
        {{{{-1, -1, -5}, {1, -1, -5}, {0, 1, -5}}}, 0, "behind the apex"},
        {{{{-10, 0, 5}, {10, 0, 5}, {10, 0.1f, 5}}}, 1, "sliver through its first edge"},
        {{{{-10, -10, 5}, {10, -10, 5}, {0, 20, 5}}}, 1, "around the axis, vertices outside"},
        {{{{20, 0, 5}, {30, 0, 5}, {20, 1, 5}}}, 0, "off to the side"},
        {{{{4, 0, 5}, {6, 0, 5}, {4, 1, 5}}}, 1, "a vertex inside"},
        // The face test says nothing for these: the plane holds the axis, or the axis meets the
        // plane only behind the apex.
        {{{{10, 0, -1}, {10, 0, 1}, {11, 0, 0}}}, 0, "in a plane through the axis, outside"},
        {{{{0, 0, -1}, {10, 0, 1}, {10, 1, 1}}}, 0, "a vertex on the axis behind the apex"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cone_hits_triangle(d, k, cos45, c.t.v[0], c.t.v[1], c.t.v[2]), c.hit) << c.what;
    }
}

TEST(CollisionPrimitives, SphereOverlapsBoxTouchingCounts) {
    struct Case {
        float p[3];
        float r2;
        uint8_t hit;
    } cases[] = {
        {{2, 0, 0}, 1, 1},     {{2, 0, 0}, 0.99f, 0}, {{0, 0, 0}, 0, 1},
        {{-2, 0, 0}, 1, 1},    {{2, 2, 0}, 1.99f, 0}, {{2, 2, 0}, 2, 1},
        {{0, 0, -3}, 3.9f, 0}, {{0, 0, -3}, 4, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sphere_overlaps_box(c.p, c.r2, 1, 1, 1), c.hit)
            << c.p[0] << "," << c.p[1] << "," << c.p[2] << " r2 " << c.r2;
    }
}
