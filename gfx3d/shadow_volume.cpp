// Stencil shadow volumes: the shadow pass with its final darkening of the stencilled pixels, the
// adjacency of frame 0's triangles, the light-facing triangles with their silhouette edges and
// the volume itself, counted into the stencil buffer front faces up and back faces down.
#include "gfx3d/shadow_volume.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "gfx2d/gfx2d.h"
#include "gfx3d/scene_switches.h"
#include "gfx3d/transforms.h"
#include "gfx3d/vec3.h"

namespace {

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
    engine3d_set_cull_mode(engine, engine->cull_mode);
}

// Corner numbers: corner[i] is the lowest index j whose position welds with that of i, which is
// never above i itself. Welding is not transitive, so a corner's number is the lowest index in the
// open box around it, whatever number that earlier corner got. Welding is symmetric, so taking
// the corners in index order, each claims the unclaimed positions in its box: a position is
// claimed by the first corner whose box holds it, its number. Corners at one position share
// their box and so their number: only the first of them claims. The positions are searched in
// a k-d tree in which each node keeps its box and how many positions below it are unclaimed.
//
// Cost: a search enters only nodes that meet its box and still hold unclaimed positions, and a
// node's box shrinks to those. Each position is claimed once, along the tree's depth: O(m log m)
// for m distinct positions in all. Beyond that a search pays for unclaimed positions that lie
// around its box but not in it: at most the O(m^(2/3)) nodes a k-d tree has along the box's
// faces, in practice near the depth. Corners at a few positions or crowded into one box cost
// less than an honest model of as many corners; the worst crowd we know, a lattice taken row by
// row with hundreds of positions in every box, costs about five times an honest grid and under
// twice honest triangles whose corners lie apart (bench/model_bench).

// Whether two coordinates lie closer than the weld distance. Rounding keeps |a - b| monotonic in
// b on either side of a, so the values that weld with a form an interval, and a box of values
// is inside that interval when both its ends are, outside it when its nearer end is.
bool coordinate_welds(float a, float b) { return std::fabs(a - b) < ADJACENCY_WELD; }

bool welds(const float* a, const float* b) {
    return coordinate_welds(a[0], b[0]) && coordinate_welds(a[1], b[1]) &&
           coordinate_welds(a[2], b[2]);
}

bool finite_position(const MeshVertex& v) {
    return std::isfinite(v.pos[0]) && std::isfinite(v.pos[1]) && std::isfinite(v.pos[2]);
}

// A corner's position and index.
struct CornerSpot {
    float pos[3];
    int32_t index;
};

bool spot_less(const CornerSpot& a, const CornerSpot& b) {
    for (int k = 0; k < 3; ++k) {
        if (a.pos[k] != b.pos[k]) return a.pos[k] < b.pos[k];
    }
    return a.index < b.index;
}

bool same_position(const CornerSpot& a, const CornerSpot& b) {
    return a.pos[0] == b.pos[0] && a.pos[1] == b.pos[1] && a.pos[2] == b.pos[2];
}

struct SpotNode {
    float low[3], high[3];  // the box of the unclaimed positions below
    int32_t open;           // how many those are
};

constexpr int32_t SPOT_LEAF = 8;
uint64_t weld_tests = 0;

// The tree over distinct positions spots[0, count) in heap order: node k covers [first, end)
// and its children 2k and 2k + 1 the halves at the median of its widest coordinate. number[s]
// is the number of spots[s] once claimed, -1 before.
class SpotTree {
public:
    SpotTree(CornerSpot* spots, int32_t* number, int32_t count, SpotNode* nodes)
        : spots_(spots), number_(number), count_(count), nodes_(nodes) {
        for (int32_t s = 0; s < count_; ++s) number_[s] = -1;
        if (count_ > 0) build(1, 0, count_);
    }

    // Nodes a tree over count positions may use, heap numbers from 1.
    static size_t node_count(int32_t count) {
        size_t nodes = 2;
        for (int64_t size = count; size > SPOT_LEAF; size = (size + 1) / 2) nodes *= 2;
        return nodes;
    }

