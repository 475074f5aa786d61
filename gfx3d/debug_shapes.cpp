// Debug wire sphere (a subdivided icosahedron) and wire box. Enable states go through the GL
// state cache and colours through the 3D colour cache.
#include "gfx3d/debug_shapes.h"

#include <GL/gl.h>

#include "gfx2d/gfx2d.h"
#include "gfx3d/transforms.h"
#include "gfx3d/vec3.h"

namespace {

// ICO_X squared plus ICO_Z squared is 1 (about 0.2764 + 0.7236), so each vertex built from them
// has unit length and can be scaled directly by a radius.
constexpr float ICO_X = 0.5257311f;
constexpr float ICO_Z = 0.8506508f;

// Pushes a matrix that end_debug_lines pops, so the two must be called in pairs. light_mask must
// not change in between, since both test it to decide whether lighting is switched off and back
// on.
void begin_debug_lines(Veviveve3D* engine, int32_t colour, int16_t line_width) {
    if (engine->light_mask != 0) gl_state_disable(GL_CAP_LIGHTING);
    if (engine->renderer) renderer_bind_sprite_texture(engine->renderer, -1, -1, 0, nullptr);
    gl_state_disable(GL_CAP_BLEND);
    gl_state_enable(GL_CAP_COLOR_MATERIAL);
    glLineWidth(float(line_width));
    glPushMatrix();
    // Red sits in the lowest byte, and bits above 23 are ignored. For example 0xFF8000 gives red
    // 0, green 128/255 (about 0.5) and blue 1.
    engine3d_colour_set(float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                        float((colour >> 16) & 0xFF) / 255.0f, 1.0f);
}

// Line width and colour go back to fixed values, 1 and opaque white or the renderer's global
// alpha, rather than to what they were before the begin call.
void end_debug_lines(Veviveve3D* engine) {
    glLineWidth(1.0f);
    gl_state_disable(GL_CAP_COLOR_MATERIAL);
    glPopMatrix();
    if (engine->light_mask != 0) gl_state_enable(GL_CAP_LIGHTING);
    engine3d_colour_set(1.0f, 1.0f, 1.0f, engine->renderer ? engine->renderer->global_alpha : 1.0f);
}

}  // namespace

const float icosahedron_vertices[12][3] = {
    {-ICO_X, 0, ICO_Z}, {ICO_X, 0, ICO_Z},   {-ICO_X, 0, -ICO_Z}, {ICO_X, 0, -ICO_Z},
    {0, ICO_Z, ICO_X},  {0, ICO_Z, -ICO_X},  {0, -ICO_Z, ICO_X},  {0, -ICO_Z, -ICO_X},
    {ICO_Z, ICO_X, 0},  {-ICO_Z, ICO_X, 0},  {ICO_Z, -ICO_X, 0},  {-ICO_Z, -ICO_X, 0},
};

const int32_t icosahedron_faces[20][3] = {
    {0, 4, 1},  {0, 9, 4},  {9, 5, 4},  {4, 5, 8},  {4, 8, 1},  {8, 10, 1}, {8, 3, 10},
    {5, 3, 8},  {5, 2, 3},  {2, 7, 3},  {7, 10, 3}, {7, 6, 10}, {7, 11, 6}, {11, 0, 6},
    {0, 1, 6},  {6, 1, 10}, {9, 0, 11}, {9, 11, 2}, {9, 2, 5},  {7, 2, 11},
};

// p1, p2 and p3 are unit directions from the centre, not positions. Each level splits a triangle
// into three corner triangles and a middle one, so depth d draws 4^d line loops.
void draw_wire_sphere_patch(const float* centre, float radius, const float* p1, const float* p2,
                            const float* p3, int32_t depth) {
    if (depth > 0) {
        const Vec3 a = vec3_load(p1), b = vec3_load(p2), c = vec3_load(p3);
        float p12[3], p23[3], p13[3];
        // Normalising pushes the edge midpoint out onto the unit sphere; without it the
        // subdivision would stay flat. It also makes halving the sum unnecessary.
        vec3_store(p12, vec3_normalised(a + b));
        vec3_store(p23, vec3_normalised(b + c));
        vec3_store(p13, vec3_normalised(a + c));
        draw_wire_sphere_patch(centre, radius, p1, p12, p13, depth - 1);
        draw_wire_sphere_patch(centre, radius, p2, p23, p12, depth - 1);
        draw_wire_sphere_patch(centre, radius, p3, p13, p23, depth - 1);
        draw_wire_sphere_patch(centre, radius, p12, p23, p13, depth - 1);
        return;
    }
    const Vec3 S = vec3_load(centre);
    glBegin(GL_LINE_LOOP);
    for (const float* p : {p1, p2, p3}) {
        const Vec3 q = S + radius * vec3_load(p);
        glVertex3f(q.x, q.y, q.z);
    }
    glEnd();
}

void engine3d_draw_debug_sphere(Veviveve3D* engine, const float* centre, float radius,
                                int32_t colour, int16_t line_width) {
    begin_debug_lines(engine, colour, line_width);
    for (const auto& face : icosahedron_faces) {
        // Depth 1 turns the 20 faces into 80 loops.
        draw_wire_sphere_patch(centre, radius, icosahedron_vertices[face[0]],
                               icosahedron_vertices[face[1]], icosahedron_vertices[face[2]], 1);
    }
    end_debug_lines(engine);
}

// a1, a2 and a3 are half-edge vectors: the box reaches from centre - a to centre + a along each,
// so their lengths set its size and their directions its orientation.
void engine3d_draw_debug_box(Veviveve3D* engine, const float* centre, const float* a1,
                             const float* a2, const float* a3, int32_t colour,
                             int16_t line_width) {
    begin_debug_lines(engine, colour, line_width);
    const Vec3 O = vec3_load(centre);
    const Vec3 A[3] = {vec3_load(a1), vec3_load(a2), vec3_load(a3)};
    glBegin(GL_LINES);
    // For each axis, the four edges that run along it.
    for (int k = 0; k < 3; ++k) {
        // The other two axes, wrapping round: for k = 1 they are A[2] and A[0].
        const Vec3 u = A[(k + 1) % 3], w = A[(k + 2) % 3];
        for (float s : {-1.0f, 1.0f}) {
            for (float t : {-1.0f, 1.0f}) {
                // Midpoint of one edge. The four sign pairs for each of three axes give 12 edges,
                // or 24 vertices.
                const Vec3 base = O + s * u + t * w;
                const Vec3 from = base - A[k], to = base + A[k];
                glVertex3f(from.x, from.y, from.z);
                glVertex3f(to.x, to.y, to.z);
            }
        }
    }
    glEnd();
    end_debug_lines(engine);
}
