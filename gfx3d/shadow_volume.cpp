// Stencil shadow volumes: the shadow pass with its final darkening of the stencilled pixels, the
// adjacency of frame 0's triangles, the light-facing triangles with their silhouette edges and
// the volume itself, counted into the stencil buffer front faces up and back faces down.
#include "gfx3d/shadow_volume.h"

#include <GL/gl.h>

#include <algorithm>
#include <new>

#include "gfx2d/gfx2d.h"
#include "gfx3d/corner_weld.h"
#include "gfx3d/scene_switches.h"
#include "gfx3d/transforms.h"
#include "gfx3d/vec3.h"

namespace {

// Draws shadow volumes into the stencil buffer and then darkens the pixels whose count is not
// zero. A mesh needs its edges paired once, then its light-facing triangles and silhouette edges
// marked for the current vertices and light, and only then can the volume be drawn, since it reads
// the lists those steps leave in the mesh. Drawing belongs between switching the pass on and off:
// the pass blocks colour and depth writes, so the scene's depth must already be in the buffer.
// Switching it off fills the screen through the stencil and restores the 3D state.
constexpr float SHADE_ALPHA = 0.5f;
constexpr float ONE_THIRD = 0.33333334f;

void begin_pass() {
    glShadeModel(GL_FLAT);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    gl_state_enable(GL_CAP_STENCIL_TEST);
    glDepthMask(GL_FALSE);
    glStencilFunc(GL_ALWAYS, 0, 0);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
}

// Darkens every stencilled pixel with the shadow colour at half opacity, then puts the 3D state
// back. The 2D reset for the shading rectangle moves the viewport; the 3D viewport and the
// program's viewport setting come back with the matrices.
void end_pass(Veviveve3D* engine) {
    glCullFace(GL_BACK);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LEQUAL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    GLint gl_viewport[4];
    glGetIntegerv(GL_VIEWPORT, gl_viewport);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    OpenGLVeviveve* renderer = engine->renderer;
    if (renderer) {
        const ViewportRecord saved_viewport = renderer->viewport;
        renderer_reset_2d_state(renderer);
        const ViewportRecord screen = renderer->viewport;
        renderer->viewport = saved_viewport;
        gl_state_enable(GL_CAP_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        renderer->global_alpha = SHADE_ALPHA;
        engine3d_colour_set(1.0f, 1.0f, 1.0f, SHADE_ALPHA);
        gl_state_enable(GL_CAP_STENCIL_TEST);
        // Any non-zero count passes, and a single rectangle is filled, so a pixel is darkened once
        // however many volumes cover it.
        glStencilFunc(GL_NOTEQUAL, 0, ~0u);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        renderer_fill_rect(renderer, 0, 0, screen.w, screen.h, int32_t(engine->effect_colour));
        gl_state_disable(GL_CAP_BLEND);
        renderer->global_alpha = 1.0f;
        engine3d_colour_set(1.0f, 1.0f, 1.0f, 1.0f);
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glViewport(gl_viewport[0], gl_viewport[1], gl_viewport[2], gl_viewport[3]);
    glShadeModel(GL_SMOOTH);
    gl_state_enable(GL_CAP_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    gl_state_disable(GL_CAP_STENCIL_TEST);
    glClear(GL_STENCIL_BUFFER_BIT);
    gl_state_enable(GL_CAP_CULL_FACE);
    glCullFace(GL_BACK);
    // Replays the stored mode last: mode 0 switches off the culling enabled just above, and 1 or
    // -1 also sets the front-face winding again.
    engine3d_set_cull_mode(engine, engine->cull_mode);
}

// An edge under its sorted corner pair, so that edges 7 -> 4 and 4 -> 7 of two triangles both get
// low 4 and high 7 and land in the same run after sorting.
struct EdgeKey {
    int32_t low, high;  // corner numbers, low <= high
    int32_t edge;       // 3 * triangle + edge
};

bool edge_less(const EdgeKey& a, const EdgeKey& b) {
    if (a.low != b.low) return a.low < b.low;
    if (a.high != b.high) return a.high < b.high;
    return a.edge < b.edge;
}

// Pairs every edge with the later triangles that share its two corners, in either order.
bool pair_edges(const int32_t* corner, int32_t triangles, AdjacencyEntry* adjacency) {
    const int32_t n = 3 * triangles;
    EdgeKey* keys = new (std::nothrow) EdgeKey[size_t(n)];
    int32_t* place = new (std::nothrow) int32_t[size_t(n)];
    if (!keys || !place) {
        delete[] keys;
        delete[] place;
        return false;
    }
    for (int32_t e = 0; e < n; ++e) {
        const int32_t t = e / 3;
        const int32_t c0 = corner[e];
        // The end corner wraps within the triangle: edge 5 is the last of triangle 1, and (2 + 1)
        // % 3 = 0 takes it back to entry 3.
        const int32_t c1 = corner[3 * t + (e % 3 + 1) % 3];
        keys[e] = EdgeKey{std::min(c0, c1), std::max(c0, c1), e};
    }
    std::sort(keys, keys + n, edge_less);
    for (int32_t k = 0; k < n; ++k) place[keys[k].edge] = k;
    // The last triangle is left out because no later one exists to pair with it.
    for (int32_t e = 0; e < 3 * (triangles - 1); ++e) {
        if (adjacency[e].neighbour != -1) continue;
        const int32_t i = e / 3;
        const EdgeKey& me = keys[place[e]];
        // Entries of one corner pair are sorted by edge, so later triangles follow in order.
        for (int32_t k = place[e] + 1; k < n && keys[k].low == me.low && keys[k].high == me.high;
             ++k) {
            const int32_t l = keys[k].edge / 3;
            if (l <= i) continue;
            // With more than two triangles on an edge the last one wins here: triangles 0, 1 and 2
            // leave 0 paired with 2, and both 1 and 2 paired with 0.
            adjacency[e].neighbour = l;
            adjacency[keys[k].edge].neighbour = i;
        }
    }
    delete[] keys;
    delete[] place;
    return true;
}

int32_t frame0_triangles(const MeshObjectX* mesh) {
    return mesh->frames.count > 0 ? mesh->frames.data[0].triangles.count / 3 : 0;
}

void volume_faces(const MeshObjectX* mesh, const MeshVertex* v, int32_t triangles,
                  const float light[3], uint8_t caps) {
    const Vec3 l = vec3_load(light);
    glBegin(GL_QUADS);
    for (int32_t k = 0; k < triangles; ++k) {
        if (!mesh->light_facing.data[k]) continue;
        for (int32_t e = 0; e < 3; ++e) {
            if (!mesh->adjacency.data[3 * k + e].silhouette) continue;
            const Vec3 p = vec3_load(v[3 * k + e].pos);
            const Vec3 q = vec3_load(v[3 * k + (e + 1) % 3].pos);
            const Vec3 pf = p - l;
            const Vec3 qf = q - l;
            // The side starts from q and goes to p, against the triangle's own edge direction, so
            // that its winding agrees with that of the caps.
            glVertex3f(q.x, q.y, q.z);
            glVertex3f(p.x, p.y, p.z);
            // w = 0 puts the point at infinity, in the direction away from the light: light (0,
            // 10, 0) and corner (1, 2, 0) give (1, -8, 0, 0).
            glVertex4f(pf.x, pf.y, pf.z, 0.0f);
            glVertex4f(qf.x, qf.y, qf.z, 0.0f);
        }
    }
    glEnd();
    if (!caps) return;
    glBegin(GL_TRIANGLES);
    for (int32_t k = 0; k < triangles; ++k) {
        // Facing triangles stay in place as the near cap; the others are pushed to infinity as the
        // far cap, with their corner order unchanged.
        const bool facing = mesh->light_facing.data[k] != 0;
        for (int32_t c = 0; c < 3; ++c) {
            const Vec3 p = vec3_load(v[3 * k + c].pos);
            if (facing) {
                glVertex3f(p.x, p.y, p.z);
            } else {
                const Vec3 f = p - l;
                glVertex4f(f.x, f.y, f.z, 0.0f);
            }
        }
    }
    glEnd();
}

}  // namespace

int32_t engine3d_set_shadow_pass(Veviveve3D* engine, int32_t flag) {
    if (!engine) return 0;
    const uint8_t on = flag != 0 ? 1 : 0;
    if (on == engine->shadow_pass) return 0;
    engine->shadow_pass = on;
    if (on) {
        begin_pass();
    } else {
        end_pass(engine);
    }
    return 1;
}

void engine3d_end_shadow_pass(Veviveve3D* engine) {
    engine3d_set_shadow_pass(engine, 0);
    // glClear obeys the depth mask, which ending the pass turns back on, so the clear has to come
    // second.
    glClear(GL_DEPTH_BUFFER_BIT);
}

void mesh_build_adjacency(MeshObjectX* mesh) {
    if (mesh->adjacency.count > 0 || mesh->frames.count == 0) return;
    const int32_t triangles = frame0_triangles(mesh);
    if (triangles == 0) return;
    const int32_t n = 3 * triangles;
    if (!grow_array_reserve(&mesh->adjacency, n)) return;
    for (int32_t e = 0; e < n; ++e) mesh->adjacency.data[e] = AdjacencyEntry{-1, 0};
    // Without memory for the search every edge stays open.
    int32_t* corner = new (std::nothrow) int32_t[size_t(n)];
    const MeshVertex* v = mesh->frames.data[0].triangles.data;
    if (corner && corner_numbers(v, n, corner)) pair_edges(corner, triangles, mesh->adjacency.data);
    delete[] corner;
    // A count above zero marks the adjacency as built, so it is set even when the pairing failed,
    // and the search is not tried again.
    mesh->adjacency.count = n;
}

void mesh_mark_light_facing(MeshObjectX* mesh, const GrowArray<MeshVertex>& vertices,
                            const float light[3]) {
    const int32_t triangles = frame0_triangles(mesh);
    mesh->light_facing.count = 0;
    if (triangles == 0 || !grow_array_reserve(&mesh->light_facing, triangles)) return;
    const Vec3 l = vec3_load(light);
    for (int32_t k = 0; k < triangles; ++k) {
        uint8_t facing = 0;
        // A frame with a shorter list has no such triangle: it casts nothing.
        if (3 * k + 2 < vertices.count) {
            const Vec3 p0 = vec3_load(vertices.data[3 * k].pos);
            const Vec3 p1 = vec3_load(vertices.data[3 * k + 1].pos);
            const Vec3 p2 = vec3_load(vertices.data[3 * k + 2].pos);
            // In right-handed axes this normal points to the side from which the corners appear
            // clockwise. Corners (0, 0, 0), (1, 0, 0), (0, 1, 0) give (0, 0, -1), so a light at z
            // = -5 yields 5 and the triangle faces it. A light in the triangle's plane yields 0
            // and counts as facing too.
            const Vec3 n = vec3_cross(p0 - p1, p2 - p1);
            const Vec3 c = (p0 + p1 + p2) * ONE_THIRD;
            facing = vec3_dot(n, l - c) >= 0.0f ? 1 : 0;
        }
        mesh->light_facing.data[k] = facing;
    }
    mesh->light_facing.count = triangles;
    const int32_t edges = std::min(mesh->adjacency.count, 3 * triangles);
    for (int32_t e = 0; e < edges; ++e) {
        AdjacencyEntry& a = mesh->adjacency.data[e];
        const int32_t nb = a.neighbour;
        // An edge is open when no triangle lies across it or the one there faces away, so the
        // border of an unclosed mesh casts a shadow edge as well.
        const bool open = nb < 0 || nb >= triangles || !mesh->light_facing.data[nb];
        a.silhouette = mesh->light_facing.data[e / 3] && open ? 1 : 0;
    }
}

int32_t shadow_triangle_count(const MeshObjectX* mesh, const GrowArray<MeshVertex>& vertices) {
    int32_t t = frame0_triangles(mesh);
    t = std::min(t, vertices.count / 3);
    t = std::min(t, mesh->adjacency.count / 3);
    t = std::min(t, mesh->light_facing.count);
    return t;
}

void mesh_draw_shadow_volume(MeshObjectX* mesh, const GrowArray<MeshVertex>& vertices,
                             const float light[3], uint8_t caps) {
    const int32_t triangles = shadow_triangle_count(mesh, vertices);
    gl_state_disable(GL_CAP_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    gl_state_disable(GL_CAP_LIGHTING);
    glDepthFunc(GL_LESS);
    // Faces toward the viewer count up, faces away count down.
    gl_state_enable(GL_CAP_CULL_FACE);
    // Counting up comes first because GL_INCR and GL_DECR clamp, and a decrement at 0 would be
    // lost. Only faces that pass the depth test count: a surface inside the volume gets the front
    // face alone and keeps 1, one beyond it ends at 1 - 1 = 0.
    glStencilFunc(GL_ALWAYS, 0, ~0u);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    glCullFace(GL_BACK);
    volume_faces(mesh, vertices.data, triangles, light, caps);
    glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
    glCullFace(GL_FRONT);
    volume_faces(mesh, vertices.data, triangles, light, caps);
}
