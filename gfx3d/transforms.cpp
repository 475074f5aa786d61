// The object-transform stack: queued rotations and matrices, position and scale per level,
// composed on demand and cached until the level changes.
#include "gfx3d/transforms.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "gfx2d/gfx2d.h"

// Keeps a stack of transform levels and composes the current one into a column-major matrix when
// it is needed. Queuing a rotation or matrix, or setting position or scale, records the value and
// clears the level's valid flag; the update step then rebuilds the matrix on top of the level
// below. Setting position or scale also empties both queues, so those calls come before the
// rotations they should go with. A push composes the parent first, because the child starts from
// its matrix.
float (&engine3d_colour_cache)[4] = gl_state_cache.colour;

void engine3d_colour_set(float red, float green, float blue, float alpha) {
    gl_colour_set(red, green, blue, alpha);
}

void engine3d_colour_cache_invalidate() {
    // -1 lies outside the 0 to 1 range of colour components, so the cached values cannot equal an
    // ordinary colour.
    for (float& c : engine3d_colour_cache) c = -1.0f;
}

void matrix_identity(float m[16]) {
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// Computes a x b for column-major matrices, so b acts on a point before a does. The result is
// built aside because callers pass the same matrix as out and a.
void matrix_multiply(float out[16], const float a[16], const float b[16]) {
    float r[16];
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            r[4 * c + row] = a[row] * b[4 * c] + a[4 + row] * b[4 * c + 1] +
                             a[8 + row] * b[4 * c + 2] + a[12 + row] * b[4 * c + 3];
        }
    }
    std::memcpy(out, r, sizeof(r));
}

void matrix_transform4(float out[4], const float m[16], const float p[4]) {
    float r[4];
    for (int row = 0; row < 4; ++row) {
        r[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row] * p[3];
    }
    std::memcpy(out, r, sizeof(r));
}

bool rotation_matrix(float out[16], float angle_degrees, float x, float y, float z) {
    float radians = angle_degrees * DEGREES_TO_RADIANS;
    float s = std::sin(radians), c = std::cos(radians);
    int nonzero = (x != 0.0f) + (y != 0.0f) + (z != 0.0f);
    if (nonzero == 1) {
        // A principal axis: the exact turn, its direction given by the component's sign.
        matrix_identity(out);
        float component = x != 0.0f ? x : (y != 0.0f ? y : z);
        // A turn of 90 degrees about (0, 0, -2) has s = -1 and mixes a = 0 with b = 1, so out[1] =
        // -1 and out[4] = 1: x goes to -y. The component's size plays no part.
        if (component < 0.0f) s = -s;
        int a, b;  // the two coordinates the turn mixes, in right-handed order
        if (x != 0.0f) {
            a = 1;
            b = 2;
        } else if (y != 0.0f) {
            a = 2;
            b = 0;
        } else {
            a = 0;
            b = 1;
        }
        out[4 * a + a] = c;
        out[4 * a + b] = s;
        out[4 * b + a] = -s;
        out[4 * b + b] = c;
        return true;
    }
    float length = std::sqrt(x * x + y * y + z * z);
    // Written as a negation so that a NaN length is refused along with a zero one; out has not
    // been touched at this point.
    if (!(length > 0.0001f)) return false;
    x /= length;
    y /= length;
    z /= length;
    float t = 1.0f - c;
    out[0] = x * x * t + c;
    out[1] = x * y * t + z * s;
    out[2] = x * z * t - y * s;
    out[3] = 0.0f;
    out[4] = x * y * t - z * s;
    out[5] = y * y * t + c;
    out[6] = y * z * t + x * s;
    out[7] = 0.0f;
    out[8] = x * z * t + y * s;
    out[9] = y * z * t - x * s;
    out[10] = z * z * t + c;
    out[11] = 0.0f;
    out[12] = 0.0f;
    out[13] = 0.0f;
    out[14] = 0.0f;
    out[15] = 1.0f;
    return true;
}

namespace {

int32_t level_index(const Veviveve3D* engine) {
    int32_t n = engine->current_level;
    if (n < 0) return 0;
    if (n >= TRANSFORM_LEVEL_COUNT) return TRANSFORM_LEVEL_COUNT - 1;
    return n;
}

// The matrix a level starts from: identity on level 0, else the level below's composition.
void level_base(const Veviveve3D* engine, int32_t n, float out[16]) {
    // Relies on the lower level's matrix having been composed, which transform_push does before it
    // moves up.
    if (n == 0) {
        matrix_identity(out);
    } else {
        std::memcpy(out, engine->transform_levels[n - 1].matrix, 16 * sizeof(float));
    }
}

// A level with nothing queued composes to its base, so the matrix counts as valid at once.
void level_make_fresh(TransformLevel* level, const float base[16]) {
    level->matrix_count = 0;
    level->rotation_count = 0;
    for (int i = 0; i < 3; ++i) {
        level->scale[i] = 1.0f;
        level->position[i] = 0.0f;
    }
    std::memcpy(level->matrix, base, 16 * sizeof(float));
    level->valid = 1;
}

// Drops the queued rotations and matrices but keeps position and scale: after a rotation, a scale
// and then a position, the scale remains and the rotation is gone.
void level_restart(Veviveve3D* engine) {
    int32_t n = level_index(engine);
    TransformLevel* level = &engine->transform_levels[n];
    level_base(engine, n, level->matrix);
    level->matrix_count = 0;
    level->rotation_count = 0;
    level->valid = 0;
}

}  // namespace

