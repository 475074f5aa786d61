// A renderer on a real window and GL context installed as the engine's renderer, with an input
// object for typed characters, for commands that run whole frames. The frame clock is the
// test's: each frame's limiter reading calls on_frame (frames counted from 1) and asks the
// window to report; the report reaches the window procedure in the next frame end before its
// buffer swap, so `frames` holds what each frame drew in each probe rectangle.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frame/frame_loop.h"
#include "globals/engine_globals.h"
#include "gfx2d/gfx2d.h"
#include "input_audio/input_audio.h"
#include "platform/gl_context.h"
#include "platform/process.h"
#include "platform/window.h"
#include "runtime/runtime_error.h"
#include "tests/support/display.h"
#include "tests/support/environment.h"
#include "tests/support/gl_window_fixture.h"
#include "tests/support/scratch_folder.h"

namespace frame_draw {

// What one frame drew in the probe rectangle.
struct FrameProbe {
    int lit = 0;                 // pixels brighter than a third of full white in any channel
    uint8_t centre[4] = {0, 0, 0, 0};  // RGBA of the rectangle's centre pixel
};

struct ProbeRect {
    int x = 0, y = 0, w = 1, h = 1;  // drawing coordinates, y from the top
};

inline std::vector<std::vector<FrameProbe>> frames;  // per frame, one per probe rectangle
inline std::vector<ProbeRect> probes;
inline int frame_count = 0;
inline std::function<void(int)> on_frame;
inline OpenGLVeviveve* spy_renderer = nullptr;

inline FrameProbe probe_rect(const OpenGLVeviveve* r, const ProbeRect& probe) {
    std::vector<uint8_t> pixels(size_t(probe.w) * probe.h * 4);
    gl_read_pixels_rgba(probe.x, r->height - probe.y - probe.h, probe.w, probe.h, pixels.data());
    FrameProbe p;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        if (pixels[i] > 85 || pixels[i + 1] > 85 || pixels[i + 2] > 85) ++p.lit;
    }
    // Rows come bottom first.
    const size_t centre = (size_t(probe.h - 1 - probe.h / 2) * probe.w + probe.w / 2) * 4;
    for (int i = 0; i < 4; ++i) p.centre[i] = pixels[centre + i];
    return p;
}

inline void probe_back_buffer() {
    std::vector<FrameProbe> found;
    for (const ProbeRect& probe : probes) found.push_back(probe_rect(spy_renderer, probe));
    frames.push_back(found);
}

inline intptr_t spy_window_proc(WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == WM_USER && spy_renderer) {
        probe_back_buffer();
        return 0;
    }
    return platform_window_default_proc(w, m, wp, lp);
}

inline double frame_now() {
    ++frame_count;
    if (on_frame) on_frame(frame_count);
    if (spy_renderer) platform_window_post_message(spy_renderer->window, WM_USER, 0, 0);
    // Far apart, so that the limiter never waits.
    return 1000.0 * frame_count;
}

inline void frame_sleep(double) {}

}  // namespace frame_draw

class FrameDrawTest : public GlWindowTest {
protected:
    FrameDrawTest() {
        window_class_ = "QxFrameSpy";
        window_proc_ = frame_draw::spy_window_proc;
    }
    void SetUp() override {
        scratch_ = std::make_unique<ScratchFolder>();
        tmpdir_ = std::make_unique<qx_test::TmpdirAt>(scratch_->path().string());
        GlWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ready_2d();
        font_install_builtin(renderer_, 0);
        current_font = 0;
        engine_renderer = renderer_;
        main_window = renderer_->window;

        input_construct(&input_);
        // A keyboard device whose state nobody fills: no key is ever down.
        input_.keyboard = 1;
        input_instance = &input_;

        frame_draw::frames.clear();
        frame_draw::frame_count = 0;
        frame_draw::on_frame = nullptr;
        frame_draw::probes.clear();
        frame_draw::spy_renderer = renderer_;
        frame_clock = FrameClock{frame_draw::frame_now, frame_draw::frame_sleep};
        runtime_clear_error();
    }
    void TearDown() override {
        frame_clock = frame_clock_default();
        frame_draw::spy_renderer = nullptr;
        frame_draw::on_frame = nullptr;
        input_instance = nullptr;
        input_shutdown(&input_);
        engine_renderer = nullptr;
        main_window = 0;
        GlWindowTest::TearDown();
        platform_window_flush_messages();
        runtime_clear_error();
        tmpdir_.reset();
        scratch_.reset();
    }

    // Makes the next frame end report too (reports start with the frame after the first).
    void probe_first_frame() {
        platform_window_post_message(renderer_->window, WM_USER, 0, 0);
    }

    // Back-buffer pixel (x, y) of the drawing, y from the top, as R, G, B, A bytes.
    std::vector<uint8_t> back_pixel(int x, int y) {
        std::vector<uint8_t> p(4);
        gl_read_pixels_rgba(x, renderer_->height - 1 - y, 1, 1, p.data());
        return p;
    }

    InputSystem input_;
    std::unique_ptr<ScratchFolder> scratch_;
    std::unique_ptr<qx_test::TmpdirAt> tmpdir_;
};
