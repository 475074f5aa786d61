// Collision and picking against object slots, and point projection. Each per-mesh test brings
// the query into the object's space with the rigid inverse of the current object matrix, then
// rejects the whole frame by its bounding sphere before looking at triangles.
#include "gfx3d/object_collision.h"

#include <cmath>
#include <cstring>

#include "gfx3d/collision_primitives.h"
#include "gfx3d/transforms.h"
#include "gfx3d/vec3.h"

// Tests spheres, boxes, rays and cones against the triangle lists of a slot's meshes, and converts
// points between world and window coordinates. The engine3d_ functions that take a slot number
// walk its meshes and call the mesh_ function for each; that one picks the frame, moves the query
// into object space and tries the triangles in steps of three. Since the query is moved rather
// than the mesh, the vertices are read as stored. last_hit_vertex is shared by the sphere, box and
// ray tests and holds a position in the hit mesh's triangle list, without saying which mesh; the
// cone test leaves it alone.
int32_t last_hit_vertex = -1;

namespace {

// The rigid inverse of the current object matrix: R^T . p - R^T . t.
struct ObjectSpace {
    // Column-major: the columns of R start at m[0], m[4] and m[8], and the translation is m[12] to
    // m[14].
    float m[16];

    // Brings the object matrix up to date before copying it, so the tests see the current
    // placement. The copy is taken once per mesh test and used for all its points.
    explicit ObjectSpace(Veviveve3D* engine) {
        engine3d_update_object_matrix(engine);
        std::memcpy(m, transform_current(engine)->matrix, sizeof(m));
    }

    // Valid as an inverse only while the matrix is a rotation and a translation; a scale in it
    // would not be undone. With no rotation and t = (5, 0, 0), the point (7, 0, 0) becomes (2, 0,
    // 0).
    Vec3 point(Vec3 p) const {
        Vec3 t{m[12], m[13], m[14]};
        return rotate(p) - rotate(t);
    }

    // R^T . v: the columns of R dotted with v.
    Vec3 rotate(Vec3 v) const {
        return Vec3{m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
                    m[8] * v.x + m[9] * v.y + m[10] * v.z};
    }
};

// Frame f's triangle list when the frame exists and holds at least one triangle.
const AnimFrame* usable_frame(const MeshObjectX* mesh, int32_t f) {
    if (!mesh || f < 0 || f >= mesh->frames.count || !mesh->frames.data) return nullptr;
    const AnimFrame* frame = &mesh->frames.data[f];
    // Callers read v[0] to v[2] without further checks, which relies on this test.
    if (frame->triangles.count <= 2 || !frame->triangles.data) return nullptr;
    return frame;
}

// Whole triangles only: a trailing partial triangle is never read.
int32_t triangle_vertex_limit(const AnimFrame* frame) {
    // 8 entries give a limit of 6, so the loops stop after index 3 and never reach past the end
    // with i + 2.
    return frame->triangles.count - frame->triangles.count % 3;
}

const ObjectSlot* slot_with_meshes(Veviveve3D* engine, int32_t n) {
    const ObjectSlot* slot = engine3d_slot(engine, n);
    if (!slot || !slot->meshes.data || slot->meshes.count <= 0) return nullptr;
    return slot;
}

// The square root that halves the float's exponent: coarse, but the cone's bounding test has
// always been decided with it.
float fast_sqrt(float value) {
    int32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    // 0x3F800000 is the bit pattern of 1.0f; taking it off removes the exponent bias, the shift
    // halves what is left, and adding it restores the bias. 4.0 gives exactly 2.0, while 2.0 gives
    // 1.5 instead of about 1.414.
    bits = ((bits - 0x3F800000) >> 1) + 0x3F800000;
    float result;
    std::memcpy(&result, &bits, sizeof(result));
    return result;
}

}  // namespace

uint8_t mesh_collide_sphere(Veviveve3D* engine, const MeshObjectX* mesh, int32_t f, float radius,
                            float x, float y, float z) {
    last_hit_vertex = -1;
    const AnimFrame* frame = usable_frame(mesh, f);
    if (!frame) return 0;
    ObjectSpace space(engine);
    const Vec3 P = space.point(Vec3{x, y, z});
    const float reach = radius + frame->radius;
    // Compares squares to save a root: radius 1 against a frame radius of 4 passes up to a squared
    // distance of 25. Written as a negated >= so that a NaN in the distance also ends in no hit.
    if (!(reach * reach >= vec3_length_sq(P - vec3_load(frame->centre)))) return 0;
    const MeshVertex* v = frame->triangles.data;
    // A quick accept when the list's very first vertex lies in the sphere. last_hit_vertex stays
    // -1 here, which engine3d_last_hit_triangle turns into 0 by truncation, the triangle that
    // vertex belongs to.
    if (radius * radius >= vec3_length_sq(P - vec3_load(v[0].pos))) return 1;
    float centre[3];
    vec3_store(centre, P);
    const int32_t limit = triangle_vertex_limit(frame);
    for (int32_t i = 0; i < limit; i += 3) {
        if (sphere_hits_triangle(v[i].pos, v[i + 1].pos, v[i + 2].pos, centre, radius)) {
            last_hit_vertex = i;
            return 1;
        }
    }
    return 0;
}

