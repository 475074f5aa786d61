// Mesh finishing passes: palette, normal and tangent smoothing, stream-to-triangle conversion,
// bounds and scaling.
#include "gfx3d/mesh_finish.h"

#include <cmath>
#include <cstring>

#include "gfx3d/gl_release.h"
#include "gfx3d/key_index.h"

namespace {

enum GroupKind { KIND_LIST, KIND_STRIP, KIND_FAN };

// Returns false and leaves kind untouched for an ordinary colour. MESH_COLOUR_UNTINTED is one of
// these: it has no tint but opens no group.
bool marker_kind(uint32_t colour, GroupKind* kind) {
    switch (colour) {
        case MESH_MARKER_LIST: *kind = KIND_LIST; return true;
        case MESH_MARKER_STRIP: *kind = KIND_STRIP; return true;
        case MESH_MARKER_FAN: *kind = KIND_FAN; return true;
        default: return false;
    }
}

void normalise_in_place(float v[3]) {
    float sq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    // A vector whose squared length is 1e-7 or less is left as it is, which avoids dividing by
    // zero; a zero vector stays zero.
    if (sq > 1e-7f) {
        float len = std::sqrt(sq);
        v[0] /= len;
        v[1] /= len;
        v[2] /= len;
    }
}

// The three vectors are running sums over the triangles that touch the key, and are brought to
// unit length once the whole frame has been walked.
struct WeldRecord {
    uint32_t key;
    float normal[3];
    float tangent[3];
    float binormal[3];
};

// One frame: the welded records and, per stream entry, the record it takes its vectors from.
// A key is recorded once, so the hash finds the record the search from the end would find.
struct SmoothPass {
    GrowArray<WeldRecord> records;
    GrowArray<int32_t> entry_record;
    KeyIndex index;
    MeshKeySearch search = MeshKeySearch::HASHED;
    // Set when a record or its hash entry cannot be had. The walk over the frame then stops and
    // its vertices keep their old vectors.
    bool failed = false;

    int32_t find(uint32_t key) const {
        if (search == MeshKeySearch::HASHED) return index.find(key);
        for (int32_t i = records.count - 1; i >= 0; --i) {
            if (records.data[i].key == key) return i;
        }
        return -1;
    }

    int32_t find_or_add(uint32_t key) {
        int32_t found = find(key);
        if (found >= 0) return found;
        WeldRecord* r = grow_array_append_slot(&records);
        // The record is appended before its key is indexed, since its place is records.count - 1
        // only from then on.
        if (!r || (search == MeshKeySearch::HASHED && !index.add(key, records.count - 1))) {
            failed = true;
            return -1;
        }
        // The sums have to start at zero, as faces are added to them and never assigned.
        std::memset(r, 0, sizeof *r);
        r->key = key;
        return records.count - 1;
    }
};

// Walks a stream as the triangle lists are made from it, handing each triangle's three entries
// to emit in order.
template <typename Emit>
void stream_triangles(const GrowArray<MeshVertex>& stream, Emit emit) {
    // Vertices that come before any marker are read as a plain triangle list.
    GroupKind kind = KIND_LIST;
    int32_t j = 0;
    int32_t p = 0;
    const MeshVertex* s[3] = {nullptr, nullptr, nullptr};
    for (int32_t k = 0; k < stream.count; ++k) {
        const MeshVertex& v = stream.data[k];
        GroupKind marker;
        // A marker drops an unfinished triangle, so two vertices left over at the end of a group
        // make nothing.
        if (marker_kind(v.colour, &marker)) {
            kind = marker;
            j = 0;
            if (marker == KIND_STRIP) p = 0;
            continue;
        }
        // These pointers lead into the stream itself, so emit must not grow or clear that stream.
        s[j++] = &v;
        if (j < 3) continue;
        emit(s);
        if (kind == KIND_LIST) {
            j = 0;
        } else if (kind == KIND_FAN) {
            // The fan's first vertex stays in s[0]. Vertices A B C D E give ABC, ACD and ADE.
            j = 2;
            s[1] = s[2];
        } else {
            j = 2;
            // Replacing s[0] and s[1] in turn keeps the strip's triangles facing one way. Vertices
            // A B C D E give ABC, CBD and CDE.
            if (p == 0) {
                s[0] = s[2];
            } else {
                s[1] = s[2];
            }
            p = 1 - p;
        }
    }
}

void add3(float sum[3], const float v[3]) {
    sum[0] += v[0];
    sum[1] += v[1];
    sum[2] += v[2];
}

}  // namespace

