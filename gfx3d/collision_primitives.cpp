// Geometric tests for collision and picking, in single precision throughout so that touching
// cases decide the same way as the stored vertex data.
#include "gfx3d/collision_primitives.h"

#include <cmath>

#include "gfx3d/vec3.h"

namespace {

// Sum of angles that makes a point inside: 0.99 of a full turn.
constexpr float INSIDE_ANGLE_SUM = 6.2203536f;
// Limit on the product of two distances: reached, for example, when both are 0.0001.
constexpr float ZERO_LENGTH_PRODUCT = 1e-8f;
// Edges shorter than this are treated as a single point.
constexpr float ZERO_EDGE_LENGTH = 1e-8f;

}  // namespace

// Intersects the unbounded line through p0 and p1 with the plane N . X + d = 0; a line parallel to
// the plane yields p0. Since E has unit length, t is a distance along the line: with n = (0, 0,
// 1), d = -2, p0 at the origin and p1 = (0, 0, 5), t is 2 and the result (0, 0, 2).
void line_plane_point(float* out, const float* n, const float* p0, const float* p1, float d) {
    Vec3 N = vec3_load(n), P0 = vec3_load(p0);
    Vec3 E = vec3_normalised(vec3_load(p1) - P0);
    float ne = vec3_dot(N, E);
    if (ne == 0.0f) {
        vec3_store(out, P0);
        return;
    }
    float t = -(vec3_dot(N, P0) + d) / ne;
    vec3_store(out, P0 + t * E);
}

// Adds up the angles under which q sees the edges. In the plane of a convex polygon they make a
// full turn from inside and less from outside; from the middle of a square, 4 times pi / 2 is
// 6.283, above the limit. The point must lie in the polygon's plane, because the sum shrinks as it
// moves off.
uint8_t point_in_polygon(const float* q, const float* vertices, int32_t count) {
    if (count <= 0) return 0;
    Vec3 Q = vec3_load(q);
    float sum = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        Vec3 a = vec3_load(vertices + 3 * i) - Q;
        Vec3 b = vec3_load(vertices + 3 * ((i + 1) % count)) - Q;
        float lengths = vec3_length_tol(a) * vec3_length_tol(b);
        // An end of this edge lies practically on q, so there is no angle to measure and the
        // division below would fail.
        if (lengths <= ZERO_LENGTH_PRODUCT) continue;
        float c = vec3_dot(a, b) / lengths;
        // Rounding can push the cosine a hair past +-1, where acos has no value.
        if (c > 1.0f) c = 1.0f;
        if (c < -1.0f) c = -1.0f;
        sum += std::acos(c);
    }
    return sum >= INSIDE_ANGLE_SUM ? 1 : 0;
}

// The plane comes from the first three vertices, so these must not lie on one line and the others
// must lie in their plane.
uint8_t segment_hits_polygon(const float* vertices, const float* p0, const float* p1,
                             int32_t count) {
    if (count < 3) return 0;
    Vec3 V0 = vec3_load(vertices), V1 = vec3_load(vertices + 3), V2 = vec3_load(vertices + 6);
    Vec3 N = vec3_normalised(vec3_cross(V2 - V0, V1 - V0));
    float d = -vec3_dot(N, V0);
    float side0 = vec3_dot(N, vec3_load(p0)) + d;
    float side1 = vec3_dot(N, vec3_load(p1)) + d;
    // Only a strict change of side counts: distances 2 and -1 go on, while 0 and -1, an end just
    // touching the plane, do not. The negated form also rejects NaN. Past this point the plane is
    // met between p0 and p1, so the unbounded line_plane_point needs no range check.
    if (!(side1 * side0 < 0.0f)) return 0;
    float n[3], x[3];
    vec3_store(n, N);
    line_plane_point(x, n, p0, p1, d);
    return point_in_polygon(x, vertices, count);
}

