// Showing frames by the driver's buffer swap against the full-window copy that stands in for it
// on the software rasteriser: the screen, as another client of the X server reads it, and the
// back buffer hold the same pixels either way, frame after frame and across a resize of the
// window in the middle of a frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gfx2d/gl_calls.h"
#include "gfx2d/primitives.h"
#include "gfx2d/render_state.h"
#include "gfx2d/sprite_batch.h"
#include "platform/gl_present.h"
#include "tests/support/gl_window_fixture.h"
#include "tests/support/screen_pixels.h"

namespace {

constexpr int kSmallW = 320, kSmallH = 240;
constexpr int kLargeW = 400, kLargeH = 300;

// What one frame left: the screen over the larger window's area, the back buffer over the
// smaller one, and whether the frame went out as the copy.
struct Shown {
    std::vector<uint32_t> screen;
    std::vector<uint8_t> back;
    bool copied;
};

class GlPresentTest : public GlWindowTest {
protected:
    void SetUp() override {
        window_width_ = kSmallW;
        window_height_ = kSmallH;
        GlWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Drawn over the larger size throughout: what falls outside the drawable is clipped.
        renderer_->width = kLargeW;
        renderer_->height = kLargeH;
        ready_2d();
        platform_window_show(renderer_->window, SW_SHOW);
        ASSERT_TRUE(platform_window_is_visible(renderer_->window));
    }

    void resize(int w, int h) {
        ASSERT_TRUE(platform_window_set_pos(renderer_->window, 0, 0, 0, w, h, SWP_NOMOVE));
    }

    // Frames as the frame loop makes them: the frame-start clear, the program's drawing (with
    // the window resized in the middle of frame resize_at), the message pump, the present.
    // Every present is the driver's swap when swaps_only.
    std::vector<Shown> run(bool swaps_only, int resize_at) {
        // Both runs start alike: a swap at the smaller size, whose next clear learns that size.
        resize(kSmallW, kSmallH);
        platform_window_flush_messages();
        platform_gl_present_forget();
        EXPECT_TRUE(platform_gl_swap_buffers(renderer_->window));
        renderer_clear_frame(renderer_);
        std::vector<Shown> shown;
        for (int k = 0; k < 6; ++k) {
            renderer_clear_frame(renderer_);
            renderer_fill_rect(renderer_, 0, 0, kLargeW, kLargeH, 0x102030 * (k + 1));
            for (int i = 0; i < 12; ++i) {
                renderer_fill_rect(renderer_, (i * 37 + k * 11) % kLargeW,
                                   (i * 23 + k * 7) % kLargeH, 40 + i, 30 + k,
                                   0x00FF00 ^ (i * 0x0A0B0C + k * 0x405060));
            }
            if (k == resize_at) resize(kLargeW, kLargeH);
            sprite_batch_flush();
            platform_window_flush_messages();
            if (swaps_only) platform_gl_present_forget();
            EXPECT_TRUE(platform_gl_swap_buffers(renderer_->window));
            Shown s;
            s.copied = platform_gl_present_copied();
            PlatformRect rect{};
            EXPECT_TRUE(platform_window_get_rect(renderer_->window, &rect));
            s.screen = screen_pixels_read(rect.left, rect.top, kLargeW, kLargeH);
            s.back.resize(size_t(kSmallW) * kSmallH * 4);
            gl_read_pixels_rgba(0, 0, kSmallW, kSmallH, s.back.data());
            shown.push_back(std::move(s));
        }
        return shown;
    }

    // The copy and the swap show every frame alike; the copy served every frame but the one
    // whose pump saw the window change.
    void expect_alike(int resize_at) {
        const std::vector<Shown> swapped = run(true, resize_at);
        const std::vector<Shown> copied = run(false, resize_at);
        ASSERT_EQ(swapped.size(), copied.size());
        for (size_t k = 0; k < copied.size(); ++k) {
            SCOPED_TRACE(k);
            ASSERT_FALSE(swapped[k].screen.empty());
            EXPECT_TRUE(swapped[k].screen == copied[k].screen);
            EXPECT_TRUE(swapped[k].back == copied[k].back);
            EXPECT_FALSE(swapped[k].copied);
            EXPECT_EQ(copied[k].copied, int(k) != resize_at)
                << platform_gl_renderer_string();
        }
    }
};

}  // namespace

TEST_F(GlPresentTest, CopiesShowWhatSwapsShow) {
    expect_alike(-1);
}

TEST_F(GlPresentTest, AWindowResizedMidFrameIsSwappedAndThenShownWhole) {
    expect_alike(2);
    // The frame after the resize filled the larger window: its far corner is the program's.
    const std::vector<Shown> copied = run(false, 2);
    const uint32_t far_corner = copied[3].screen[size_t(kLargeH - 1) * kLargeW + kLargeW - 1];
    const uint32_t near_corner = copied[3].screen[0];
    EXPECT_EQ(far_corner, near_corner);
}