uint32_t weld_key(const float pos[3]) {
    // Nearby positions share a key because fractions are cut off: x = 1.0 gives 256 and x = 1.001
    // gives 256.256, both key 256 when y and z are 0.
    double sum = 256.0 * double(pos[0]) + 65536.0 * double(pos[1]) + 16777216.0 * double(pos[2]);
    // NaN and infinity have no integer value to convert to, so they take key 0.
    if (!std::isfinite(sum)) return 0;
    // The low 32 bits of the truncated sum, also for sums beyond 64 bits.
    double low = std::fmod(std::trunc(sum), 4294967296.0);
    // The remainder keeps its sign and fits in 64 bits, and the unsigned cast wraps it. Position
    // (-1, 0, 0) gives -256, hence key 0xFFFFFF00.
    return uint32_t(int64_t(low));
}

void mesh_build_palette(MeshObject* mesh, MeshKeySearch search) {
    GrowArray<uint32_t>* palette = &mesh->colour_palette;
    palette->count = 0;
    // Each colour is in the palette once, so the hash finds the place the search from the start
    // would find. Should the hash run out of memory, the search takes over.
    KeyIndex index;
    bool hashed = search == MeshKeySearch::HASHED;
    for (int32_t f = 0; f < mesh->frames.count; ++f) {
        GrowArray<MeshVertex>& stream = mesh->frames.data[f].stream;
        for (int32_t k = 0; k < stream.count; ++k) {
            MeshVertex& v = stream.data[k];
            int32_t i = 0;
            if (hashed) {
                i = index.find(v.colour);
                // A colour the hash lacks gets the place after the last one, just as the plain
                // search ends up, so the test below serves both.
                if (i < 0) i = palette->count;
            } else {
                while (i < palette->count && palette->data[i] != v.colour) ++i;
            }
            if (i == palette->count) {
                if (!grow_array_append(palette, v.colour)) {
                    // The palette was emptied: start again from nothing.
                    index.clear();
                    v.palette_index = 0;
                    continue;
                }
                // The palette already holds the colour at this point, so the plain search can
                // carry on without losing an entry.
                if (hashed && !index.add(v.colour, i)) hashed = false;
            }
            // Beyond 256 colours only the low byte of the place is kept.
            v.palette_index = uint8_t(i);
        }
    }
}

// The streams must be final and colour_palette current before this runs, since the triangle lists,
// draw buffer and vertex_colours are all derived from them.
void mesh_finish(MeshObjectX* mesh) {
    if (mesh->frames.count <= 0) return;
    for (int32_t f = 0; f < mesh->frames.count; ++f) {
        AnimFrame& frame = mesh->frames.data[f];
        GrowArray<MeshVertex>* triangles = &frame.triangles;
        triangles->count = 0;
        // One reserve for the whole list, so that the appends below never carry it over.
        grow_array_reserve(triangles, mesh_stream_triangle_vertices(frame.stream));
        stream_triangles(frame.stream, [triangles](const MeshVertex* const s[3]) {
            for (int c = 0; c < 3; ++c) {
                if (!grow_array_append(triangles, *s[c])) break;
            }
        });
    }
    const GrowArray<MeshVertex>& first = mesh->frames.data[0].triangles;
    GrowArray<MeshVertex>* draw = &mesh->draw_buffer;
    draw->count = 0;
    // The count test keeps memcpy from being called for an empty list; the draw buffer then stays
    // at count 0, as it does when the reserve fails.
    if (grow_array_reserve(draw, first.count) && first.count > 0) {
        std::memcpy(draw->data, first.data, size_t(first.count) * sizeof(MeshVertex));
        draw->count = first.count;
    }
    mesh->vertex_colours = 0;
    for (int32_t i = 0; i < mesh->colour_palette.count; ++i) {
        uint32_t c = mesh->colour_palette.data[i];
        // One real tint is enough to turn colour arrays on. A palette of white and markers gives
        // 0; adding 0x0000FF gives 1.
        if (c < MESH_COLOUR_UNTINTED && c != 0xFFFFFFu) mesh->vertex_colours = 1;
    }
}

