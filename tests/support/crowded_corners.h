// Corner positions for the shadow adjacency, honest and crowded as a file author could crowd
// them: for the tests and the model benchmark.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "gfx3d/corner_weld.h"
#include "gfx3d/mesh_vertex.h"

enum class CornerCrowd {
    HONEST_GRID,    // a grid of quads 0.01 apart, each position shared by up to six triangles
    HONEST_SOUP,    // triangles 0.01 apart, each with corners of its own
    TWO_POSITIONS,  // half at one position, half 1.5e-5 away in each coordinate: near, apart
    TWO_CROWDS,     // the same with every corner at a position of its own, 2.5e-11 apart in x
    FAR_OUT,        // past 2^35 in each coordinate, each corner at a position of its own
    LATTICE,        // a lattice 2.5e-6 apart (some 500 positions in a box), in scrambled order
    LATTICE_IN_ORDER,  // the same lattice row by row
    // Half the corners crowded within 1e-12 of the origin, then pairs along the edge x = y = the
    // weld distance of the crowd's weld box: one of each pair just outside it in x and just
    // inside in y, the other the reverse.
    EDGE_PAIRS,
    EDGE_PAIRS_CROWD_LAST,  // the same with the crowd after the pairs
    // Points 0.001 apart, each with positions at, one float inside and one outside its weld
    // box's faces, edges and corners; the point before them and after them in turn.
    BOX_SURFACES,
    // Two crowds of half the corners facing each other across a corner of a weld box, each
    // position welding with some of the other crowd: the later crowd in [1.2, 1.9] weld
    // distances from 0 in each coordinate (x and z up, y down), the earlier in [0.3, 1], nearer
    // the later one in y the higher its index.
    FACING_CROWDS,
    // Coordinates across 128 and 256 in magnitude, where floats pass the weld distance apart.
    MIXED_MAGNITUDES,
    // Every third corner not finite, the rest crowding one weld box.
    NOT_FINITE,
    // Each coordinate within 0.6 weld distances of 0, -0 and denormals among them: crowds on
    // every side of the origin, each position welding with part of each other crowd.
    AROUND_ZERO,
};
constexpr int CORNER_CROWDS = int(CornerCrowd::AROUND_ZERO) + 1;

// The last float from c toward `toward` that welds with c.
inline float weld_edge(float c, float toward) {
    const float step = toward > c ? ADJACENCY_WELD : -ADJACENCY_WELD;
    float b = c + step;
    while (!(std::fabs(c - b) < ADJACENCY_WELD)) b = std::nextafter(b, c);
    while (std::fabs(c - std::nextafter(b, toward)) < ADJACENCY_WELD) b = std::nextafter(b, toward);
    return b;
}