// n must have unit length for s to be a distance that can be compared with radius. With radius 2,
// s = 1 gives 1 (cut by the plane), s = 3 gives 2 (clear on the normal's side) and s = -3 gives 0
// (clear behind). The distance is written in each case.
uint8_t sphere_plane_side(const float* centre, const float* n, const float* q, float radius,
                          float* distance) {
    Vec3 N = vec3_load(n);
    float s = vec3_dot(N, vec3_load(centre)) - vec3_dot(N, vec3_load(q));
    *distance = s;
    if (std::fabs(s) < radius) return 1;
    if (s > radius) return 2;
    return 0;
}

// Finds the point X of each edge nearest to the centre by clamping the projection t to the edge:
// on an edge of length 4, t = 6 gives B and t = -1 keeps A. The comparison is strict, so an edge
// at exactly radius does not count. The modulo closes the outline.
uint8_t sphere_touches_edges(const float* centre, const float* vertices, int32_t count,
                             float radius) {
    if (count <= 0) return 0;
    Vec3 P = vec3_load(centre);
    for (int32_t i = 0; i < count; ++i) {
        Vec3 A = vec3_load(vertices + 3 * i);
        Vec3 B = vec3_load(vertices + 3 * ((i + 1) % count));
        Vec3 AB = B - A;
        float L = vec3_length_tol(AB);
        Vec3 X = A;
        // A shorter edge keeps X = A, which avoids dividing by a length near zero.
        if (L >= ZERO_EDGE_LENGTH) {
            Vec3 U{AB.x / L, AB.y / L, AB.z / L};
            float t = vec3_dot(U, P - A);
            if (t >= L) {
                X = B;
            } else if (t > 0.0f) {
                X = A + t * U;
            }
        }
        if (radius > std::sqrt(vec3_length_sq(P - X))) return 1;
    }
    return 0;
}

// The cheap distance to the plane rules out most misses first. Then the centre is dropped onto the
// plane and looked up inside the triangle; if it falls outside, the sphere can still reach over an
// edge or corner, which the edge test decides.
uint8_t sphere_hits_triangle(const float* v0, const float* v1, const float* v2,
                             const float* centre, float radius) {
    Vec3 V0 = vec3_load(v0), V1 = vec3_load(v1), V2 = vec3_load(v2), P = vec3_load(centre);
    Vec3 N = vec3_normalised(vec3_cross(V2 - V0, V1 - V0));
    float s = vec3_dot(N, P) - vec3_dot(N, V0);
    if (!(std::fabs(s) < radius)) return 0;
    float triangle[9] = {V0.x, V0.y, V0.z, V1.x, V1.y, V1.z, V2.x, V2.y, V2.z};
    float q[3];
    vec3_store(q, P - s * N);
    if (point_in_polygon(q, triangle, 3)) return 1;
    return sphere_touches_edges(centre, triangle, 3, radius);
}

// Separating-axis test. The vector o is the box centre, and a1 to a3 run from it to the face
// centres, so their lengths are the half sizes. The shapes are apart if their shadows on any one
// of 13 axes are: three box axes, the triangle's normal, and nine cross products of box axis and
// edge.
uint8_t box_overlaps_triangle(const float* o, const float* a1, const float* a2, const float* a3,
                              const float* v0, const float* v1, const float* v2) {
    const Vec3 O = vec3_load(o);
    const Vec3 A[3] = {vec3_load(a1), vec3_load(a2), vec3_load(a3)};
    const Vec3 V0 = vec3_load(v0), V1 = vec3_load(v1), V2 = vec3_load(v2);
    const Vec3 E[3] = {V1 - V0, V2 - V1, V0 - V2};

    // L needs no unit length, since both shadows scale with it. The comparisons are strict, so
    // touching counts as overlap: a box shadow from -1 to 1 is apart from a triangle starting at
    // 1.5, but not from one starting at 1.
    auto separates = [&](Vec3 L) {
        float R = std::fabs(vec3_dot(L, A[0])) + std::fabs(vec3_dot(L, A[1])) +
                  std::fabs(vec3_dot(L, A[2]));
        float c = vec3_dot(L, O);
        float p0 = vec3_dot(L, V0), p1 = vec3_dot(L, V1), p2 = vec3_dot(L, V2);
        float lo = std::fmin(p0, std::fmin(p1, p2));
        float hi = std::fmax(p0, std::fmax(p1, p2));
        return hi < c - R || lo > c + R;
    };

    for (const Vec3& axis : A) {
        if (separates(axis)) return 0;
    }
    if (separates(vec3_cross(E[0], V2 - V0))) return 0;
    for (const Vec3& axis : A) {
        for (const Vec3& edge : E) {
            // A box axis parallel to an edge gives a zero vector here. All projections are then 0
            // and nothing is separated, so the case needs no check of its own.
            if (separates(vec3_cross(axis, edge))) return 0;
        }
    }
    return 1;
}

