// The blend-mode command, the text-buffer draw and the frame background hook of the 2D state.
#include <gtest/gtest.h>

#include <cmath>

#include "globals/engine_globals.h"
#include "gfx2d/gl_state_cache.h"
#include "gfx2d/render_state.h"
#include "tests/gfx2d/gl_draw_fixture.h"

using RenderStateDrawTest = GlDrawTest;

TEST_F(RenderStateDrawTest, BlendCommandWorksOnTheEngineRenderer) {
    engine_renderer = nullptr;
    cmd_blend_mode_set(-0.25);  // no renderer: nothing happens
    engine_renderer = renderer_;
    cmd_blend_mode_set(-0.25);
    EXPECT_FLOAT_EQ(renderer_->global_alpha, 0.25f);
    EXPECT_EQ(gl_state_cache.colour[3], 0.25f);
    cmd_blend_mode_set(0.0);
    EXPECT_EQ(gl_state_cache.states[gl_state_cache_index(GL_CAP_BLEND)], 0);
    EXPECT_FLOAT_EQ(renderer_->global_alpha, 1.0f);
    // Not-a-number must not get into the alpha, which stays at 1.
    cmd_blend_mode_set(std::nan(""));
    EXPECT_FLOAT_EQ(renderer_->global_alpha, 1.0f);
    engine_renderer = nullptr;
}

// The draw returns 0 for an empty buffer and also after drawing, so the pixels are what prove that
// it drew.
TEST_F(RenderStateDrawTest, TextBufferDrawsInOneCall) {
    GrowArray<TextVertex>& buffer = renderer_->text_vertices;
    EXPECT_EQ(renderer_draw_text_buffer(&buffer, 0x0004 /* GL_TRIANGLES */), 0);  // empty
    // Two triangles share the diagonal from (10, 10) to (30, 30) and together fill a 20 x 20
    // square.
    const TextVertex quad[6] = {{10, 10, 0, 0, 0}, {30, 10, 0, 0, 0}, {30, 30, 0, 0, 0},
                                {10, 10, 0, 0, 0}, {30, 30, 0, 0, 0}, {10, 30, 0, 0, 0}};
    for (const TextVertex& v : quad) ASSERT_TRUE(grow_array_append(&buffer, v));
    gl_colour_set(0.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_EQ(renderer_draw_text_buffer(&buffer, 0x0004), 0);
    EXPECT_EQ(at(20, 20), 0x00FF00u);
    EXPECT_EQ(at(31, 20), 0u);
}

namespace {
int hook_calls = 0;
// Starts at -1 so that a recorded slot 0 can be told from no call.
int hook_slot = -1;
// Stands in for the background drawing: it notes the call and its slot and paints nothing, so a
// change in the window can only come from a clear.
void record_background(OpenGLVeviveve*, int32_t slot) {
    ++hook_calls;
    hook_slot = slot;
}
}  // namespace

TEST_F(RenderStateDrawTest, FrameStartDrawsTheBackgroundInsteadOfClearing) {
    FrameBackgroundDraw saved = renderer_frame_background_draw;
    renderer_frame_background_draw = record_background;
    renderer_set_clear_colour(renderer_, 0x0000FF);
    // The window is already red, and changing the GL clear colour alone does not repaint it. From
    // here a clear shows up as green.
    gl_clear_colour_set(0.0f, 1.0f, 0.0f, 1.0f);
    // One column and one row are enough for slot 0 to count as having a background.
    renderer_->backgrounds[0].columns = 1;
    renderer_->backgrounds[0].rows = 1;
    renderer_->clear_depth_once = 1;
    renderer_clear_frame(renderer_);
    EXPECT_EQ(hook_calls, 1);
    EXPECT_EQ(hook_slot, 0);
    // The one-time depth request is used up even when a background replaces the colour clear.
    EXPECT_EQ(renderer_->clear_depth_once, 0);
    EXPECT_EQ(at(5, 5), 0x0000FFu);  // the colour buffer was left alone
    // Without columns and rows the frame start goes back to clearing, and the hook is not called
    // again.
    renderer_->backgrounds[0].columns = 0;
    renderer_->backgrounds[0].rows = 0;
    renderer_clear_frame(renderer_);
    EXPECT_EQ(hook_calls, 1);
    EXPECT_EQ(at(5, 5), 0x00FF00u);
    // The hook is global, so the saved one goes back for later tests.
    renderer_frame_background_draw = saved;
}
