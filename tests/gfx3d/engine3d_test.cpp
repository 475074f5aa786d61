// The 3D engine object: construction, slot clearing, the growth of slot and mesh lists and
// destruction.
#include <gtest/gtest.h>

#include "gfx2d/gfx2d.h"
#include "gfx3d/engine3d.h"
#include "tests/gfx3d/engine_fixture.h"
#include "tests/gfx3d/gl_release_recorder.h"
#include "tests/gfx3d/mesh_test_support.h"

namespace {

// Gives a slot meshes that hold GL objects and textures, as drawing and model sets leave them.
void fill_slot(ObjectSlot* slot, int32_t meshes, std::initializer_list<uint32_t> textures) {
    // The resize constructs the meshes, so their fields can be set directly. The GL names are made
    // up and differ by mesh and by kind, which lets the log show what was released: mesh 1 holds
    // buffers 102 and 103 and ramp texture 201.
    mesh_array_resize(&slot->meshes, meshes);
    for (int32_t i = 0; i < meshes; ++i) {
        MeshObjectX* m = &slot->meshes.data[i];
        add_frame(m, {test_vertex(0, 0, 0), test_vertex(1, 0, 0), test_vertex(0, 1, 0)});
        m->static_vbo = 100 + 2 * uint32_t(i);
        m->stream_vbo = 101 + 2 * uint32_t(i);
        m->ramp_texture = 200 + uint32_t(i);
    }
    for (uint32_t t : textures) grow_array_append(&slot->textures, t);
    slot->in_use = 1;
    slot->model_set = 1;
}

TEST(Engine3dObject, ConstructionGivesEmptySlotsAndLinksTheRenderer) {
    OpenGLVeviveve renderer;
    Engine3dHolder holder(&renderer);
    Veviveve3D* e = holder.get();
    EXPECT_EQ(e->objects.count, 4096);
    // The holder passes raw memory from operator new, so an empty slot here is the work of
    // engine3d_construct and cannot be taken for granted.
    for (int32_t i = 0; i < e->objects.count; ++i) {
        const ObjectSlot& s = e->objects.data[i];
        ASSERT_EQ(s.in_use, 0) << i;
        ASSERT_EQ(s.model_set, 0) << i;
        ASSERT_EQ(s.meshes.count, 0) << i;
        ASSERT_EQ(s.textures.count, 0) << i;
    }
    for (const ShaderSlot& s : e->shader_slots) {
        // The three handles joined by OR are 0 only if each one is 0.
        EXPECT_EQ(s.program | s.vertex_shader | s.fragment_shader, 0u);
    }
    EXPECT_EQ(e->current_shader, -1);
    EXPECT_EQ(e->build_frame, 0);
    EXPECT_EQ(e->current_level, 0);
    EXPECT_EQ(e->smoothing_mode, 2);
    EXPECT_EQ(e->shadow_pass, 0);
    EXPECT_EQ(e->light_mask, 0);
    EXPECT_EQ(e->renderer, &renderer);
    EXPECT_EQ(renderer.engine3d, e);
    // Slot numbers run from 0 to 4095; outside that range the lookup returns null instead of a
    // slot.
    EXPECT_EQ(engine3d_slot(e, -1), nullptr);
    EXPECT_EQ(engine3d_slot(e, 4096), nullptr);
    EXPECT_EQ(engine3d_slot(e, 4095), &e->objects.data[4095]);
}

TEST(Engine3dObject, ClearKeepingStorageReleasesMeshesAndDeletesTextures) {
    // Declared before the holder and so destroyed after it. The engine's own destruction at the
    // end of the test still reaches the recorder; the other order would let the deletions run
    // without it.
    GlReleaseRecorder gl;
    Engine3dHolder holder;
    ObjectSlot* slot = engine3d_slot(holder.get(), 7);
    fill_slot(slot, 2, {11, 12});
    // The addresses are taken before the clear, so that the checks can tell kept storage from
    // storage that was freed and allocated again.
    MeshObjectX* storage = slot->meshes.data;
    uint32_t* names = slot->textures.data;
    const AnimFrame* frames = storage[1].frames.data;

    object_slot_clear(slot, false);
    EXPECT_EQ(slot->in_use, 0);
    EXPECT_EQ(slot->model_set, 0);
    EXPECT_EQ(slot->meshes.count, 0);
    EXPECT_EQ(slot->meshes.data, storage);  // both meshes stay constructed in storage
    EXPECT_EQ(storage[1].frames.count, 0);
    // The frame list is emptied but keeps its memory, ready for the next mesh built in this place.
    EXPECT_EQ(storage[1].frames.data, frames);
    EXPECT_EQ(storage[0].static_vbo, 0u);
    EXPECT_EQ(storage[1].ramp_texture, 0u);
    EXPECT_EQ(slot->textures.count, 0);
    EXPECT_EQ(slot->textures.data, names);
    // Meshes are released in list order, the static buffer before the stream buffer.
    EXPECT_EQ(gl.log.buffers, (std::vector<uint32_t>{100, 101, 102, 103}));
    // Ramp textures one by one, then the slot's textures in one call.
    ASSERT_EQ(gl.log.texture_calls.size(), 3u);
    EXPECT_EQ(gl.log.texture_calls[2], (std::vector<uint32_t>{11, 12}));

    // An emptied slot deletes nothing more.
    gl.log = GlReleaseLog();
    object_slot_clear(slot, true);
    EXPECT_EQ(slot->meshes.data, nullptr);
    EXPECT_EQ(slot->meshes.capacity, 0);
    EXPECT_EQ(slot->textures.data, nullptr);
    EXPECT_TRUE(gl.log.texture_calls.empty());
    EXPECT_TRUE(gl.log.buffers.empty());
}

TEST(Engine3dObject, BufferNamesAreClearedWithoutTheBufferEntryPoints) {
    // The first argument takes away the buffer entry points, the second those for shaders. The
    // mesh still carries names 100 and 101, so the release has to notice the absent function and
    // make no call.
    GlReleaseRecorder gl(false, false);
    Engine3dHolder holder;
    ObjectSlot* slot = engine3d_slot(holder.get(), 0);
    fill_slot(slot, 1, {});
    object_slot_clear(slot, true);
    EXPECT_TRUE(gl.log.buffers.empty());
    ASSERT_EQ(gl.log.texture_calls.size(), 1u);  // the ramp texture only
}

TEST(Engine3dObject, MeshListGrowthMovesMeshesWithTheirGlObjects) {
    GlReleaseRecorder gl;
    Engine3dHolder holder;
    ObjectSlot* slot = engine3d_slot(holder.get(), 1);
    fill_slot(slot, 1, {});
    slot->meshes.data[0].texture_a = 3;
    slot->meshes.data[0].texture_b = 4;
    object_slot_clear(slot, false);
    // The clear above logged the names that fill_slot had given; from here the log shows only what
    // growing the list does.
    gl.log = GlReleaseLog();
    // Clearing set the count to 0 without destroying the mesh or touching its texture indices, so
    // raising the count by hand brings the same mesh back, still with 3 and 4.
    slot->meshes.count = 1;  // the released mesh, still constructed
    slot->meshes.data[0].static_vbo = 55;
    ASSERT_EQ(slot->meshes.capacity, 1);

    // Capacity not above n: grown, the mesh carried over whole, no GL object deleted.
    ASSERT_TRUE(mesh_array_reserve(&slot->meshes, 1));
    EXPECT_EQ(slot->meshes.capacity, 1);
    EXPECT_EQ(slot->meshes.data[0].static_vbo, 55u);
    EXPECT_EQ(slot->meshes.data[0].texture_a, 3);
    EXPECT_EQ(slot->meshes.data[0].texture_b, 4);
    // The GL names must change hands when a mesh moves. If the old copy were released with its
    // names still set, buffer 55 would be deleted while the new copy draws from it.
    EXPECT_TRUE(gl.log.buffers.empty());

    ASSERT_TRUE(mesh_array_reserve(&slot->meshes, 2));
    EXPECT_EQ(slot->meshes.capacity, 2);
    EXPECT_EQ(slot->meshes.data[0].static_vbo, 55u);
    EXPECT_EQ(slot->meshes.data[0].texture_a, 3);
    MeshObjectX* kept = slot->meshes.data;
    // There is room for two already, so the list keeps its storage, and pointers to its meshes
    // stay valid. Reserving does not change the count.
    ASSERT_TRUE(mesh_array_reserve(&slot->meshes, 2));
    EXPECT_EQ(slot->meshes.data, kept);
    EXPECT_EQ(slot->meshes.count, 1);
    EXPECT_TRUE(gl.log.buffers.empty());

    object_slot_clear(slot, true);
    // Buffer 55 is deleted exactly once after all the moves, which shows that a single mesh owned
    // it.
    EXPECT_EQ(gl.log.buffers, (std::vector<uint32_t>{55}));
}

TEST(Engine3dObject, MeshListResize) {
    Engine3dHolder holder;
    ObjectSlot* slot = engine3d_slot(holder.get(), 2);
    mesh_array_resize(&slot->meshes, 3);
    EXPECT_EQ(slot->meshes.count, 3);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(slot->meshes.data[i].frames.count, 0);
    // Shrinking lowers the count only; the capacity stays at 3, so growing back needs no
    // allocation. A negative size counts as 0.
    mesh_array_resize(&slot->meshes, 1);
    EXPECT_EQ(slot->meshes.count, 1);
    EXPECT_EQ(slot->meshes.capacity, 3);
    mesh_array_resize(&slot->meshes, -2);
    EXPECT_EQ(slot->meshes.count, 0);
}

// The inner block ends the engine's life while the recorder is still there to be read. The first
// and last slots are filled, without meshes, so that just their texture lists appear in the log
// and show both the reach and the order of the walk.
TEST(Engine3dObject, DestructionVisitsEverySlotAndDeletesShaderHandles) {
    for (bool shaders : {true, false}) {
        GlReleaseRecorder gl(true, shaders);
        {
            Engine3dHolder holder;
            Veviveve3D* e = holder.get();
            fill_slot(&e->objects.data[0], 0, {21});
            fill_slot(&e->objects.data[4095], 0, {22, 23});
            e->shader_slots[0] = ShaderSlot{1, 2, 3};
            // Only the middle handle is set: the zero ones must be skipped, so 9 follows 1, 2, 3
            // in the log with no 0 between them.
            e->shader_slots[254] = ShaderSlot{0, 9, 0};
        }
        // Last slot first.
        ASSERT_EQ(gl.log.texture_calls.size(), 2u);
        EXPECT_EQ(gl.log.texture_calls[0], (std::vector<uint32_t>{22, 23}));
        EXPECT_EQ(gl.log.texture_calls[1], (std::vector<uint32_t>{21}));
        if (shaders) {
            EXPECT_EQ(gl.log.objects, (std::vector<uint32_t>{1, 2, 3, 9}));
        } else {
            // Without the shader entry points the handles are dropped with no call, while the
            // textures above are still deleted.
            EXPECT_TRUE(gl.log.objects.empty());
        }
    }
}

}  // namespace
