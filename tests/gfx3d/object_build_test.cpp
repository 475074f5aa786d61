// Building objects vertex by vertex: streams with their group-start markers, the frame check,
// and what ending an object finishes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gfx3d/engine3d.h"
#include "gfx3d/object_build.h"
#include "platform/debugger.h"
#include "tests/gfx3d/engine_fixture.h"

namespace {

// Builds objects through the engine's calls and checks the resulting slot. Beginning an object
// selects a slot and puts a group marker at the head of frame 0; vertices are then appended to the
// selected frame, and ending the object compares the frames and makes the triangle lists and
// palette. The global building_slot ties these calls together and is -1 when nothing is being
// built. Adding a vertex prints the frame number and its stream count, so tests capture standard
// output. Real vertices start at index 1, after the marker.
class ObjectBuild : public ::testing::Test {
protected:
    // building_slot is global and outlives the fixture's engine. Some tests never end their
    // object, so without this reset the next test would start with a slot still marked as being
    // built.
    void TearDown() override { building_slot = -1; }
    Veviveve3D* engine() { return holder_.get(); }
    ObjectSlot* slot(int32_t n) { return engine3d_slot(holder_.get(), n); }
    // Looks into the slot's first mesh. The frame number indexes the array directly, so that frame
    // has to exist already.
    const GrowArray<MeshVertex>& stream(int32_t n, int32_t frame) {
        return slot(n)->meshes.data[0].frames.data[frame].stream;
    }

private:
    Engine3dHolder holder_;
};

TEST_F(ObjectBuild, ThreeVerticesMakeOneTriangle) {
    testing::internal::CaptureStdout();
    engine3d_begin_object(engine(), 3, 1);
    EXPECT_EQ(building_slot, 3);
    engine3d_add_vertex(engine(), 0, 0, 0, 0, 0, 0xFFFFFF);
    engine3d_add_vertex(engine(), 1, 0, 0, 1, 0, 0xFFFFFF);
    engine3d_add_vertex(engine(), 0, 1, 0, 0, 1, 0xFFFFFF);
    engine3d_end_object(engine());
    // The marker is counted too, so the first vertex reports 2 entries and the third reports 4.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "0 2\n0 3\n0 4\n");
    EXPECT_EQ(building_slot, -1);
    ObjectSlot* s = slot(3);
    EXPECT_EQ(s->in_use, 1);
    EXPECT_EQ(s->model_set, 0);
    ASSERT_EQ(s->meshes.count, 1);
    const MeshObjectX& mesh = s->meshes.data[0];
    EXPECT_EQ(mesh.frames.count, 1);
    EXPECT_EQ(stream(3, 0).count, 4);
    EXPECT_EQ(stream(3, 0).data[0].colour, MESH_MARKER_STRIP);
    EXPECT_EQ(mesh.frames.data[0].triangles.count, 3);
    EXPECT_EQ(mesh.draw_buffer.count, 3);
    EXPECT_GT(mesh.frames.data[0].radius, 0.0f);
    EXPECT_EQ(mesh.normals_done, 1);  // smoothed by the default mode
    // Palette: the marker's colour first, then white.
    ASSERT_EQ(mesh.colour_palette.count, 2);
    EXPECT_EQ(mesh.colour_palette.data[1], 0xFFFFFFu);
}

// With its marker, the stream has 1, 2 or 3 entries. Zero or one vertex drops the frames and
// leaves the slot unused. Two vertices are accepted as an object, although a strip needs three to
// form a triangle. The cases share slot 5, so each one also starts over on the last one's remains.
TEST_F(ObjectBuild, TooFewVerticesLeaveTheSlotEmpty) {
    struct Case {
        int vertices;
        uint8_t in_use;
        int32_t frames, triangle_vertices;
    } cases[] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 1, 1, 0}};
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        engine3d_begin_object(engine(), 5, 1);
        for (int i = 0; i < c.vertices; ++i) {
            engine3d_add_vertex(engine(), float(i), 0, 0, 0, 0, 0xFF);
        }
        engine3d_end_object(engine());
        testing::internal::GetCapturedStdout();
        const MeshObjectX& mesh = slot(5)->meshes.data[0];
        EXPECT_EQ(slot(5)->in_use, c.in_use) << c.vertices;
        EXPECT_EQ(mesh.frames.count, c.frames) << c.vertices;
        // Refused objects have no frame 0 to look at.
        if (c.frames > 0) {
            EXPECT_EQ(mesh.frames.data[0].triangles.count, c.triangle_vertices);
        }
        EXPECT_EQ(building_slot, -1);
    }
}