TransformLevel* transform_current(Veviveve3D* engine) {
    return &engine->transform_levels[level_index(engine)];
}

void transform_rotate(Veviveve3D* engine, float angle, float x, float y, float z) {
    TransformLevel* level = transform_current(engine);
    level->valid = 0;
    // A full queue drops the new rotation and keeps the earlier ones.
    if (level->rotation_count < 0 || level->rotation_count >= TRANSFORM_QUEUE_MAX) return;
    level->rotations[level->rotation_count++] = TransformRotation{angle, x, y, z};
}

void transform_queue_matrix(Veviveve3D* engine, const float values[16]) {
    TransformLevel* level = transform_current(engine);
    level->valid = 0;
    if (level->matrix_count < 0 || level->matrix_count >= TRANSFORM_QUEUE_MAX) return;
    std::memcpy(level->matrices[level->matrix_count++], values, 16 * sizeof(float));
}

void transform_set_position(Veviveve3D* engine, float x, float y, float z) {
    level_restart(engine);
    float* p = transform_current(engine)->position;
    p[0] = x;
    p[1] = y;
    p[2] = z;
}

void transform_set_scale(Veviveve3D* engine, float x, float y, float z) {
    level_restart(engine);
    float* s = transform_current(engine)->scale;
    s[0] = x;
    s[1] = y;
    s[2] = z;
}

void transform_push(Veviveve3D* engine) {
    int32_t n = level_index(engine);
    // On the deepest level a push changes nothing.
    if (n >= TRANSFORM_LEVEL_COUNT - 1) return;
    engine3d_update_object_matrix(engine);
    engine->current_level = n + 1;
    level_make_fresh(&engine->transform_levels[n + 1], engine->transform_levels[n].matrix);
}

// The lower level comes back with its own queues and the matrix composed at the push. A pop on
// level 0 resets that level to identity instead.
void transform_pop(Veviveve3D* engine) {
    int32_t n = level_index(engine);
    if (n > 0) {
        engine->current_level = n - 1;
        return;
    }
    transform_reset_stack(engine);
}

void transform_reset_stack(Veviveve3D* engine) {
    float identity[16];
    matrix_identity(identity);
    engine->current_level = 0;
    level_make_fresh(&engine->transform_levels[0], identity);
}

// The product is base x matrices x translation x rotations x scale, so a vertex is scaled first.
// With scale 2, a 90 degree turn about z and position (5, 0, 0), the point (1, 0, 0) goes to (2,
// 0, 0), then (0, 2, 0), then (5, 2, 0).
void engine3d_update_object_matrix(Veviveve3D* engine) {
    int32_t n = level_index(engine);
    TransformLevel* level = &engine->transform_levels[n];
    if (level->valid == 1) return;
    float m[16];
    level_base(engine, n, m);
    int32_t matrices = level->matrix_count;
    if (matrices > TRANSFORM_QUEUE_MAX) matrices = TRANSFORM_QUEUE_MAX;
    // Unlike the rotations below, the first queued matrix is the leftmost factor, so among these
    // the last one queued acts on a vertex first.
    for (int32_t i = 0; i < matrices; ++i) matrix_multiply(m, m, level->matrices[i]);
    const float* p = level->position;
    if (p[0] != 0.0f || p[1] != 0.0f || p[2] != 0.0f) {
        float t[16];
        matrix_identity(t);
        t[12] = p[0];
        t[13] = p[1];
        t[14] = p[2];
        matrix_multiply(m, m, t);
    }
    int32_t rotations = level->rotation_count;
    if (rotations > TRANSFORM_QUEUE_MAX) rotations = TRANSFORM_QUEUE_MAX;
    // The first queued rotation acts on the vertex first, so it is the rightmost factor.
    for (int32_t i = rotations - 1; i >= 0; --i) {
        const TransformRotation& r = level->rotations[i];
        float rm[16];
        // A rotation whose axis is too short is left out as if it had not been queued.
        if (rotation_matrix(rm, r.angle, r.x, r.y, r.z)) matrix_multiply(m, m, rm);
    }
    const float* s = level->scale;
    if (s[0] != 1.0f || s[1] != 1.0f || s[2] != 1.0f) {
        float sm[16];
        matrix_identity(sm);
        sm[0] = s[0];
        sm[5] = s[1];
        sm[10] = s[2];
        matrix_multiply(m, m, sm);
    }
    std::memcpy(level->matrix, m, sizeof(m));
    level->valid = 1;
}

// Multiplies onto GL's current matrix, so the matrix mode and whatever the object is placed in
// have to be set beforehand.
void engine3d_apply_object_matrix(Veviveve3D* engine) {
    engine3d_update_object_matrix(engine);
    glMultMatrixf(transform_current(engine)->matrix);
}