void mesh_smooth_normals(MeshObject* mesh, uint8_t normals, uint8_t weld, uint8_t tangents,
                         MeshKeySearch search) {
    if (mesh->frames.count <= 0 || mesh->frames.data[0].stream.count <= 0) return;
    // Each half runs at most once per mesh until mesh_clear resets the flags, so asking again for
    // finished work costs nothing.
    bool do_normals = normals && !mesh->normals_done;
    bool do_tangents = tangents && !mesh->tangents_done;
    if (!do_normals && !do_tangents) return;
    mesh->normals_done = 1;

    GroupKind kind = KIND_LIST;
    float tangent[3] = {0, 0, 0};
    float binormal[3] = {0, 0, 0};
    for (int32_t f = 0; f < mesh->frames.count; ++f) {
        GrowArray<MeshVertex>& stream = mesh->frames.data[f].stream;
        // Each frame welds on its own, so an animation frame's normals come from its own faces.
        SmoothPass pass;
        pass.search = search;
        if (!grow_array_reserve(&pass.entry_record, stream.count)) break;
        if (!grow_array_reserve(&pass.records, stream.count)) break;
        // The entries are not filled yet; the walk below sets each one, and a walk cut short is
        // not read back.
        pass.entry_record.count = stream.count;
        int32_t j = 0;
        int32_t p = 0;
        int32_t s[3] = {0, 0, 0};
        float pos[3][3] = {};
        float tex[3][2] = {};
        for (int32_t k = 0; k < stream.count && !pass.failed; ++k) {
            const MeshVertex& v = stream.data[k];
            GroupKind marker;
            if (marker_kind(v.colour, &marker)) {
                j = 0;
                p = 0;
                kind = marker;
                // Markers point at record 0 merely so that the write-back loop has a valid index
                // for them.
                pass.entry_record.data[k] = 0;
                continue;
            }
            // Without welding the key is the stream place, so no two entries share a record and
            // each is smoothed only over triangles that use that very entry.
            uint32_t key = weld ? weld_key(v.pos) : uint32_t(k);
            int32_t r = pass.find_or_add(key);
            if (r < 0) break;
            pass.entry_record.data[k] = r;
            s[j] = r;
            std::memcpy(pos[j], v.pos, sizeof pos[j]);
            tex[j][0] = v.tex_u;
            tex[j][1] = v.tex_v;
            ++j;
            if (j < 3) continue;
            p ^= 1;
            j = 2;
            if (kind == KIND_LIST) {
                j = 0;
                p = 0;
            }
            // In a strip the window slides, so every second triangle has the opposite turn. For A
            // B C D the second window is BCD with p back at 0, and the negated normal matches that
            // of CBD, which stream_triangles emits.
            bool flip = kind == KIND_STRIP && p == 0;
            float e1[3], e2[3];
            for (int c = 0; c < 3; ++c) {
                e1[c] = pos[1][c] - pos[0][c];
                e2[c] = pos[2][c] - pos[0][c];
            }
            // Corners (0,0,0), (1,0,0) and (0,1,0) give the normal (0,0,-1): seen from +z, a
            // counter-clockwise triangle faces away.
            if (do_normals) {
                // (P2 - P0) x (P1 - P0), unnormalised so larger faces weigh more.
                float n[3] = {e2[1] * e1[2] - e2[2] * e1[1], e2[2] * e1[0] - e2[0] * e1[2],
                              e2[0] * e1[1] - e2[1] * e1[0]};
                if (flip) {
                    n[0] = -n[0];
                    n[1] = -n[1];
                    n[2] = -n[2];
                }
                for (int c = 0; c < 3; ++c) add3(pass.records.data[s[c]].normal, n);
            }
            if (do_tangents) {
                float ds1 = tex[1][0] - tex[0][0], dt1 = tex[1][1] - tex[0][1];
                float ds2 = tex[2][0] - tex[0][0], dt2 = tex[2][1] - tex[0][1];
                float det = ds1 * dt2 - ds2 * dt1;
                // When the texture coordinates span almost no area the division is skipped and the
                // last computed tangent and binormal are used again, or zeros if there has been
                // none.
                if (std::fabs(det) > 0.00001f) {
                    for (int c = 0; c < 3; ++c) {
                        // Solves e1 = ds1 * T + dt1 * B and e2 = ds2 * T + dt2 * B. With edges
                        // (1,0,0) and (0,1,0) and texture steps (1,0) and (0,1), det is 1, T is
                        // (1,0,0) and B is (0,1,0).
                        tangent[c] = (e1[c] * dt2 - e2[c] * dt1) / det;
                        binormal[c] = (e2[c] * ds1 - e1[c] * ds2) / det;
                    }
                }
                for (int c = 0; c < 3; ++c) {
                    add3(pass.records.data[s[c]].tangent, tangent);
                    add3(pass.records.data[s[c]].binormal, binormal);
                }
            }
            s[0] = s[1];
            s[1] = s[2];
            std::memcpy(pos[0], pos[1], sizeof pos[0]);
            std::memcpy(pos[1], pos[2], sizeof pos[1]);
            tex[0][0] = tex[1][0];
            tex[0][1] = tex[1][1];
            tex[1][0] = tex[2][0];
            tex[1][1] = tex[2][1];
        }
        // A stream of nothing but markers has no record 0 to read, so it is skipped along with a
        // failed frame.
        if (pass.failed || pass.records.count == 0) continue;
        for (int32_t k = 0; k < stream.count; ++k) {
            MeshVertex& v = stream.data[k];
            WeldRecord& r = pass.records.data[pass.entry_record.data[k]];
            if (do_normals) {
                // A shared record is normalised again for each entry that uses it, which leaves a
                // unit vector as it is apart from rounding.
                normalise_in_place(r.normal);
                std::memcpy(v.normal, r.normal, sizeof v.normal);
            }
            if (do_tangents) {
                normalise_in_place(r.binormal);
                normalise_in_place(r.tangent);
                std::memcpy(v.binormal, r.binormal, sizeof v.binormal);
                std::memcpy(v.tangent, r.tangent, sizeof v.tangent);
            }
        }
    }
    if (do_tangents) mesh->tangents_done = 1;
    // Only the stream was changed above; for a MeshObjectX the hook rebuilds the triangle lists
    // and draw buffer from it.
    mesh->finish_hook();
}

