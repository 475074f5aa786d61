// A real window with a current GL context for the renderer's GL tests (run under Xvfb).
#pragma once

#include <gtest/gtest.h>

#include "gfx2d/gfx2d.h"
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
        if (!platform_window_class_registered("QxGlTest")) {
            ASSERT_TRUE(platform_window_register_class("QxGlTest", gl_test_window_proc));
        }
        platform_gl_set_extension_override(nullptr);
        renderer_ = new OpenGLVeviveve();
        renderer_->window = platform_window_create("QxGlTest", "gl", WS_CAPTION, 0, 0,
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
    OpenGLVeviveve* renderer_ = nullptr;
    int window_width_ = 640, window_height_ = 480;  // a fixture may set others before SetUp
};