uint8_t engine3d_collide_sphere(Veviveve3D* engine, int32_t n, int32_t f, float radius, float x,
                                float y, float z) {
    const ObjectSlot* slot = slot_with_meshes(engine, n);
    if (!slot) return 0;
    // Stops at the first mesh that is hit, so last_hit_vertex still belongs to that mesh. The same
    // frame number is used for each mesh, and a mesh without that frame counts as not hit.
    for (int32_t i = 0; i < slot->meshes.count; ++i) {
        if (mesh_collide_sphere(engine, &slot->meshes.data[i], f, radius, x, y, z)) return 1;
    }
    return 0;
}

uint8_t mesh_collide_box(Veviveve3D* engine, const MeshObjectX* mesh, int32_t f, const float* o,
                         const float* a1, const float* a2, const float* a3) {
    last_hit_vertex = -1;
    const AnimFrame* frame = usable_frame(mesh, f);
    if (!frame) return 0;
    ObjectSpace space(engine);
    // o is the box's centre and a1 to a3 run from it to the middle of three faces, so they are
    // half edges.
    const Vec3 O = vec3_load(o);
    const Vec3 Ow = space.point(O);
    const Vec3 A[3] = {vec3_load(a1), vec3_load(a2), vec3_load(a3)};
    float axes[3][3];
    // Subtracting two transformed points cancels the translation, which leaves the axis rotated
    // only.
    for (int k = 0; k < 3; ++k) vec3_store(axes[k], space.point(O + A[k]) - Ow);
    // With perpendicular axes this is the distance from the centre to a corner: half edges of 3, 4
    // and 12 give 13. The lengths are the same before and after the rigid move, so the
    // untransformed axes serve.
    const float half_diagonal = std::sqrt(vec3_length_sq(A[0] + A[1] + A[2]));
    const float reach = frame->radius + half_diagonal;
    if (reach * reach < vec3_length_sq(Ow - vec3_load(frame->centre))) return 0;
    float centre[3];
    vec3_store(centre, Ow);
    const MeshVertex* v = frame->triangles.data;
    const int32_t limit = triangle_vertex_limit(frame);
    for (int32_t i = 0; i < limit; i += 3) {
        if (box_overlaps_triangle(centre, axes[0], axes[1], axes[2], v[i].pos, v[i + 1].pos,
                                  v[i + 2].pos)) {
            last_hit_vertex = i;
            return 1;
        }
    }
    return 0;
}

uint8_t engine3d_collide_box(Veviveve3D* engine, int32_t n, int32_t f, const float* o,
                             const float* a1, const float* a2, const float* a3) {
    const ObjectSlot* slot = slot_with_meshes(engine, n);
    if (!slot) return 0;
    // As with the sphere, the first mesh hit ends the search and later meshes are not tried.
    for (int32_t i = 0; i < slot->meshes.count; ++i) {
        if (mesh_collide_box(engine, &slot->meshes.data[i], f, o, a1, a2, a3)) return 1;
    }
    return 0;
}

// Returns the smallest positive distance found or, if there is none, the negative one closest to
// zero; 0 means no hit. An unusable frame returns before last_hit_vertex is written.
float mesh_collide_ray(Veviveve3D* engine, const MeshObjectX* mesh, int32_t f, float ox, float oy,
                       float oz, float dx, float dy, float dz) {
    const AnimFrame* frame = usable_frame(mesh, f);
    if (!frame) return 0.0f;
    ObjectSpace space(engine);
    const Vec3 P0{ox, oy, oz};
    const Vec3 E = vec3_normalised(Vec3{dx, dy, dz});
    float p0[3], p1[3];
    vec3_store(p0, space.point(P0));
    // The second point is one unit along the direction, so the length of the vector passed in does
    // not matter.
    vec3_store(p1, space.point(P0 + E));
    const MeshVertex* v = frame->triangles.data;
    const int32_t limit = triangle_vertex_limit(frame);
    int32_t front_index = -1, back_index = -1;
    float front = 0.0f, back = 0.0f;
    for (int32_t i = 0; i < limit; i += 3) {
        float h = ray_triangle_distance(v[i].pos, v[i + 1].pos, v[i + 2].pos, p0, p1);
        if (h > 0.0f) {
            // The index, not the distance, tells whether a candidate is held, as front starts at 0
            // and no positive h is below that. Results of 7, 3, -2 and -5 leave front at 3 and
            // back at -2, and 3 is returned. On a tie the earlier triangle stays.
            if (front_index < 0 || h < front) {
                front = h;
                front_index = i;
            }
        } else if (h < 0.0f) {
            if (back_index < 0 || h > back) {
                back = h;
                back_index = i;
            }
        }
    }
    if (front_index >= 0) {
        last_hit_vertex = front_index;
        return front;
    }
    // With no hit at all this stores -1 and returns 0.
    last_hit_vertex = back_index;
    return back;
}

