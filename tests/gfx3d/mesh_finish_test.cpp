// Finishing meshes: streams to triangle lists, palettes, welding, smoothed normals, tangent
// frames, bounds and scaling, on meshes small enough to check by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "gfx3d/key_index.h"
#include "gfx3d/mesh_finish.h"
#include "runtime/process_secret.h"
#include "tests/gfx3d/gl_release_recorder.h"
#include "tests/support/crowded_keys.h"
#include "tests/gfx3d/mesh_test_support.h"

namespace {

// Vertex i lies at (i, 0, 0) so that triangles can be read back as index triples.
MeshVertex numbered(int i, uint32_t colour = 0xFFFFFFu) {
    return test_vertex(float(i), 0, 0, colour);
}

std::vector<int> triangle_indices(const AnimFrame& frame) {
    std::vector<int> out;
    for (int32_t i = 0; i < frame.triangles.count; ++i) out.push_back(int(frame.triangles.data[i].pos[0]));
    return out;
}

std::vector<int> finish_stream(std::initializer_list<MeshVertex> stream) {
    MeshObjectX mesh;
    add_frame(&mesh, stream);
    mesh_build_palette(&mesh);
    mesh_finish(&mesh);
    EXPECT_EQ(mesh.draw_buffer.count, mesh.frames.data[0].triangles.count);
    return triangle_indices(mesh.frames.data[0]);
}

const MeshVertex LIST = mesh_marker_vertex(MESH_MARKER_LIST);
const MeshVertex STRIP = mesh_marker_vertex(MESH_MARKER_STRIP);
const MeshVertex FAN = mesh_marker_vertex(MESH_MARKER_FAN);

TEST(MeshFinish, StreamsBecomeTriangleLists) {
    EXPECT_EQ(finish_stream({STRIP, numbered(0), numbered(1), numbered(2), numbered(3), numbered(4)}),
              (std::vector<int>{0, 1, 2, 2, 1, 3, 2, 3, 4}));
    EXPECT_EQ(finish_stream({FAN, numbered(0), numbered(1), numbered(2), numbered(3)}),
              (std::vector<int>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(finish_stream({LIST, numbered(0), numbered(1), numbered(2), numbered(3), numbered(4)}),
              (std::vector<int>{0, 1, 2}));
    // No leading marker: a list.
    EXPECT_EQ(finish_stream({numbered(0), numbered(1), numbered(2), numbered(3), numbered(4),
                             numbered(5)}),
              (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // An untinted vertex is an ordinary vertex; leftovers are dropped at the next marker.
    EXPECT_EQ(finish_stream({FAN, numbered(0), numbered(1, 0xFFFFFFFC), numbered(2), STRIP,
                             numbered(3), numbered(4), LIST, numbered(5), numbered(6),
                             numbered(7)}),
              (std::vector<int>{0, 1, 2, 5, 6, 7}));
    // A list marker keeps a strip's parity; a strip marker resets it.
    EXPECT_EQ(finish_stream({STRIP, numbered(0), numbered(1), numbered(2), STRIP, numbered(3),
                             numbered(4), numbered(5), numbered(6)}),
              (std::vector<int>{0, 1, 2, 3, 4, 5, 5, 4, 6}));
    EXPECT_EQ(finish_stream({}), (std::vector<int>{}));
}

TEST(MeshFinish, PaletteInOrderOfFirstAppearance) {
    MeshObjectX mesh;
    add_frame(&mesh, {STRIP, numbered(0, 0x00FF00), numbered(1, 0xFF), numbered(2, 0x00FF00)});
    add_frame(&mesh, {STRIP, numbered(0, 0x123456), numbered(1, 0xFF), numbered(2, 0x00FF00)});
    mesh_build_palette(&mesh);
    ASSERT_EQ(mesh.colour_palette.count, 4);
    EXPECT_EQ(mesh.colour_palette.data[0], MESH_MARKER_STRIP);
    EXPECT_EQ(mesh.colour_palette.data[1], 0x00FF00u);
    EXPECT_EQ(mesh.colour_palette.data[2], 0xFFu);
    EXPECT_EQ(mesh.colour_palette.data[3], 0x123456u);
    EXPECT_EQ(mesh.frames.data[0].stream.data[3].palette_index, 1);
    EXPECT_EQ(mesh.frames.data[1].stream.data[0].palette_index, 0);
    EXPECT_EQ(mesh.frames.data[1].stream.data[1].palette_index, 3);
    // Rebuilding starts from an empty palette.
    mesh_build_palette(&mesh);
    EXPECT_EQ(mesh.colour_palette.count, 4);
}

TEST(MeshFinish, VertexColourFlag) {
    struct Case {
        std::vector<uint32_t> colours;
        int32_t flag;
    } cases[] = {{{}, 0},
                 {{0xFFFFFF, 0xFFFFFFFC, 0xFFFFFFFE}, 0},
                 {{0xFFFFFF, 0x0000FF}, 1},
                 {{0x000000}, 1}};
    for (const Case& c : cases) {
        MeshObjectX mesh;
        AnimFrame* frame = add_frame(&mesh, {});
        for (uint32_t colour : c.colours) grow_array_append(&frame->stream, numbered(0, colour));
        mesh_build_palette(&mesh);
        mesh_finish(&mesh);
        EXPECT_EQ(mesh.vertex_colours, c.flag) << c.colours.size();
    }
    MeshObjectX no_frames;
    no_frames.vertex_colours = 7;
    mesh_finish(&no_frames);
    EXPECT_EQ(no_frames.vertex_colours, 7);  // nothing at all without frames
}

TEST(MeshFinish, WeldKeys) {
    auto key = [](float x, float y, float z) {
        float p[3] = {x, y, z};
        return weld_key(p);
    };
    EXPECT_EQ(key(0, 0, 0), key(1.0f / 1024, 0, 0));
    EXPECT_EQ(key(256, 0, 0), key(0, 1, 0));
    EXPECT_NE(key(0, 0, 0), key(1.0f / 128, 0, 0));
    EXPECT_EQ(key(-1, 0, 0), uint32_t(-256));
    EXPECT_EQ(key(0, 0, 256), 0u);  // 2^32 keeps no low bits
    // Sums beyond 64 bits keep their low 32 bits: 2^70 + 2^20, and 256 * 1e30f, a multiple of 2^84.
    EXPECT_EQ(key(4096, 0, 70368744177664.0f), 1u << 20);
    EXPECT_EQ(key(-4096, 0, -70368744177664.0f), 0xFFF00000u);
    EXPECT_EQ(key(1e30f, 0, 0), 0u);
    EXPECT_EQ(key(NAN, 0, 0), 0u);
}

TEST(MeshFinish, FlatStripGetsOneNormal) {
    MeshObjectX mesh;
    add_frame(&mesh, {STRIP, test_vertex(0, 0, 0), test_vertex(1, 0, 0), test_vertex(0, 1, 0),
                      test_vertex(1, 1, 0)});
    mesh_build_palette(&mesh);
    mesh_smooth_normals(&mesh, 1, 0, 0);
    EXPECT_EQ(mesh.normals_done, 1);
    EXPECT_EQ(mesh.tangents_done, 0);
    const GrowArray<MeshVertex>& s = mesh.frames.data[0].stream;
    for (int i = 1; i < 5; ++i) {
        EXPECT_FLOAT_EQ(s.data[i].normal[0], 0.0f) << i;
        EXPECT_FLOAT_EQ(s.data[i].normal[2], -1.0f) << i;
    }
    EXPECT_FLOAT_EQ(s.data[0].normal[2], -1.0f);  // the marker takes the first record
    // The finish hook ran: the triangle lists carry the new normals.
    ASSERT_EQ(mesh.draw_buffer.count, 6);
    EXPECT_FLOAT_EQ(mesh.draw_buffer.data[5].normal[2], -1.0f);
}

TEST(MeshFinish, WeldingSharesNormalsAcrossSeparateTriangles) {
    // Two list triangles folded along the edge (0,0,0)-(0,1,0), their faces at right angles.
    auto make = [](MeshObjectX* mesh) {
        add_frame(mesh, {LIST, test_vertex(0, 0, 0), test_vertex(0, 1, 0), test_vertex(1, 0, 0),
                         test_vertex(0, 1, 0), test_vertex(0, 0, 0), test_vertex(0, 0, 1)});
        mesh_build_palette(mesh);
    };
    MeshObjectX plain, welded;
    make(&plain);
    make(&welded);
    mesh_smooth_normals(&plain, 1, 0, 0);
    mesh_smooth_normals(&welded, 1, 1, 0);
    const MeshVertex* p = plain.frames.data[0].stream.data;
    const MeshVertex* w = welded.frames.data[0].stream.data;
    // Unwelded: each vertex keeps its face normal, (0,0,1) and (1,0,0).
    EXPECT_FLOAT_EQ(p[1].normal[2], 1.0f);
    EXPECT_FLOAT_EQ(p[5].normal[0], 1.0f);
    // Welded: the shared edge's vertices average both faces; the others keep their own.
    const float h = std::sqrt(0.5f);
    for (int i : {1, 2, 4, 5}) {
        EXPECT_NEAR(w[i].normal[0], h, 1e-6) << i;
        EXPECT_NEAR(w[i].normal[2], h, 1e-6) << i;
    }
    EXPECT_FLOAT_EQ(w[3].normal[2], 1.0f);
    EXPECT_FLOAT_EQ(w[6].normal[0], 1.0f);
}

TEST(MeshFinish, TangentFrame) {
    MeshObjectX mesh;
    MeshVertex a = test_vertex(0, 0, 0), b = test_vertex(2, 0, 0), c = test_vertex(0, 3, 0);
    b.tex_u = 1;
    c.tex_v = 1;
    add_frame(&mesh, {LIST, a, b, c});
    mesh_build_palette(&mesh);
    mesh.normals_done = 1;
    mesh_smooth_normals(&mesh, 1, 0, 1);
    EXPECT_EQ(mesh.tangents_done, 1);
    const MeshVertex& v = mesh.frames.data[0].stream.data[2];
    EXPECT_FLOAT_EQ(v.tangent[0], 1.0f);
    EXPECT_FLOAT_EQ(v.binormal[1], 1.0f);
    EXPECT_EQ(v.normal[2], 0.0f);  // normals were already done
    EXPECT_EQ(mesh.draw_buffer.count, 3);
}

TEST(MeshFinish, SmoothingTwiceAsksForNothing) {
    MeshObjectX mesh;
    add_frame(&mesh, {LIST, test_vertex(0, 0, 0), test_vertex(1, 0, 0), test_vertex(0, 1, 0)});
    mesh_build_palette(&mesh);
    mesh.normals_done = 1;
    mesh_smooth_normals(&mesh, 1, 1, 0);
    EXPECT_EQ(mesh.frames.data[0].stream.data[1].normal[2], 0.0f);
    EXPECT_EQ(mesh.frames.data[0].triangles.count, 0);  // mesh_finish did not run
    MeshObjectX empty;
    mesh_smooth_normals(&empty, 1, 1, 1);
    EXPECT_EQ(empty.normals_done, 0);
}

TEST(MeshFinish, EachFrameSmoothsOnItsOwn) {
    // The same triangle lying in the xy plane in frame 0 and in the xz plane in frame 1.
    MeshObjectX mesh;
    add_frame(&mesh, {LIST, test_vertex(0, 0, 0), test_vertex(0, 1, 0), test_vertex(1, 0, 0)});
    add_frame(&mesh, {LIST, test_vertex(0, 0, 0), test_vertex(0, 0, 1), test_vertex(1, 0, 0)});
    mesh_build_palette(&mesh);
    mesh_smooth_normals(&mesh, 1, 0, 0);
    const MeshVertex& second = mesh.frames.data[1].stream.data[1];
    EXPECT_FLOAT_EQ(second.normal[0], 0.0f);
    EXPECT_FLOAT_EQ(second.normal[1], -1.0f);
    EXPECT_FLOAT_EQ(second.normal[2], 0.0f);
}

TEST(MeshFinish, Bounds) {
    MeshObjectX mesh;
    add_frame(&mesh, {LIST, test_vertex(-1, 0, 0), test_vertex(3, 0, 0), test_vertex(1, 2, 0)});
    add_frame(&mesh, {});
    mesh_build_palette(&mesh);
    mesh_finish(&mesh);
    mesh.frames.data[1].radius = 9;
    mesh_compute_bounds(&mesh);
    const AnimFrame& f = mesh.frames.data[0];
    EXPECT_FLOAT_EQ(f.centre[0], 1.0f);
    EXPECT_FLOAT_EQ(f.centre[1], 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(f.radius, std::sqrt(4.0f + 4.0f / 9.0f));
    EXPECT_EQ(mesh.frames.data[1].radius, 0.0f);
    EXPECT_EQ(mesh.frames.data[1].centre[0], 0.0f);

    MeshObjectX tiny;
    add_frame(&tiny, {LIST, test_vertex(0, 0, 0), test_vertex(1e-4f, 0, 0), test_vertex(0, 0, 0)});
    mesh_build_palette(&tiny);
    mesh_finish(&tiny);
    mesh_compute_bounds(&tiny);
    EXPECT_EQ(tiny.frames.data[0].radius, 0.0f);
}

TEST(MeshFinish, ScalingMovesPositionsAndTurnsNormals) {
    GlReleaseRecorder gl;
    MeshObjectX mesh;
    MeshVertex a = test_vertex(1, 1, 0), b = test_vertex(-1, 1, 0), c = test_vertex(0, 0, 1);
    const float h = std::sqrt(0.5f);
    a.normal[0] = h;
    a.normal[1] = h;
    b.tangent[0] = 1;
    add_frame(&mesh, {LIST, a, b, c});
    mesh_build_palette(&mesh);
    mesh_finish(&mesh);
    mesh.static_vbo = 77;

    mesh_scale(&mesh, 2, 1, 1);
    for (const GrowArray<MeshVertex>* list :
         {&mesh.frames.data[0].stream, &mesh.frames.data[0].triangles}) {
        const MeshVertex* v = list->data[0].colour == MESH_MARKER_LIST ? list->data + 1 : list->data;
        EXPECT_FLOAT_EQ(v[0].pos[0], 2.0f);
        EXPECT_FLOAT_EQ(v[1].pos[0], -2.0f);
        // The plane x + y = const becomes x/2 + y = const: normal along (1, 2, 0).
        EXPECT_NEAR(v[0].normal[0], 1 / std::sqrt(5.0f), 1e-6);
        EXPECT_NEAR(v[0].normal[1], 2 / std::sqrt(5.0f), 1e-6);
        EXPECT_FLOAT_EQ(v[1].tangent[0], 1.0f);
    }
    EXPECT_FLOAT_EQ(mesh.frames.data[0].centre[0], 0.0f);
    EXPECT_FLOAT_EQ(mesh.frames.data[0].radius,
                    std::sqrt(4.0f + 2.0f / 9.0f));  // (2, 1, 0) from (0, 2/3, 1/3)
    // The filled static buffer holds the old positions: it is given up for the next draw.
    EXPECT_EQ(mesh.static_vbo, 0u);
    EXPECT_EQ(gl.log.buffers, (std::vector<uint32_t>{77}));
    // The draw buffer is left to the next draw.
    EXPECT_FLOAT_EQ(mesh.draw_buffer.data[0].pos[0], 1.0f);
}

}  // namespace

namespace {

// Every byte of the mesh's lists that the passes write.
std::string mesh_bytes(const MeshObjectX& mesh) {
    std::string out;
    auto add = [&out](const void* data, size_t n) {
        out.append(static_cast<const char*>(data), n);
    };
    // The fields of each vertex; the padding after the palette index holds nothing.
    auto add_list = [&](const GrowArray<MeshVertex>& list) {
        add(&list.count, sizeof list.count);
        for (int32_t i = 0; i < list.count; ++i) {
            const MeshVertex& v = list.data[i];
            add(&v, offsetof(MeshVertex, palette_index) + 1);
            add(&v.rgba, sizeof v.rgba);
        }
    };
    for (int32_t f = 0; f < mesh.frames.count; ++f) {
        add_list(mesh.frames.data[f].stream);
        add_list(mesh.frames.data[f].triangles);
    }
    add_list(mesh.draw_buffer);
    add(&mesh.colour_palette.count, sizeof mesh.colour_palette.count);
    for (int32_t i = 0; i < mesh.colour_palette.count; ++i) {
        add(&mesh.colour_palette.data[i], sizeof(uint32_t));
    }
    add(&mesh.vertex_colours, sizeof mesh.vertex_colours);
    return out;
}

// A grid of strips over a bumpy surface: every inner position is met by several strips, in
// several frames, with texture coordinates for the tangent pass; colours repeat across rows,
// and some positions weld with others only through their keys.
void make_welded_shape(MeshObjectX* mesh, int shape) {
    const int side = 8;
    for (int f = 0; f < 3; ++f) {
        AnimFrame empty;
        grow_array_append(&mesh->frames, empty);
        GrowArray<MeshVertex>* s = &mesh->frames.data[f].stream;
        for (int row = 0; row < side; ++row) {
            uint32_t marker = shape == 1 && row % 3 == 1 ? MESH_MARKER_FAN : MESH_MARKER_STRIP;
            if (shape == 2 && row % 4 == 3) marker = MESH_MARKER_LIST;
            grow_array_append(s, mesh_marker_vertex(marker));
            for (int col = 0; col < side; ++col) {
                for (int half = 0; half < 2; ++half) {
                    float x = float(col), y = float(row + half);
                    // Shape 1: positions 1/1024 apart share a key.
                    if (shape == 1 && (col + row) % 5 == 0) x += 1.0f / 1024.0f;
                    float z = std::sin(x * 0.7f + float(f)) * std::cos(y * 0.4f);
                    MeshVertex v = test_vertex(x, y, z, 0x010000u * uint32_t(row % 4) + 0x40u);
                    v.tex_u = x / side;
                    v.tex_v = -y / side;
                    grow_array_append(s, v);
                }
            }
        }
    }
}

}  // namespace

TEST(MeshFinish, HashedSearchesGiveTheSameMeshesAsTheLinearOnes) {
    struct Case {
        uint8_t weld, tangents;
    } cases[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int shape = 0; shape < 3; ++shape) {
        for (const Case& c : cases) {
            MeshObjectX hashed, linear;
            make_welded_shape(&hashed, shape);
            make_welded_shape(&linear, shape);
            mesh_build_palette(&hashed, MeshKeySearch::HASHED);
            mesh_build_palette(&linear, MeshKeySearch::LINEAR);
            mesh_smooth_normals(&hashed, 1, c.weld, c.tangents, MeshKeySearch::HASHED);
            mesh_smooth_normals(&linear, 1, c.weld, c.tangents, MeshKeySearch::LINEAR);
            ASSERT_GT(hashed.draw_buffer.count, 0);
            EXPECT_EQ(mesh_bytes(hashed), mesh_bytes(linear))
                << "shape " << shape << " weld " << int(c.weld) << " tangents " << int(c.tangents);
        }
    }
    // A palette past 256 colours, repeated in a second frame and in reverse.
    MeshObjectX hashed, linear;
    for (MeshObjectX* mesh : {&hashed, &linear}) {
        add_frame(mesh, {LIST});
        add_frame(mesh, {STRIP});
        AnimFrame* a = &mesh->frames.data[0];
        AnimFrame* b = &mesh->frames.data[1];
        for (int i = 0; i < 600; ++i) {
            grow_array_append(&a->stream, numbered(i, uint32_t(i % 300) * 77u));
            grow_array_append(&b->stream, numbered(i, uint32_t(599 - i) * 77u));
        }
    }
    mesh_build_palette(&hashed, MeshKeySearch::HASHED);
    mesh_build_palette(&linear, MeshKeySearch::LINEAR);
    mesh_finish(&hashed);
    mesh_finish(&linear);
    EXPECT_EQ(hashed.colour_palette.count, 602);
    EXPECT_EQ(mesh_bytes(hashed), mesh_bytes(linear));
}

TEST(MeshFinish, HashedSearchesGiveTheLinearMeshesOnKeysThatCrowdTheIndex) {
    // Colours and weld keys crowded into a few homes of the plain hash (the index turns to the
    // keyed one), then also of the keyed one at the end of the table, where their run wraps; and
    // in the longest runs the plain hash keeps. Each key is met again in reverse order.
    const uint64_t colours_end = uint64_t(1) << 24, welds_end = uint64_t(1) << 32;
    auto crowded = [](uint64_t end) {
        std::vector<uint32_t> keys = keys_in_one_stretch(0, 400, 0, 16, 8192, end);
        const std::vector<uint32_t> keyed =
            keys_in_one_stretch(process_secret(), 2600, 8192 - 16, 16, 8192, end);
        keys.insert(keys.end(), keyed.begin(), keyed.end());
        return keys;
    };
    const struct {
        std::vector<uint32_t> colours, welds;
    } cases[] = {
        {crowded(colours_end), crowded(welds_end)},
        {keys_in_runs_under_the_bound(3000, colours_end),
         keys_in_runs_under_the_bound(3000, welds_end)},
    };
    for (const auto& c : cases) {
        MeshObjectX hashed, linear;
        for (MeshObjectX* mesh : {&hashed, &linear}) {
            AnimFrame* frame = add_frame(mesh, {LIST});
            for (int pass = 0; pass < 2; ++pass) {
                for (size_t n = 0; n < c.colours.size(); ++n) {
                    const size_t i = pass == 0 ? n : c.colours.size() - 1 - n;
                    const uint32_t k = c.welds[i];
                    // The position whose weld key is k.
                    MeshVertex v = test_vertex(float(k & 0xFFFF) / 256.0f, float((k >> 16) & 255),
                                               float(k >> 24), c.colours[i]);
                    v.tex_u = float(i % 7);
                    v.tex_v = float(i % 5);
                    grow_array_append(&frame->stream, v);
                }
            }
        }
        ASSERT_EQ(weld_key(hashed.frames.data[0].stream.data[1].pos), c.welds[0]);
        mesh_build_palette(&hashed, MeshKeySearch::HASHED);
        mesh_build_palette(&linear, MeshKeySearch::LINEAR);
        mesh_smooth_normals(&hashed, 1, 1, 1, MeshKeySearch::HASHED);
        mesh_smooth_normals(&linear, 1, 1, 1, MeshKeySearch::LINEAR);
        EXPECT_GT(linear.colour_palette.count, 2900);
        EXPECT_EQ(mesh_bytes(hashed), mesh_bytes(linear));
    }
}

TEST(MeshFinish, EntriesAreClassifiedByTheirOwnColour) {
    // 300 colours: the one-byte palette index of vertex 253 and later wraps onto the markers'
    // places, yet every vertex stays a vertex.
    MeshObjectX mesh;
    AnimFrame* frame = add_frame(&mesh, {LIST});
    for (int i = 0; i < 300; ++i) grow_array_append(&frame->stream, numbered(i, uint32_t(i) + 1));
    mesh_build_palette(&mesh);
    ASSERT_EQ(mesh.colour_palette.count, 301);
    mesh_finish(&mesh);
    EXPECT_EQ(mesh.frames.data[0].triangles.count, 300);
    std::vector<int> expected(300);
    for (int i = 0; i < 300; ++i) expected[i] = i;
    EXPECT_EQ(triangle_indices(mesh.frames.data[0]), expected);
}

TEST(MeshFinish, TriangleListsAreMadeInOneBlockOfTheirSize) {
    // Also over a list that held more before: the triangles of the stream, in one reserve.
    struct Case {
        int32_t corners, held;
        uint32_t marker;
    } cases[] = {
        {5, 0, MESH_MARKER_FAN},     {600, 0, MESH_MARKER_FAN},   {2000, 0, MESH_MARKER_LIST},
        {3000, 0, MESH_MARKER_STRIP}, {100, 900, MESH_MARKER_FAN}, {999, 5, MESH_MARKER_STRIP},
    };
    for (const Case& c : cases) {
        MeshObjectX mesh;
        AnimFrame* frame = add_frame(&mesh, {mesh_marker_vertex(c.marker)});
        for (int i = 0; i < c.corners; ++i) grow_array_append(&frame->stream, numbered(i));
        mesh_build_palette(&mesh);
        GrowArray<MeshVertex>* t = &mesh.frames.data[0].triangles;
        ASSERT_TRUE(grow_array_reserve(t, c.held));
        mesh_finish(&mesh);
        const int64_t triangle_vertices = mesh_stream_triangle_vertices(frame->stream);
        EXPECT_EQ(t->count, triangle_vertices) << c.corners;
        EXPECT_EQ(t->capacity, std::max<int64_t>(triangle_vertices, c.held)) << c.corners;
        EXPECT_EQ(mesh_loaded_vertices(&mesh), frame->stream.count + t->count);
    }
}
