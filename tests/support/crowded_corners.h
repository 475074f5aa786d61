// Corner positions for the shadow adjacency, honest and crowded as a file author could crowd
// them: for the tests and the model benchmark.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "gfx3d/mesh_vertex.h"

enum class CornerCrowd {
    HONEST_GRID,    // a grid of quads 0.01 apart, each position shared by up to six triangles
    HONEST_SOUP,    // triangles 0.01 apart, each with corners of its own
    TWO_POSITIONS,  // half at one position, half 1.5e-5 away in each coordinate: near, apart
    TWO_CROWDS,     // the same with every corner at a position of its own, 2.5e-11 apart in x
    FAR_OUT,        // past 2^35 in each coordinate, each corner at a position of its own
    LATTICE,        // a lattice 2.5e-6 apart (some 500 positions in a box), in scrambled order
    LATTICE_IN_ORDER,  // the same lattice row by row
};

// The two positions and the two crowds lie within one cell of twice the weld distance.
inline std::vector<MeshVertex> crowded_corners(int corners, CornerCrowd crowd) {
    std::vector<MeshVertex> v(size_t(corners), MeshVertex{});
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