    // Gives number to the unclaimed positions that weld with p.
    void claim(const float* p, int32_t number) {
        if (count_ > 0) claim_in(1, 0, count_, p, number, false);
    }

private:
    // Claims within node k; inside: the node's box is known to lie in the weld box. Returns how
    // many it claimed. A node's box bounds its unclaimed positions only, so that a search passes
    // by what earlier claims left around its box.
    int32_t claim_in(size_t k, int32_t first, int32_t end, const float* p, int32_t number,
                     bool inside) {
        SpotNode& node = nodes_[k];
        ++weld_tests;
        if (node.open == 0) return 0;
        if (!inside) {
            inside = true;
            for (int c = 0; c < 3; ++c) {
                const bool low = coordinate_welds(p[c], node.low[c]);
                const bool high = coordinate_welds(p[c], node.high[c]);
                if ((!low && node.low[c] > p[c]) || (!high && node.high[c] < p[c])) return 0;
                inside = inside && low && high;
            }
        }
        int32_t claimed = 0;
        const bool leaf = end - first <= SPOT_LEAF;
        if (leaf) {
            for (int32_t s = first; s < end; ++s) {
                if (number_[s] >= 0) continue;
                ++weld_tests;
                if (inside || welds(spots_[s].pos, p)) {
                    number_[s] = number;
                    ++claimed;
                }
            }
        } else {
            const int32_t mid = first + (end - first) / 2;
            claimed = claim_in(2 * k, first, mid, p, number, inside) +
                      claim_in(2 * k + 1, mid, end, p, number, inside);
        }
        node.open -= claimed;
        if (claimed > 0 && node.open > 0) {
            if (leaf) {
                bound_open_spots(&node, first, end);
            } else {
                bound_open_children(&node, nodes_[2 * k], nodes_[2 * k + 1]);
            }
        }
        return claimed;
    }

    void bound_open_spots(SpotNode* node, int32_t first, int32_t end) const {
        bool any = false;
        for (int32_t s = first; s < end; ++s) {
            if (number_[s] >= 0) continue;
            for (int c = 0; c < 3; ++c) {
                const float v = spots_[s].pos[c];
                node->low[c] = any ? std::min(node->low[c], v) : v;
                node->high[c] = any ? std::max(node->high[c], v) : v;
            }
            any = true;
        }
    }

    static void bound_open_children(SpotNode* node, const SpotNode& a, const SpotNode& b) {
        const SpotNode& one = a.open > 0 ? a : b;
        const SpotNode& other = b.open > 0 ? b : a;
        for (int c = 0; c < 3; ++c) {
            node->low[c] = std::min(one.low[c], other.low[c]);
            node->high[c] = std::max(one.high[c], other.high[c]);
        }
    }

    void build(size_t k, int32_t first, int32_t end) {
        SpotNode& node = nodes_[k];
        node.open = end - first;
        for (int c = 0; c < 3; ++c) node.low[c] = node.high[c] = spots_[first].pos[c];
        for (int32_t s = first + 1; s < end; ++s) {
            for (int c = 0; c < 3; ++c) {
                node.low[c] = std::min(node.low[c], spots_[s].pos[c]);
                node.high[c] = std::max(node.high[c], spots_[s].pos[c]);
            }
        }
        if (end - first <= SPOT_LEAF) return;
        int axis = 0;
        for (int c = 1; c < 3; ++c) {
            if (double(node.high[c]) - node.low[c] > double(node.high[axis]) - node.low[axis]) {
                axis = c;
            }
        }
        const int32_t mid = first + (end - first) / 2;
        std::nth_element(spots_ + first, spots_ + mid, spots_ + end,
                         [axis](const CornerSpot& a, const CornerSpot& b) {
                             return a.pos[axis] < b.pos[axis];
                         });
        build(2 * k, first, mid);
        build(2 * k + 1, mid, end);
    }

    CornerSpot* spots_;
    int32_t* number_;
    int32_t count_;
    SpotNode* nodes_;
};