int64_t mesh_stream_triangle_vertices(const GrowArray<MeshVertex>& stream) {
    int64_t n = 0;
    // Uses the same walk as mesh_finish, so the two agree on markers and leftovers: five vertices
    // make 9 as a strip but 3 as a list.
    stream_triangles(stream, [&n](const MeshVertex* const*) { n += 3; });
    return n;
}

int64_t mesh_loaded_vertices(const MeshObject* mesh) {
    int64_t n = 0;
    for (int32_t f = 0; f < mesh->frames.count; ++f) {
        const GrowArray<MeshVertex>& stream = mesh->frames.data[f].stream;
        // Markers count as stream entries. One marker and four strip vertices give 5 + 6 = 11.
        n += stream.count + mesh_stream_triangle_vertices(stream);
    }
    return n;
}

int64_t mesh_load_size(const MeshObject* mesh) {
    return mesh_loaded_vertices(mesh) + MESH_FRAME_LOAD_SIZE * int64_t(mesh->frames.count);
}

// Reads the triangle lists and not the streams, so these must be built first; a frame without
// triangles gets a zero sphere.
void mesh_compute_bounds(MeshObject* mesh) {
    for (int32_t f = 0; f < mesh->frames.count; ++f) {
        AnimFrame& frame = mesh->frames.data[f];
        const GrowArray<MeshVertex>& t = frame.triangles;
        frame.centre[0] = frame.centre[1] = frame.centre[2] = 0.0f;
        frame.radius = 0.0f;
        if (t.count <= 0) continue;
        double sum[3] = {0, 0, 0};
        for (int32_t i = 0; i < t.count; ++i) {
            for (int c = 0; c < 3; ++c) sum[c] += t.data[i].pos[c];
        }
        // The centre is the mean of the triangle vertices, so a corner used by several triangles
        // pulls on it once for each use.
        for (int c = 0; c < 3; ++c) frame.centre[c] = float(sum[c] / t.count);
        float largest = 0.0f;
        for (int32_t i = 0; i < t.count; ++i) {
            float d[3];
            for (int c = 0; c < 3; ++c) d[c] = t.data[i].pos[c] - frame.centre[c];
            float sq = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            if (sq <= 1e-7f) sq = 0.0f;
            // Squared distances are compared, which leaves a single square root for the frame.
            if (sq > largest) largest = sq;
        }
        frame.radius = std::sqrt(largest);
    }
}

