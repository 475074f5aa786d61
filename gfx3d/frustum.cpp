// View-frustum planes and the sphere test.
#include "gfx3d/frustum.h"

#include <cmath>

#include "gfx3d/transforms.h"

void frustum_planes_from(const float projection[16], const float view[16], float planes[6][4]) {
    float m[16];
    matrix_multiply(m, projection, view);
    auto row = [&](int i, int k) { return m[4 * k + i]; };
    // Row 3 with each of rows 0, 1, 2 subtracted and added, in the order right, left, bottom,
    // top, far, near.
    const int rows[6] = {0, 0, 1, 1, 2, 2};
    const float signs[6] = {-1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f};
    for (int p = 0; p < 6; ++p) {
        for (int k = 0; k < 4; ++k) planes[p][k] = row(3, k) + signs[p] * row(rows[p], k);
        float length = std::sqrt(planes[p][0] * planes[p][0] + planes[p][1] * planes[p][1] +
                                 planes[p][2] * planes[p][2]);
        // A degenerate projection can leave a plane without a normal; it then cuts nothing.
        if (length > 0.0f) {
            for (int k = 0; k < 4; ++k) planes[p][k] /= length;
        }
    }
}

void engine3d_update_frustum(Veviveve3D* engine) {
    frustum_planes_from(engine->projection_matrix, engine->view_matrix, engine->frustum_planes);
}

uint8_t frustum_planes_sphere(const float planes[6][4], float x, float y, float z,
                              float radius) {
    for (int p = 0; p < 6; ++p) {
        const float* q = planes[p];
        if (q[0] * x + q[1] * y + q[2] * z + q[3] < -radius) return 0;
    }
    return 1;
}

uint8_t engine3d_sphere_in_frustum(Veviveve3D* engine, float x, float y, float z, float radius) {
    return frustum_planes_sphere(engine->frustum_planes, x, y, z, radius);
}
