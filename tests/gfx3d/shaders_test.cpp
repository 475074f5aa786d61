// Shader slots on the driver's ARB shader objects: loading from files and memory blocks, the
// messages of failed compiles and links, drawing with a program and its uniforms, selecting and
// deleting slots, and a driver without shader objects.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gfx3d/draw.h"
#include "gfx3d/shaders.h"
#include "system/memory_file_name.h"
#include "tests/gfx3d/gl3d_fixture.h"
#include "tests/support/scratch_folder.h"

namespace {

// Exercises shader slots end to end: GLSL sources go to scratch files, a load compiles and links
// them into a numbered slot, and the tests then check slot fields, OpenGL state or drawn pixels.
// Everything the engine reports arrives through one callback that appends to a shared list, so the
// tests compare both the wording and the order of messages. That list outlives a single load, so
// it has to be emptied before a step that counts from zero. One test swaps the extension list for
// the whole process and has to put it back.
std::vector<std::string> messages;
void record(const char* text) { messages.push_back(text); }

// The factor is 1 + 0.5 * weight, so weight 1 scales all four components by 1.5. Since w is scaled
// too, the perspective divide cancels it and the square stays in place. Using weight in the
// position keeps the linker from dropping it as inactive.
const char* const VERTEX =
    "attribute float weight;\n"
    "void main() { gl_Position = ftransform() * (0.5 + 0.5 * weight + 0.5); }\n";
const char* const FRAGMENT =
    "uniform float level;\n"
    "void main() { gl_FragColor = vec4(0.0, level, 0.0, 1.0); }\n";
// Needs no uniform and no input from a vertex stage, so it can also be linked alone.
const char* const PLAIN_FRAGMENT = "void main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }\n";
const char* const BROKEN = "void main() { this is not a shader }\n";

class ShaderTest : public Gl3dTest {
protected:
    void SetUp() override {
        Gl3dTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so this one
        // must stop itself.
        if (IsSkipped() || HasFatalFailure()) return;
        scratch_ = std::make_unique<ScratchFolder>();
        ScratchFolder::write("v.glsl", VERTEX);
        ScratchFolder::write("f.glsl", FRAGMENT);
        ScratchFolder::write("plain.glsl", PLAIN_FRAGMENT);
        ScratchFolder::write("broken.glsl", BROKEN);
        messages.clear();
    }
    void TearDown() override {
        Gl3dTest::TearDown();
        // Does nothing if SetUp returned early and the pointer is still empty.
        scratch_.reset();
    }
    int32_t load(uint32_t n, const char* vertex, const char* fragment) {
        return engine3d_load_shader(e(), n, vertex, fragment, record);
    }
    std::unique_ptr<ScratchFolder> scratch_;
};

TEST_F(ShaderTest, LinkedProgramDrawsWithItsUniforms) {
    ASSERT_EQ(load(3, "v.glsl", "f.glsl"), 1) << (messages.empty() ? "" : messages[0]);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(e()->current_shader, -1);  // loading does not select
    make_square(0, 0, 0, -5, 1, 0x0000FF);
    engine3d_use_shader(e(), 3);
    EXPECT_EQ(e()->current_shader, 3);
    // The program must be selected first, because uniforms go to the current slot. Level 0.5
    // becomes green 0.5 * 255 = 127.5, hence 128 with a tolerance of 2 below.
    engine3d_set_uniform_float(e(), "level", 0.5f, record);
    engine3d_set_attrib_float(e(), "weight", 1.0f, record);
    EXPECT_TRUE(messages.empty());
    engine3d_draw_object(e(), 0, 0, 0, 0, 0);
    const uint32_t pixel = at(SCREEN_CENTRE_X, SCREEN_CENTRE_Y);
    EXPECT_EQ(red(pixel), 0);
    EXPECT_NEAR(green(pixel), 128, 2);

    engine3d_set_uniform_float(e(), "missing", 1.0f, record);
    engine3d_set_uniform_int(e(), "TextureID1", 0, record);
    engine3d_set_attrib_float(e(), "absent", 1.0f, record);
    // Each unknown name yields two messages, a label and then the name, so three failed calls give
    // six entries.
    const std::vector<std::string> want = {"undefined uniform:", "missing", "undefined uniform:",
                                           "TextureID1", "undefined attrib:", "absent"};
    EXPECT_EQ(messages, want);

    for (int32_t off : {255, -1}) {
        // Slot 3 is selected again on each pass, so that both numbers are tested against a bound
        // program.
        engine3d_use_shader(e(), 3);
        engine3d_use_shader(e(), off);
        EXPECT_EQ(e()->current_shader, -1) << off;
        // Starts at a nonzero value so that a query that writes nothing cannot pass for program 0.
        GLint program = 7;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        EXPECT_EQ(program, 0) << off;
    }
    messages.clear();
    engine3d_set_uniform_float(e(), "missing", 1.0f, record);  // no slot current: silence
    EXPECT_TRUE(messages.empty());
    begin_scene();
    engine3d_draw_object(e(), 0, 0, 0, 0, 0);
    EXPECT_EQ(at(SCREEN_CENTRE_X, SCREEN_CENTRE_Y), 0x0000FFu);  // fixed function again
    EXPECT_EQ(gl_error(), 0u);
}

TEST_F(ShaderTest, FailuresReportTheLogThenTheStep) {
    // A broken vertex shader, then a good fragment shader: the link fails too.
    EXPECT_EQ(load(0, "broken.glsl", "plain.glsl"), 0);
    // Two pairs of log and step: compile log, vertex step, link log, link step.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_FALSE(messages[0].empty());  // the compile log
    EXPECT_EQ(messages[1], "vertex shader failed");
    EXPECT_EQ(messages[3], "link shader failed");
    // The failed link still leaves its program object in the slot, although the load returned 0.
    EXPECT_NE(e()->shader_slots[0].program, 0u);

    messages.clear();
    EXPECT_EQ(load(0, "v.glsl", "broken.glsl"), 0);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], "fragment shader failed");
    EXPECT_EQ(e()->shader_slots[0].program, 0u);  // no link after a failed last source

    // Sources that cannot be read are skipped without a word.
    messages.clear();
    EXPECT_EQ(load(1, "nowhere.glsl", ""), 0);
    EXPECT_EQ(load(1, nullptr, nullptr), 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(e()->shader_slots[1].vertex_shader, 0u);
    EXPECT_EQ(e()->shader_slots[1].program, 0u);
}