// Returns the hit as a multiple of p1 - p0, not as a length, and 0 for a miss. The value is not
// limited to the segment: from z = 4 towards z = 2, a triangle at z = 0 gives 2, and one behind p0
// gives a negative number. A caller that wants a segment must check the range.
float ray_triangle_distance(const float* v0, const float* v1, const float* v2, const float* p0,
                            const float* p1) {
    Vec3 V0 = vec3_load(v0), P0 = vec3_load(p0);
    Vec3 U = vec3_load(v1) - V0, W2 = vec3_load(v2) - V0;
    Vec3 N = vec3_cross(U, W2);
    if (N.x == 0.0f && N.y == 0.0f && N.z == 0.0f) return 0.0f;
    Vec3 E = vec3_load(p1) - P0;
    float ne = vec3_dot(N, E);
    if (ne == 0.0f) return 0.0f;
    float r = -vec3_dot(N, P0 - V0) / ne;
    Vec3 W = (P0 + r * E) - V0;
    // Solves W = s * U + t * W2 from the dot products of W with both sides; s and t are the shares
    // of the two sides in the hit point.
    float uu = vec3_dot(U, U), uv = vec3_dot(U, W2), vv = vec3_dot(W2, W2);
    float wu = vec3_dot(W, U), wv = vec3_dot(W, W2);
    float den = uv * uv - uu * vv;
    float s = (uv * wv - vv * wu) / den;
    // Written so that a NaN (a sliver whose den rounds to 0) counts as outside.
    if (!(s >= 0.0f && s <= 1.0f)) return 0.0f;
    float t = (uv * wu - uu * wv) / den;
    if (!(t >= 0.0f && s + t <= 1.0f)) return 0.0f;
    return r;
}

