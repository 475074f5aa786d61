// A real window with a current GL context for the renderer's GL tests (run under Xvfb), with
// the 2D set-up the drawing suites share, window pixels read back and sprites made from colours.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "gfx2d/gfx2d.h"
#include "gfx2d/gfx2d_images.h"
#include "platform/gl_context.h"
#include "platform/window.h"
#include "tests/support/display.h"

inline intptr_t gl_test_window_proc(WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
    return platform_window_default_proc(w, m, wp, lp);
}

class GlWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        QX_NEED_DISPLAY();
        if (!platform_window_class_registered(window_class_)) {
            ASSERT_TRUE(platform_window_register_class(window_class_, window_proc_));
        }
        platform_gl_set_extension_override(nullptr);
        renderer_ = new OpenGLVeviveve();
        renderer_->window = platform_window_create(window_class_, "gl", WS_CAPTION, 0, 0,
                                                   window_width_, window_height_, 0);
        ASSERT_NE(renderer_->window, 0u);
        renderer_->pixel_format = platform_window_pixel_format(renderer_->window);
        renderer_->width = window_width_;
        renderer_->height = window_height_;
        renderer_->gl_context = platform_gl_create_context(renderer_->window);
        ASSERT_NE(renderer_->gl_context, nullptr);
        ASSERT_TRUE(platform_gl_make_current(renderer_->window, renderer_->gl_context));
    }
    void TearDown() override {
        platform_gl_set_extension_override(nullptr);
        delete renderer_;  // frees the sprites' textures, the window and the context
        renderer_ = nullptr;
    }

    // The multitexture entry points and the framebuffer functions loaded as window creation
    // loads them, then the 2D state reset with a black clear colour.
    void ready_2d() {
        for (const char* name :
             {"glActiveTextureARB", "glClientActiveTextureARB", "glMultiTexCoord2fARB"}) {
            platform_gl_load_entry_point(name);
        }
        screen_target_load_fbo_functions();
        renderer_reset_2d_state(renderer_);
        renderer_set_clear_colour(renderer_, 0);
    }

    // Window pixel (x, y), y from the top, as 0xAABBGGRR (red in the low byte).
    uint32_t window_rgba(int x, int y) {
        uint8_t p[4] = {0, 0, 0, 0};
        gl_read_pixels_rgba(x, renderer_->height - 1 - y, 1, 1, p);
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    // Window pixel (x, y) as 0xBBGGRR.
    uint32_t at(int x, int y) { return window_rgba(x, y) & 0xFFFFFF; }

    // Makes sprite n from f(x, y), 0xAABBGGRR per pixel.
    template <typename F>
    void make_sprite(int32_t n, int w, int h, F f) {
        RgbaImage image;
        ASSERT_TRUE(image_resize(&image, w, h));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const uint32_t c = f(x, y);
                uint8_t* p = image.pixels + (int64_t(y) * w + x) * 4;
                for (int i = 0; i < 4; ++i) p[i] = uint8_t(c >> (8 * i));
            }
        }
        ASSERT_EQ(sprite_set_image(renderer_, n, &image, 0), 1);
    }
    void make_solid(int32_t n, int w, int h, uint32_t rgba) {
        make_sprite(n, w, h, [rgba](int, int) { return rgba; });
    }

    OpenGLVeviveve* renderer_ = nullptr;
    // A fixture may set others before SetUp.
    int window_width_ = 640, window_height_ = 480;
    const char* window_class_ = "QxGlTest";
    WindowProc window_proc_ = gl_test_window_proc;
};
