// A real window and context with the extension entry points loaded and the 2D state reset, in a
// private temporary folder (error log and swap file are the test's own); pixels are read back
// from the back buffer in drawing coordinates.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "gfx2d/gl_calls.h"
#include "gfx2d/image_buffer.h"
#include "gfx2d/primitives.h"
#include "gfx2d/render_state.h"
#include "gfx2d/screen_target.h"
#include "gfx2d/sprite_load.h"
#include "platform/gl_context.h"
#include "platform/process.h"
#include "runtime/runtime_error.h"
#include "tests/support/gl_window_fixture.h"
#include "tests/gfx2d/image_test_support.h"
#include "tests/support/environment.h"
#include "tests/support/pixel_table.h"
#include "tests/support/scratch_folder.h"

class GlDrawTest : public GlWindowTest {
protected:
    void SetUp() override {
        scratch_ = std::make_unique<ScratchFolder>();
        tmpdir_ = std::make_unique<qx_test::TmpdirAt>(scratch_->path().string());
        GlWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* name :
             {"glActiveTextureARB", "glClientActiveTextureARB", "glMultiTexCoord2fARB"}) {
            platform_gl_load_entry_point(name);
        }
        screen_target_load_fbo_functions();
        renderer_reset_2d_state(renderer_);
        renderer_set_clear_colour(renderer_, 0);
        runtime_clear_error();
    }
    void TearDown() override {
        GlWindowTest::TearDown();
        runtime_clear_error();
        tmpdir_.reset();
        scratch_.reset();
    }

    // Window pixel (x, y), y from the top, as 0xAABBGGRR.
    uint32_t window_rgba(int x, int y) {
        uint8_t p[4] = {0, 0, 0, 0};
        gl_read_pixels_rgba(x, renderer_->height - 1 - y, 1, 1, p);
        return image_test::rgba(p[0], p[1], p[2], p[3]);
    }
    // Window pixel (x, y) as 0xBBGGRR.
    uint32_t at(int x, int y) { return window_rgba(x, y) & 0xFFFFFF; }
    // The two as readers for a table of points (tests/support/pixel_table.h).
    auto window_reader() {
        return [this](int x, int y) { return window_rgba(x, y); };
    }
    auto colour_reader() {
        return [this](int x, int y) { return at(x, y); };
    }

    // Makes sprite n from f(x, y) (0xAABBGGRR per pixel).
    template <typename F>
    void make_sprite(int32_t n, int w, int h, F f) {
        RgbaImage image = image_test::make_image(w, h, f);
        ASSERT_EQ(sprite_set_image(renderer_, n, &image, 0), 1);
    }
    void make_solid(int32_t n, int w, int h, uint32_t rgba) {
        make_sprite(n, w, h, [rgba](int, int) { return rgba; });
    }

    std::unique_ptr<ScratchFolder> scratch_;
    std::unique_ptr<qx_test::TmpdirAt> tmpdir_;
};

constexpr uint32_t OPAQUE_RED = 0xFF0000FFu;
constexpr uint32_t OPAQUE_GREEN = 0xFF00FF00u;
constexpr uint32_t OPAQUE_BLUE = 0xFFFF0000u;