float engine3d_collide_ray(Veviveve3D* engine, int32_t n, int32_t f, float ox, float oy, float oz,
                           float dx, float dy, float dz) {
    const ObjectSlot* slot = slot_with_meshes(engine, n);
    if (!slot) return 0.0f;
    float front = 0.0f, back = 0.0f;
    // Unlike the sphere and box searches this one visits every mesh, because a later mesh may be
    // nearer.
    for (int32_t i = 0; i < slot->meshes.count; ++i) {
        float h = mesh_collide_ray(engine, &slot->meshes.data[i], f, ox, oy, oz, dx, dy, dz);
        if (h > 0.0f) {
            // 0 can stand for "nothing yet" because a distance of 0 is never stored. Meshes giving
            // 4, -1 and 2.5 result in 2.5.
            if (front == 0.0f || h < front) front = h;
        } else if (h < 0.0f) {
            if (back == 0.0f || h > back) back = h;
        }
    }
    return front != 0.0f ? front : back;
}

float mesh_collide_cone(Veviveve3D* engine, const MeshObjectX* mesh, int32_t f, float kx, float ky,
                        float kz, float dx, float dy, float dz, float half_angle) {
    const AnimFrame* frame = usable_frame(mesh, f);
    if (!frame) return 0.0f;
    // half_angle is in degrees and measured from the axis to the cone's side.
    const float radians = half_angle * DEGREES_TO_RADIANS;
    const float tangent = std::tan(radians), cosine = std::cos(radians);
    ObjectSpace space(engine);
    const Vec3 K{kx, ky, kz};
    const Vec3 D = vec3_normalised(Vec3{dx, dy, dz});
    const Vec3 Kw = space.point(K);
    const Vec3 Dw = space.point(K + D) - Kw;

    const Vec3 delta = vec3_load(frame->centre) - Kw;
    const float rho_sq = frame->radius * frame->radius;
    // How far along the axis, from the apex, the centre of the bounding sphere lies; negative
    // means behind the apex.
    const float j = vec3_dot(Dw, delta);
    bool near_cone;
    if (j < 0.0f) {
        // Behind the apex, the frame stays a candidate only if its sphere contains the apex.
        near_cone = rho_sq >= vec3_length_sq(delta);
    } else {
        // q is the part of delta at right angles to the axis, and w is the cone's radius at
        // distance j. At j = 2 and a half angle of 45 degrees w is 2, so a frame of radius 1 goes
        // on to the triangle tests while the squared offset is below 5.
        const Vec3 q = delta - j * Dw;
        const float w = fast_sqrt(j * j) * tangent;
        near_cone = w * w + rho_sq > vec3_length_sq(q);
    }
    if (!near_cone) return 0.0f;

    float apex[3], axis[3];
    vec3_store(apex, Kw);
    vec3_store(axis, Dw);
    const MeshVertex* v = frame->triangles.data;
    const int32_t limit = triangle_vertex_limit(frame);
    for (int32_t i = 0; i < limit; i += 3) {
        if (cone_hits_triangle(axis, apex, cosine, v[i].pos, v[i + 1].pos, v[i + 2].pos)) {
            return 1.0f;
        }
    }
    return 0.0f;
}

float engine3d_collide_cone(Veviveve3D* engine, int32_t n, int32_t f, float kx, float ky, float kz,
                            float dx, float dy, float dz, float half_angle) {
    const ObjectSlot* slot = slot_with_meshes(engine, n);
    if (!slot) return 0.0f;
    // Yields only 1 or 0, so the order of the meshes does not affect the result.
    for (int32_t i = 0; i < slot->meshes.count; ++i) {
        if (mesh_collide_cone(engine, &slot->meshes.data[i], f, kx, ky, kz, dx, dy, dz,
                              half_angle) != 0.0f) {
            return 1.0f;
        }
    }
    return 0.0f;
}

