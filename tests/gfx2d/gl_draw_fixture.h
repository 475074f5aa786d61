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
        ready_2d();
        runtime_clear_error();
    }
    void TearDown() override {
        GlWindowTest::TearDown();
        runtime_clear_error();
        tmpdir_.reset();
        scratch_.reset();
    }

    // window_rgba and at as readers for a table of points (tests/support/pixel_table.h).
    auto window_reader() {
        return [this](int x, int y) { return window_rgba(x, y); };
    }
    auto colour_reader() {
        return [this](int x, int y) { return at(x, y); };
    }

    std::unique_ptr<ScratchFolder> scratch_;
    std::unique_ptr<qx_test::TmpdirAt> tmpdir_;
};

constexpr uint32_t OPAQUE_RED = 0xFF0000FFu;
constexpr uint32_t OPAQUE_GREEN = 0xFF00FF00u;
constexpr uint32_t OPAQUE_BLUE = 0xFFFF0000u;
