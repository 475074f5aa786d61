// Frames shown by the buffer swap: the screen, as another client of the X server reads it, holds
// each frame's back buffer as it was drawn, frame after frame and across a resize of the window in
// the middle of a frame, after which the frames fill the larger window.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gfx2d/gl_calls.h"
#include "gfx2d/primitives.h"
#include "gfx2d/render_state.h"
#include "gfx2d/sprite_batch.h"
#include "tests/support/gl_window_fixture.h"
#include "tests/support/screen_pixels.h"

namespace {

constexpr int kSmallW = 320, kSmallH = 240;
constexpr int kLargeW = 400, kLargeH = 300;

// One frame: its size when it began, its back buffer as drawn and the screen over the window
// after the swap, both as 0xRRGGBB rows from the top.
struct Shown {
    int width, height;
    std::vector<uint32_t> drawn;
    std::vector<uint32_t> screen;
};

class BufferSwapTest : public GlWindowTest {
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

    // The back buffer over w x h from the top left, as the screen holds it.
    std::vector<uint32_t> drawn(int w, int h) {
        std::vector<uint8_t> rgba(size_t(w) * h * 4);
        gl_read_pixels_rgba(0, 0, w, h, rgba.data());
        std::vector<uint32_t> rows;
        for (int y = h - 1; y >= 0; --y) {
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
                rows.push_back(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
            }
        }
        return rows;
    }

    // Frames as the frame loop makes them: the frame-start clear, the program's drawing (with the
    // window resized in the middle of frame resize_at), the message pump, the swap.
    std::vector<Shown> run(int resize_at) {
        resize(kSmallW, kSmallH);
        platform_window_flush_messages();
        EXPECT_TRUE(platform_gl_swap_buffers(renderer_->window));
        std::vector<Shown> shown;
        for (int k = 0; k < 6; ++k) {
            renderer_clear_frame(renderer_);
            Shown s{};
            EXPECT_TRUE(platform_window_get_client_size(renderer_->window, &s.width, &s.height));
            renderer_fill_rect(renderer_, 0, 0, kLargeW, kLargeH, 0x102030 * (k + 1));
            for (int i = 0; i < 12; ++i) {
                renderer_fill_rect(renderer_, (i * 37 + k * 11) % kLargeW,
                                   (i * 23 + k * 7) % kLargeH, 40 + i, 30 + k,
                                   0x00FF00 ^ (i * 0x0A0B0C + k * 0x405060));
            }
            if (k == resize_at) resize(kLargeW, kLargeH);
            sprite_batch_flush();
            s.drawn = drawn(s.width, s.height);
            platform_window_flush_messages();
            EXPECT_TRUE(platform_gl_swap_buffers(renderer_->window));
            PlatformRect rect{};
            EXPECT_TRUE(platform_window_get_rect(renderer_->window, &rect));
            s.screen = screen_pixels_read(rect.left, rect.top, s.width, s.height);
            shown.push_back(std::move(s));
        }
        return shown;
    }
};

}  // namespace

TEST_F(BufferSwapTest, TheScreenShowsEveryFrameAsDrawn) {
    for (int resize_at : {-1, 2}) {
        const std::vector<Shown> shown = run(resize_at);
        for (size_t k = 0; k < shown.size(); ++k) {
            SCOPED_TRACE(std::to_string(resize_at) + " frame " + std::to_string(k));
            const bool larger = resize_at >= 0 && int(k) > resize_at;
            EXPECT_EQ(shown[k].width, larger ? kLargeW : kSmallW);
            EXPECT_EQ(shown[k].height, larger ? kLargeH : kSmallH);
            ASSERT_FALSE(shown[k].screen.empty());
            EXPECT_TRUE(shown[k].screen == shown[k].drawn);
        }
    }
}

// After a resize in the middle of a frame the next frame fills the larger window: its far corner
// is the program's background, as its near corner is.
TEST_F(BufferSwapTest, TheFrameAfterAResizeFillsTheLargerWindow) {
    const std::vector<Shown> shown = run(2);
    ASSERT_EQ(shown[3].screen.size(), size_t(kLargeW) * kLargeH);
    EXPECT_EQ(shown[3].screen.back(), shown[3].screen.front());
    EXPECT_EQ(shown[3].screen.front(), shown[3].drawn.front());
}