TEST_F(ObjectBuild, VertexFields) {
    testing::internal::CaptureStdout();
    engine3d_set_normal(engine(), 9, 9, 9);  // nothing is being built: ignored
    engine3d_begin_object(engine(), 0, 0);
    // Packed as blue, green, red from the high byte down: 0x0080FF is red 255, green 128 and blue
    // 0. The v coordinate is stored negated.
    engine3d_add_vertex(engine(), 1, 2, 3, 0.5f, 0.25f, 0x0080FF);
    // Applies to vertices added from here on. The one already in the stream keeps z = 1, while the
    // next gets y = 1.
    engine3d_set_normal(engine(), 0, 1, 0);
    // These two colours are not split into bytes like the first one. Splitting would give a red of
    // 254/255 and 252/255, but all four components come out as 1.
    engine3d_add_vertex(engine(), 0, 0, 0, 0, 0, 0xFFFFFFFE);
    engine3d_add_vertex(engine(), 0, 0, 0, 0, 0, 0xFFFFFFFC);
    testing::internal::GetCapturedStdout();
    const GrowArray<MeshVertex>& s = stream(0, 0);
    ASSERT_EQ(s.count, 4);
    const MeshVertex& a = s.data[1];
    EXPECT_EQ(a.pos[2], 3.0f);
    EXPECT_EQ(a.tex_u, 0.5f);
    EXPECT_EQ(a.tex_v, -0.25f);
    EXPECT_EQ(a.colour, 0x0080FFu);
    EXPECT_FLOAT_EQ(a.rgba[0], 1.0f);
    EXPECT_FLOAT_EQ(a.rgba[1], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(a.rgba[2], 0.0f);
    EXPECT_FLOAT_EQ(a.rgba[3], 1.0f);
    EXPECT_EQ(a.normal[2], 1.0f);  // the builder's default, not the normal set before it began
    EXPECT_EQ(s.data[2].normal[1], 1.0f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.data[2].rgba[i], 1.0f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.data[3].rgba[i], 1.0f);
}

// Types 0, 1 and 2 choose list, strip and fan; the values tried outside that range fall back to
// strip.
TEST_F(ObjectBuild, GroupTypes) {
    struct Case {
        int32_t type;
        uint32_t marker;
    } cases[] = {{0, MESH_MARKER_LIST}, {1, MESH_MARKER_STRIP}, {2, MESH_MARKER_FAN},
                 {5, MESH_MARKER_STRIP}, {-1, MESH_MARKER_STRIP}};
    for (const Case& c : cases) {
        // The object is never ended. Beginning again on slot 1 discards the previous stream, so
        // the count is 2 on each pass: one marker from the object and one from the group.
        engine3d_begin_object(engine(), 1, c.type);
        engine3d_begin_group(engine(), c.type);
        ASSERT_EQ(stream(1, 0).count, 2);
        EXPECT_EQ(stream(1, 0).data[0].colour, c.marker) << c.type;
        EXPECT_EQ(stream(1, 0).data[1].colour, c.marker) << c.type;
        EXPECT_EQ(stream(1, 0).data[1].rgba[3], 1.0f);
        EXPECT_EQ(stream(1, 0).data[1].pos[0], 0.0f);
    }
}

TEST_F(ObjectBuild, FramesMustMatchFrameZero) {
    testing::internal::CaptureStdout();
    engine3d_begin_object(engine(), 2, 1);
    // A negative frame number is ignored, and building stays on frame 0.
    engine3d_select_frame(engine(), -1);
    EXPECT_EQ(engine()->build_frame, 0);
    // Jumping to frame 2 also creates frame 1, but only the selected frame gets a marker. Frame 1
    // stays empty, which is what the check at the end trips over.
    engine3d_select_frame(engine(), 2);
    EXPECT_EQ(engine()->build_frame, 2);
    const MeshObjectX& mesh = slot(2)->meshes.data[0];
    ASSERT_EQ(mesh.frames.count, 3);
    EXPECT_EQ(mesh.frames.data[1].stream.count, 0);
    ASSERT_EQ(mesh.frames.data[2].stream.count, 1);
    EXPECT_EQ(mesh.frames.data[2].stream.data[0].colour, MESH_MARKER_STRIP);
    engine3d_add_vertex(engine(), 0, 0, 0, 0, 0, 0xFF);
    // Going back to frame 0 adds no second marker: the next vertex reports "0 2".
    engine3d_select_frame(engine(), 0);
    for (int i = 0; i < 3; ++i) engine3d_add_vertex(engine(), float(i), 1, 0, 0, 0, 0xFF);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "2 2\n0 2\n0 3\n0 4\n");

    // Forced before the object is ended, because that call writes the report captured here. Both
    // the capture and the forced state are undone before the checks.
    debugger_force_attached(1);
    testing::internal::CaptureStderr();
    engine3d_end_object(engine());
    std::string said = testing::internal::GetCapturedStderr();
    debugger_force_attached(-1);
    // Nodes are stream entries including the marker, so frame 0 has 1 + 3 = 4. Frame 2 differs as
    // well, with 2, but frame 1 comes first.
    EXPECT_NE(said.find("Frame 1 has 0 nodes, but must have (like frame 0) 4 nodes\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(slot(2)->in_use, 0);
    EXPECT_EQ(building_slot, -1);
    // The built data stays, unfinished.
    EXPECT_EQ(mesh.frames.count, 3);
    EXPECT_EQ(mesh.frames.data[0].stream.count, 4);
    EXPECT_EQ(mesh.frames.data[0].triangles.count, 0);
}

TEST_F(ObjectBuild, AnimatedObjectFinishesEveryFrame) {
    testing::internal::CaptureStdout();
    // Has to be set before the object is ended, as that is when normals would be smoothed.
    engine()->smoothing_mode = 0;
    engine3d_begin_object(engine(), 4, 2);
    engine3d_set_normal(engine(), 1, 0, 0);
    // The points (0,0), (1,1), (2,4) and (3,9) lie on a curve, so no three are in line and both
    // triangles of the fan have an area.
    for (int i = 0; i < 4; ++i) engine3d_add_vertex(engine(), float(i), float(i * i), 0, 0, 0, 0x10);
    engine3d_select_frame(engine(), 1);
    for (int i = 0; i < 4; ++i) engine3d_add_vertex(engine(), 0, float(i), float(i * i), 0, 0, 0x20);
    engine3d_end_object(engine());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(slot(4)->in_use, 1);
    const MeshObjectX& mesh = slot(4)->meshes.data[0];
    ASSERT_EQ(mesh.frames.count, 2);
    // The new frame's marker takes the type given when the object was begun.
    EXPECT_EQ(mesh.frames.data[1].stream.data[0].colour, MESH_MARKER_FAN);
    EXPECT_EQ(mesh.frames.data[0].triangles.count, 6);
    EXPECT_EQ(mesh.frames.data[1].triangles.count, 6);
    EXPECT_EQ(mesh.frames.data[1].triangles.data[3].pos[2], 0.0f);  // fan centre
    // Four fan vertices make the triangles 0 1 2 and 0 2 3. Entry 3 is the centre again, and entry
    // 5 is the last vertex, with z = 3 x 3 = 9.
    EXPECT_EQ(mesh.frames.data[1].triangles.data[5].pos[2], 9.0f);
    // No smoothing: the normals given are kept.
    EXPECT_EQ(mesh.normals_done, 0);
    EXPECT_EQ(mesh.frames.data[0].triangles.data[0].normal[0], 1.0f);
    EXPECT_EQ(mesh.vertex_colours, 1);
    // Palette over both frames: fan marker, 0x10, 0x20.
    ASSERT_EQ(mesh.colour_palette.count, 3);
    EXPECT_EQ(mesh.frames.data[1].stream.data[1].palette_index, 2);
}

TEST_F(ObjectBuild, RebuildingStartsFromAnEmptySlot) {
    testing::internal::CaptureStdout();
    engine3d_begin_object(engine(), 6, 1);
    // The first object is larger in every respect that is checked later: more vertices, a second
    // frame and a second colour. Anything left over would show in the counts of the small one.
    for (int i = 0; i < 40; ++i) engine3d_add_vertex(engine(), float(i), float(i % 2), 0, 0, 0, 0xFF);
    engine3d_select_frame(engine(), 1);
    for (int i = 0; i < 40; ++i) engine3d_add_vertex(engine(), float(i), 0, 1, 0, 0, 0xFF00);
    engine3d_end_object(engine());
    ASSERT_EQ(slot(6)->in_use, 1);
    engine3d_begin_object(engine(), 6, 0);
    // Beginning an object already takes the slot out of use, before the new one is complete.
    EXPECT_EQ(slot(6)->in_use, 0);
    for (int i = 0; i < 3; ++i) engine3d_add_vertex(engine(), float(i), float(i % 2), 0, 0, 0, 0xFF);
    engine3d_end_object(engine());
    testing::internal::GetCapturedStdout();
    const MeshObjectX& mesh = slot(6)->meshes.data[0];
    EXPECT_EQ(slot(6)->meshes.count, 1);
    EXPECT_EQ(mesh.frames.count, 1);
    EXPECT_EQ(stream(6, 0).count, 4);
    EXPECT_EQ(stream(6, 0).data[0].colour, MESH_MARKER_LIST);
    EXPECT_EQ(mesh.frames.data[0].triangles.count, 3);
    // The marker's colour and 0xFF. A third entry would mean that 0xFF00 from the old second frame
    // had survived.
    EXPECT_EQ(mesh.colour_palette.count, 2);
}

// A begin that fails leaves building_slot at -1, and the calls after it have to do nothing: no
// progress lines are printed, and selecting frame 3 does not change build_frame.
TEST_F(ObjectBuild, NothingHappensWhileNoObjectIsBuilt) {
    testing::internal::CaptureStdout();
    engine3d_begin_object(engine(), 4096, 1);  // outside the table: no building
    EXPECT_EQ(building_slot, -1);
    engine3d_add_vertex(engine(), 0, 0, 0, 0, 0, 0);
    engine3d_begin_group(engine(), 0);
    engine3d_select_frame(engine(), 3);
    engine3d_end_object(engine());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(engine()->build_frame, 0);
}

}  // namespace