// The two positions, and the two crowds, lie 1.5e-5 apart in each coordinate: under twice the
// weld distance.
inline std::vector<MeshVertex> crowded_corners(int corners, CornerCrowd crowd) {
    std::vector<MeshVertex> v(size_t(corners), MeshVertex{});
    const float inside = std::nextafter(ADJACENCY_WELD, 0.0f);  // the last to weld with 0
    uint32_t state = 2463534242u;
    auto uniform = [&state]() {  // in [0, 1)
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return float(state >> 8) * 0x1p-24f;
    };
    const int side = int(std::sqrt(double(corners) / 6.0)) + 1;  // quads or triangles a row
    static const int kQuad[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < corners; ++i) {
        float* p = v[size_t(i)].pos;
        if (crowd == CornerCrowd::HONEST_GRID) {
            const int quad = i / 6;
            p[0] = 0.01f * float(quad % side + kQuad[i % 6][0]);
            p[1] = 0.01f * float(quad / side + kQuad[i % 6][1]);
            p[2] = 0.5f;
        } else if (crowd == CornerCrowd::HONEST_SOUP) {
            const int triangle = i / 3;
            p[0] = 0.01f * float(triangle % side) + (i % 3 == 1 ? 0.005f : 0.0f);
            p[1] = 0.01f * float(triangle / side) + (i % 3 == 2 ? 0.005f : 0.0f);
            p[2] = 0.5f;
        } else if (crowd == CornerCrowd::LATTICE || crowd == CornerCrowd::LATTICE_IN_ORDER) {
            const int n = int(std::cbrt(double(corners))) + 1;
            const int k = crowd == CornerCrowd::LATTICE ? int((int64_t(i) * 7919) % corners) : i;
            p[0] = 1.0f + 2.5e-6f * float(k % n);
            p[1] = 1.0f + 2.5e-6f * float(k / n % n);
            p[2] = 1.0f + 2.5e-6f * float(k / n / n);
        } else if (crowd == CornerCrowd::FAR_OUT) {
            const float far = 34359738368.0f;  // 2^35: floats there lie 4096 apart
            p[0] = far + 4096.0f * float(i);
            p[1] = far;
            p[2] = -far;
        } else if (crowd == CornerCrowd::EDGE_PAIRS ||
                   crowd == CornerCrowd::EDGE_PAIRS_CROWD_LAST) {
            const int half = corners / 2;
            const int k = crowd == CornerCrowd::EDGE_PAIRS ? i : (i + half) % corners;
            if (k < half) {
                p[0] = 1e-18f * float(k);
            } else {
                const int pair = (k - half) / 2;
                p[0] = k % 2 ? ADJACENCY_WELD : inside;
                p[1] = k % 2 ? inside : ADJACENCY_WELD;
                p[2] = ADJACENCY_WELD * (1.8f * float(pair) / float(half / 2 + 1) - 0.9f);
            }
        } else if (crowd == CornerCrowd::BOX_SURFACES) {
            const int block = i / 343, k = i % 343;
            const float centre[3] = {1.0f + 0.001f * float(block % 100),
                                     0.5f + 0.001f * float(block / 100), 0.25f};
            const int at = block % 2 ? 342 - k : k;  // the point itself at 0
            for (int a = 0, code = at; a < 3; ++a, code /= 7) {
                const float c = centre[a];
                const float edge = weld_edge(c, code % 7 < 4 ? -1e9f : 1e9f);
                const float offsets[7] = {c, std::nextafter(edge, c), edge,
                                          std::nextafter(edge, -1e9f), std::nextafter(edge, c),
                                          edge, std::nextafter(edge, 1e9f)};
                p[a] = offsets[code % 7];
            }
        } else if (crowd == CornerCrowd::FACING_CROWDS) {
            const bool earlier = i < corners / 2;
            const float low = earlier ? 0.3f : 1.2f;
            for (int a = 0; a < 3; ++a) p[a] = ADJACENCY_WELD * (low + 0.7f * uniform());
            // The earlier crowd nears the later one in y as its indices grow.
            if (earlier) p[1] = ADJACENCY_WELD * (0.3f + 0.7f * float(i) / float(corners / 2));
            p[1] = -p[1];
        } else if (crowd == CornerCrowd::MIXED_MAGNITUDES) {
            static const float kAround[] = {128.0f, 256.0f, -256.0f, -128.0f, 0.0f};
            for (int a = 0, k = i; a < 3; ++a, k /= 7) {
                float x = kAround[(k + a) % 5];
                const int steps = (i * (a + 3)) % 9 - 4;
                for (int s = 0; s < steps; ++s) x = std::nextafter(x, 1e9f);
                for (int s = 0; s > steps; --s) x = std::nextafter(x, -1e9f);
                p[a] = x;
            }
        } else if (crowd == CornerCrowd::NOT_FINITE) {
            static const float kNot[] = {NAN, INFINITY, -INFINITY};
            p[0] = 1e-6f + 2.5e-11f * float(i);
            p[1] = 1e-6f;
            p[2] = 1e-6f;
            if (i % 3 == 0) p[i / 3 % 3] = kNot[i / 9 % 3];
        } else if (crowd == CornerCrowd::AROUND_ZERO) {
            static const float kSmall[] = {0.0f, -0.0f, 1e-40f, -1e-40f};
            for (int a = 0; a < 3; ++a) {
                const float u = uniform();
                p[a] = u < 0.05f ? kSmall[int(u * 80.0f)] : ADJACENCY_WELD * 1.2f * (u - 0.5f);
            }
        } else {
            const float at = i >= corners / 2 ? 1.6e-5f : 1e-6f;
            const float step = crowd == CornerCrowd::TWO_CROWDS ? 2.5e-11f : 0.0f;
            p[0] = at + step * float(i % (corners / 2));
            p[1] = at;
            p[2] = at;
        }
    }
    return v;
}