void mesh_scale(MeshObjectX* mesh, float sx, float sy, float sz) {
    const float s[3] = {sx, sy, sz};
    // Normals go by the inverse transpose (kept as a positive multiple: the cofactors times the
    // determinant's sign); tangents and binormals lie in the surface and scale like positions.
    float cof[3] = {sy * sz, sx * sz, sx * sy};
    // A mirroring scale has a negative product. For (-1, 1, 1) the cofactors (1, -1, -1) become
    // (-1, 1, 1), so a normal's x is turned round with the surface.
    if (sx * sy * sz < 0.0f) {
        for (float& c : cof) c = -c;
    }
    for (int32_t f = 0; f < mesh->frames.count; ++f) {
        AnimFrame& frame = mesh->frames.data[f];
        // The triangle list holds its own copies of the stream's vertices, so both have to be
        // scaled.
        GrowArray<MeshVertex>* lists[2] = {&frame.stream, &frame.triangles};
        for (GrowArray<MeshVertex>* list : lists) {
            for (int32_t i = 0; i < list->count; ++i) {
                MeshVertex& v = list->data[i];
                for (int c = 0; c < 3; ++c) {
                    v.pos[c] *= s[c];
                    // With scale (2, 1, 1) the normal (1, 1, 0) becomes (1, 2, 0), still at right
                    // angles to the surface direction (1, -1, 0), which becomes (2, -1, 0).
                    v.normal[c] *= cof[c];
                    v.tangent[c] *= s[c];
                    v.binormal[c] *= s[c];
                }
                normalise_in_place(v.normal);
                normalise_in_place(v.tangent);
                normalise_in_place(v.binormal);
            }
        }
    }
    if (mesh->static_vbo) {
        if (gl_release_have_buffers()) gl_release_calls.delete_buffers(1, &mesh->static_vbo);
        mesh->static_vbo = 0;
    }
    // Has to follow the loop, because it measures the triangle vertices just scaled.
    mesh_compute_bounds(mesh);
}