TEST_F(ShaderTest, SlotRangeFragmentAloneMemorySourcesAndDeletion) {
    // 254 is the highest slot that loads; 255, which deselects when passed to engine3d_use_shader,
    // is refused without a message.
    EXPECT_EQ(load(254, "", "plain.glsl"), 1);
    EXPECT_EQ(e()->shader_slots[254].vertex_shader, 0u);
    EXPECT_NE(e()->shader_slots[254].program, 0u);
    EXPECT_EQ(load(255, "v.glsl", "f.glsl"), 0);
    EXPECT_TRUE(messages.empty());

    // A fragment source in a published memory block, read whole by its stored size.
    const size_t size = std::strlen(PLAIN_FRAGMENT);
    MemoryBlock* block = memory_block_create(int64_t(size));
    ASSERT_NE(block, nullptr);
    std::memcpy(block->data, PLAIN_FRAGMENT, size);
    ASSERT_TRUE(memory_block_publish(block));
    char name[64];
    ASSERT_TRUE(memory_file_name_make(block, name, sizeof name));
    EXPECT_EQ(load(7, "v.glsl", name), 1);
    memory_block_release(block);

    // Reloading or deleting the current slot keeps its number current.
    engine3d_use_shader(e(), 7);
    // Saved before the reload overwrites the field, to show that a new program replaces the old
    // one.
    const uint32_t old_program = e()->shader_slots[7].program;
    EXPECT_EQ(load(7, "", "plain.glsl"), 1);
    EXPECT_NE(e()->shader_slots[7].program, old_program);
    engine3d_delete_shader(e(), 7);
    EXPECT_EQ(e()->shader_slots[7].program, 0u);
    EXPECT_EQ(e()->shader_slots[7].vertex_shader, 0u);
    EXPECT_EQ(e()->shader_slots[7].fragment_shader, 0u);
    EXPECT_EQ(e()->current_shader, 7);
    engine3d_delete_shader(e(), 300);  // outside the table: nothing
    EXPECT_EQ(gl_error(), 0u);
}

TEST_F(ShaderTest, DriverWithoutShaderObjectsSaysSoOnce) {
    platform_gl_set_extension_override("GL_ARB_multitexture GL_ARB_vertex_buffer_object");
    // The entry points have to be loaded again for the override to take effect; the multitexture
    // one stays available because its extension is listed.
    gl3d_load_entry_points();
    ASSERT_EQ(gl_entry.glCreateShaderObjectARB, nullptr);
    ASSERT_NE(gl_entry.glActiveTextureARB, nullptr);
    // Arms the one-time notice, which an earlier load may have used up; the first load below
    // reports it and the second stays silent.
    shader_support_message_pending = 1;
    EXPECT_EQ(load(0, "v.glsl", "f.glsl"), 0);
    EXPECT_EQ(load(0, "v.glsl", "f.glsl"), 0);
    EXPECT_EQ(messages, std::vector<std::string>{"No OpenGL 2.0 Shader Support"});
    engine3d_use_shader(e(), 0);
    EXPECT_EQ(e()->current_shader, -1);
    engine3d_set_uniform_float(e(), "level", 1.0f, record);
    EXPECT_EQ(messages.size(), 1u);
    // Drawing falls back to the fixed-function pipeline and still works.
    make_square(0, 0, 0, -5, 1, 0x0000FF);
    engine3d_draw_object(e(), 0, 0, 0, 0, 0);
    EXPECT_EQ(at(SCREEN_CENTRE_X, SCREEN_CENTRE_Y), 0x0000FFu);
    // The override and the entry points are shared by the whole process, so both are restored for
    // the tests that follow, the override first.
    platform_gl_set_extension_override(nullptr);
    gl3d_load_entry_points();
}

}  // namespace