// The cone has its apex at k, opens along d and has no far end. d must have unit length and the
// half angle must not exceed 90 degrees, because squaring cos_half_angle loses its sign. Vertices
// are tried first, then edges, then the face.
uint8_t cone_hits_triangle(const float* d, const float* k, float cos_half_angle, const float* v0,
                           const float* v1, const float* v2) {
    const Vec3 D = vec3_load(d), K = vec3_load(k);
    const Vec3 V0 = vec3_load(v0);
    const float cc = cos_half_angle * cos_half_angle;
    const Vec3 E0 = vec3_load(v1) - V0, E1 = vec3_load(v2) - V0;
    const Vec3 delta[3] = {V0 - K, (V0 - K) + E0, (V0 - K) + E1};

    float g[3], F[3];
    bool flagged[3] = {false, false, false};
    bool any_flagged = false;
    for (int i = 0; i < 3; ++i) {
        // g is the depth along the axis, and F >= 0 means that the vertex lies within the half
        // angle. At 45 degrees cc is 0.5, so an offset of 2 along the axis and 1 across gives 4 -
        // 0.5 * 5 = 1.5, inside. A flagged vertex is level with or ahead of the apex but outside
        // the cone.
        g[i] = vec3_dot(D, delta[i]);
        F[i] = g[i] * g[i] - cc * vec3_length_sq(delta[i]);
        if (g[i] >= 0.0f) {
            if (F[i] >= 0.0f) return 1;
            flagged[i] = true;
            any_flagged = true;
        }
    }
    // With all three vertices behind the apex, so is the whole triangle.
    if (!any_flagged) return 0;

    struct Edge {
        Vec3 e;
        int a, b;
    };
    const Edge edges[3] = {{E0, 0, 1}, {E1, 0, 2}, {E1 - E0, 1, 2}};
    for (const Edge& edge : edges) {
        bool fa = flagged[edge.a], fb = flagged[edge.b];
        if (!fa && !fb) continue;
        float e = vec3_dot(D, edge.e);
        float c2 = e * e - cc * vec3_length_sq(edge.e);
        // Along the edge, F becomes c2 * t * t + 2 * c1 * t + F[a]. If c2 is not negative, the
        // curve has no peak between its ends, so the edge cannot enter the cone where neither end
        // in front is inside.
        if (!(c2 < 0.0f)) continue;
        float ga = g[edge.a];
        float c1 = e * ga - cc * vec3_dot(edge.e, delta[edge.a]);
        bool passes;
        // The peak lies at t = -c1 / c2, and these tests place it without dividing. With both ends
        // in front it must fall between 0 and 1; with one end behind, c2 * ga <= c1 * e also
        // demands that it is not behind the apex.
        if (!fa) {
            passes = c1 <= -c2 && c2 * ga <= c1 * e;
        } else if (!fb) {
            passes = c1 >= 0.0f && c2 * ga <= c1 * e;
        } else {
            passes = c1 >= 0.0f && c1 <= -c2;
        }
        // The discriminant in a form without division: the peak reaches 0 or more, so that point
        // of the edge is in the cone.
        if (passes && F[edge.a] * c2 <= c1 * c1) return 1;
    }

    Vec3 N = vec3_cross(E0, E1);
    float nd = vec3_dot(N, D);
    float nu = vec3_dot(N, delta[0]);
    Vec3 U = nu * D - nd * delta[0];
    // U vanishes when the triangle's plane holds the axis or meets it only at V0; the face
    // inequalities then all read 0 <= 0 and prove nothing. Any real contact in those cases
    // has already been found at a vertex or an edge.
    if (U.x == 0.0f && U.y == 0.0f && U.z == 0.0f) return 0;
    Vec3 M = vec3_cross(N, U);
    // If the axis line meets the plane at V0 + a * E0 + b * E1, then m1 = a * nn and m0 = -b * nn.
    // The tests below thus read a >= 0, b >= 0 and a + b <= 1, with signs reversed for negative
    // nd. For a = 0.25, b = 0.5 and nn = 4, m1 - m0 is 1 + 2 = 3, within 4.
    float m0 = vec3_dot(M, E0), m1 = vec3_dot(M, E1);
    float nn = nd * vec3_length_sq(N);
    if (nd >= 0.0f) {
        if (m0 <= 0.0f && m1 >= 0.0f && m1 - m0 <= nn) return 1;
    } else {
        if (m0 >= 0.0f && m1 <= 0.0f && m1 - m0 >= nn) return 1;
    }
    return 0;
}

// The box is centred on the origin with half sizes hx, hy, hz, so the centre must be given in the
// box's frame, and the radius already squared. Only axes on which the centre lies outside add to
// the squared distance: half sizes 1 and centre (3, 0, 0) give 4, and radius_sq = 4 still counts
// as touching.
uint8_t sphere_overlaps_box(const float* centre, float radius_sq, float hx, float hy, float hz) {
    const float h[3] = {hx, hy, hz};
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i) {
        float p = centre[i];
        if (p < -h[i]) {
            sum += (p + h[i]) * (p + h[i]);
        } else if (p > h[i]) {
            sum += (p - h[i]) * (p - h[i]);
        }
    }
    return sum <= radius_sq ? 1 : 0;
}
