// The frame-start clear: the frame's 2D reset clears again only when something may have changed
// the picture since the buffer swap cleared it, and the pictures are the same byte for byte as
// with the second clear always made.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <functional>
#include <string>
#include <vector>

#include "gfx2d/background.h"
#include "gfx2d/gfx2d_images.h"
#include "runtime/routines.h"
#include "tests/frame/frame_draw_fixture.h"
#include "tests/gfx2d/image_test_support.h"

namespace {

FrameBackgroundDraw real_background = nullptr;
int background_draws = 0;

void counted_background(OpenGLVeviveve* r, int32_t slot) {
    ++background_draws;
    real_background(r, slot);
}

std::function<void()> routine_body;
void program_routine() {
    if (routine_body) routine_body();
}
void message_hook() {}

const CallByNameEntry kRoutines[] = {{program_routine, "QRX_ON_PAUSE"}, {nullptr, nullptr}};

class FrameClearTest : public FrameDrawTest {
protected:
    void SetUp() override {
        FrameDrawTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        RgbaImage picture = image_test::make_image(640, 480, [](int x, int y) {
            return image_test::rgba(uint32_t(x % 251), uint32_t(y % 241), uint32_t((x + y) % 239),
                                    255);
        });
        ASSERT_EQ(image_write_file("background.png", &picture), 1);
        routine_table_set(kRoutines);
    }
    void TearDown() override {
        if (real_background) renderer_frame_background_draw = real_background;
        real_background = nullptr;
        routine_body = nullptr;
        routine_table_set(nullptr);
        win32_msg_hook = nullptr;
        win32_msg_hook_state = -1;
        FrameDrawTest::TearDown();
    }

    // The frame starts with the picture in background slot 0 from now on, its draws counted.
    void use_background() {
        ASSERT_EQ(background_load_file(renderer_, 0, "background.png"), 1);
        real_background = renderer_frame_background_draw;
        renderer_frame_background_draw = counted_background;
    }

    // What the program draws in a frame, then the frame end; the back buffer as it stands then.
    std::vector<uint8_t> show_frame() {
        renderer_fill_rect(renderer_, 100, 100, 50, 40, 0x00FF00);
        frame_show();
        return back_buffer();
    }

    std::vector<uint8_t> back_buffer() {
        std::vector<uint8_t> pixels(size_t(renderer_->width) * renderer_->height * 4);
        gl_read_pixels_rgba(0, 0, renderer_->width, renderer_->height, pixels.data());
        return pixels;
    }

    // The second frame-start clear as the frame's 2D reset used to make it every frame.
    std::vector<uint8_t> cleared_again() {
        renderer_clear_frame(renderer_);
        return back_buffer();
    }
};

}  // namespace

TEST_F(FrameClearTest, UntouchedFrameStartIsClearedOnceWithThePixelsOfTwoClears) {
    struct Case {
        const char* what;
        bool background;
        int32_t clear_colour;
    } cases[] = {{"clear colour", false, 0x804020}, {"frame background", true, 0x0000FF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renderer_set_clear_colour(renderer_, c.clear_colour);
        if (c.background) use_background();
        for (int frame = 0; frame < 3; ++frame) {
            background_draws = 0;
            const std::vector<uint8_t> once = show_frame();
            EXPECT_EQ(background_draws, c.background ? 1 : 0);
            EXPECT_TRUE(once == cleared_again()) << "frame " << frame;
        }
    }
}

TEST_F(FrameClearTest, WhateverRunsBetweenTheSwapAndTheResetIsClearedAgain) {
    use_background();
    show_frame();
    const std::vector<uint8_t> clean = cleared_again();
    // `before` runs ahead of the frame end; `between` inside the frame limiter's wait, after the
    // swap's clear.
    struct Case {
        const char* what;
        std::function<void()> before, between;
    } cases[] = {
        {"a rectangle", [] {}, [this] { renderer_fill_rect(renderer_, 10, 10, 30, 30, 0xFF00FF); }},
        {"a program routine drawing through GL itself", [] {},
         [] {
             routine_body = [] {
                 glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
                 glClear(GL_COLOR_BUFFER_BIT);
             };
             routine_call_once(RtString("QRX_ON_PAUSE"));
         }},
        {"a message hook",
         [] {
             win32_msg_hook = message_hook;
             win32_msg_hook_state = 1;
         },
         [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        frame_draw::on_frame = [&c](int) { c.between(); };
        background_draws = 0;
        EXPECT_TRUE(show_frame() == clean);
        EXPECT_EQ(background_draws, 2);
        frame_draw::on_frame = nullptr;
        routine_body = nullptr;
        win32_msg_hook = nullptr;
        win32_msg_hook_state = 0;
    }
}