// corner[i] for every corner of v; a position that is not finite welds with nothing, itself
// included. False without memory.
bool find_corners(const MeshVertex* v, int32_t n, int32_t* corner) {
    std::unique_ptr<CornerSpot[]> corners(new (std::nothrow) CornerSpot[size_t(n)]);
    std::unique_ptr<CornerSpot[]> spots(new (std::nothrow) CornerSpot[size_t(n)]);
    std::unique_ptr<int32_t[]> number(new (std::nothrow) int32_t[size_t(n)]);
    if (!corners || !spots || !number) return false;
    int32_t used = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (finite_position(v[i])) {
            corners[used++] = CornerSpot{{v[i].pos[0], v[i].pos[1], v[i].pos[2]}, i};
        }
    }
    // Equal positions (0 and -0 alike) sort together, their lowest index first.
    std::sort(corners.get(), corners.get() + used, spot_less);
    int32_t distinct = 0;
    for (int32_t k = 0; k < used; ++k) {
        if (k == 0 || !same_position(corners[k], corners[k - 1])) spots[distinct++] = corners[k];
    }
    std::unique_ptr<SpotNode[]> nodes(new (std::nothrow) SpotNode[SpotTree::node_count(distinct)]);
    if (!nodes) return false;
    SpotTree tree(spots.get(), number.get(), distinct, nodes.get());
    // corner[] first lists, by the index that opens each position, where the tree put it.
    for (int32_t i = 0; i < n; ++i) corner[i] = -1;
    for (int32_t s = 0; s < distinct; ++s) corner[spots[s].index] = s;
    for (int32_t i = 0; i < n; ++i) {
        if (corner[i] >= 0) tree.claim(spots[corner[i]].pos, i);
    }
    for (int32_t i = 0; i < n; ++i) {
        if (corner[i] >= 0) corner[i] = number[corner[i]];
    }
    // Every corner at a position takes the number of the first; the rest weld with nothing.
    int32_t at = 0;
    for (int32_t k = 0; k < used; ++k) {
        if (k == 0 || !same_position(corners[k], corners[k - 1])) at = corner[corners[k].index];
        corner[corners[k].index] = at;
    }
    for (int32_t i = 0; i < n; ++i) {
        if (corner[i] < 0) corner[i] = i;
    }
    return true;
}

}  // namespace

uint64_t adjacency_weld_tests() { return weld_tests; }

namespace {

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
        const int32_t c1 = corner[3 * t + (e % 3 + 1) % 3];
        keys[e] = EdgeKey{std::min(c0, c1), std::max(c0, c1), e};
    }
    std::sort(keys, keys + n, edge_less);
    for (int32_t k = 0; k < n; ++k) place[keys[k].edge] = k;
    for (int32_t e = 0; e < 3 * (triangles - 1); ++e) {
        if (adjacency[e].neighbour != -1) continue;
        const int32_t i = e / 3;
        const EdgeKey& me = keys[place[e]];
        // Entries of one corner pair are sorted by edge, so later triangles follow in order.
        for (int32_t k = place[e] + 1; k < n && keys[k].low == me.low && keys[k].high == me.high;
             ++k) {
            const int32_t l = keys[k].edge / 3;
            if (l <= i) continue;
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
            glVertex3f(q.x, q.y, q.z);
            glVertex3f(p.x, p.y, p.z);
            glVertex4f(pf.x, pf.y, pf.z, 0.0f);
            glVertex4f(qf.x, qf.y, qf.z, 0.0f);
        }
    }
    glEnd();
    if (!caps) return;
    glBegin(GL_TRIANGLES);
    for (int32_t k = 0; k < triangles; ++k) {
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
    if (corner && find_corners(v, n, corner)) pair_edges(corner, triangles, mesh->adjacency.data);
    delete[] corner;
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
    glStencilFunc(GL_ALWAYS, 0, ~0u);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    glCullFace(GL_BACK);
    volume_faces(mesh, vertices.data, triangles, light, caps);
    glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
    glCullFace(GL_FRONT);
    volume_faces(mesh, vertices.data, triangles, light, caps);
}