// Needs no slot or mesh: the sphere's centre is moved into the space of the current object matrix
// and compared there with a box given by hx, hy and hz. The helper takes the radius squared.
uint8_t engine3d_sphere_in_box(Veviveve3D* engine, float x, float y, float z, float radius,
                               float hx, float hy, float hz) {
    ObjectSpace space(engine);
    float p[3];
    vec3_store(p, space.point(Vec3{x, y, z}));
    return sphere_overlaps_box(p, radius * radius, hx, hy, hz);
}

// Three list entries make a triangle, so a stored position of 6 is triangle 2.
int32_t engine3d_last_hit_triangle() { return last_hit_vertex / 3; }

uint8_t project_point(float x, float y, float z, float* out_x, float* out_y, float* out_z,
                      const ViewportRecord& viewport, const float projection[16],
                      const float view[16]) {
    const float p[4] = {x, y, z, 1.0f};
    float e[4], c[4];
    matrix_transform4(e, view, p);
    matrix_transform4(c, projection, e);
    // Guards the division below; the outputs are left unwritten when 0 is returned.
    if (c[3] == 0.0f) return 0;
    // Dividing by the fourth component gives coordinates that run from -1 to 1 inside the view. In
    // a 640 by 480 viewport at (0, 0), the values (0, 0.5, 0) become x 320, y 120 and depth 0.5.
    const float nx = c[0] / c[3], ny = c[1] / c[3], nz = c[2] / c[3];
    const float vw = float(viewport.w), vh = float(viewport.h);
    *out_x = float(viewport.x) + (nx + 1.0f) * vw * 0.5f;
    // Downwards from the viewport's top edge, which lies at its y.
    *out_y = float(viewport.y) + (1.0f - ny) * vh * 0.5f;
    *out_z = (nz + 1.0f) * 0.5f;
    return 1;
}

namespace {

// The inverse by cofactors, in double; false when the determinant is exactly 0. Not the effects'
// float Gauss-Jordan inverse: the two round differently and each result is relied on.
bool invert_matrix(const float m[16], double out[16]) {
    double a[16];
    for (int i = 0; i < 16; ++i) a[i] = m[i];
    double inv[16];
    // Each entry is a signed 3 by 3 cofactor, already in transposed place, so only the division by
    // the determinant remains. The formula holds for row-major and column-major storage alike, as
    // transposing a matrix transposes its inverse.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] +
             a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
             a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] +
             a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
              a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
             a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] +
             a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] -
             a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] +
              a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] +
             a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] -
             a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] +
              a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] -
              a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] -
             a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] +
             a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] -
              a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] +
              a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Reuses the four cofactors belonging to a[0] to a[3] to expand the determinant. When it is 0
    // the function returns with out untouched, so the caller has to supply its own values.
    const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    if (det == 0.0) return false;
    for (int i = 0; i < 16; ++i) out[i] = inv[i] / det;
    return true;
}

}  // namespace

uint8_t unproject_point(float x, float y, float z, float* out_x, float* out_y, float* out_z,
                        const ViewportRecord& viewport, const float projection[16],
                        const float view[16]) {
    float a[16];
    // The product takes world coordinates to clip coordinates in one step, so a single inverse
    // leads all the way back.
    matrix_multiply(a, projection, view);
    double inv[16];
    if (!invert_matrix(a, inv)) {
        // Indices 0, 5, 10 and 15 are the diagonal: a singular product is replaced by the
        // identity, and the call then returns the normalised coordinates themselves.
        for (int i = 0; i < 16; ++i) inv[i] = (i % 5 == 0) ? 1.0 : 0.0;
    }
    // Maps window coordinates back to the range -1 to 1: with a viewport at 0 and 640 wide, x =
    // 480 becomes 0.5, and a depth of 0.5 becomes 0.
    const double n[4] = {2.0 * (double(x) - viewport.x) / viewport.w - 1.0,
                         2.0 * (double(y) - viewport.y) / viewport.h - 1.0, 2.0 * z - 1.0, 1.0};
    double q[4];
    for (int r = 0; r < 4; ++r) {
        // Row r of a column-major matrix lies at r, 4 + r, 8 + r and 12 + r.
        q[r] = inv[r] * n[0] + inv[4 + r] * n[1] + inv[8 + r] * n[2] + inv[12 + r] * n[3];
    }
    // No finite point corresponds to a fourth component of 0; the outputs stay unwritten.
    if (q[3] == 0.0) return 0;
    *out_x = float(q[0] / q[3]);
    *out_y = float(q[1] / q[3]);
    *out_z = float(q[2] / q[3]);
    return 1;
}
