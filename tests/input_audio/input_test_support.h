// A shown, focused window with the input object opened on it and a 640 x 480 renderer for the
// screen orientation, for the input tests that read real devices under Xvfb.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "globals/engine_globals.h"
#include "gfx2d/gfx2d.h"
#include "input_audio/input_system.h"
#include "platform/input_devices.h"
#include "platform/process.h"
#include "platform/threads.h"
#include "platform/window.h"
#include "system/error_log.h"
#include "tests/support/environment.h"
#include "tests/support/display.h"
#include "tests/support/event_wait.h"

inline intptr_t input_test_proc(WindowHandle window, uint32_t message, uintptr_t wparam,
                                intptr_t lparam) {
    return platform_window_default_proc(window, message, wparam, lparam);
}

// Waits (up to the event limit) for the window system to hand the window the keyboard focus.
inline bool input_test_focus(WindowHandle window) {
    platform_window_raise(window);
    return qx_test::wait_for(
        [&] {
            platform_window_flush_messages();
            PlatformMessage m;
            platform_window_peek_message(&m, 0, false);
            return platform_window_focused() == window;
        },
        qx_test::kEventLimitMs, 10);
}

inline WindowHandle input_test_window(int x, int y, int w, int h) {
    if (!platform_window_class_registered("QxInputTest")) {
        platform_window_register_class("QxInputTest", input_test_proc);
    }
    WindowHandle window = platform_window_create("QxInputTest", "input", WS_CAPTION, x, y, w, h, 0);
    if (window) platform_window_show(window, SW_SHOW);
    return window;
}

// The error log moved into a folder of the test's own for as long as the object lives.
class LogCapture {
public:
    LogCapture() {
        folder_ = std::filesystem::temp_directory_path() /
                  ("qx_input_log_" + std::to_string(std::random_device()()));
        std::filesystem::create_directories(folder_);
        tmpdir_ = std::make_unique<qx_test::TmpdirAt>(folder_.string());
        error_log_delete();
    }
    ~LogCapture() {
        tmpdir_.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    std::string text() const {
        std::ifstream in(folder_ / "ErrorLog.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::filesystem::path folder_;
    std::unique_ptr<qx_test::TmpdirAt> tmpdir_;
};

class InputWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        QX_NEED_DISPLAY();
        window_ = input_test_window(40, 60, 640, 480);
        ASSERT_NE(window_, 0u);
        renderer_ = new OpenGLVeviveve();
        renderer_->width = 640;
        renderer_->height = 480;
        engine_renderer = renderer_;
        input_construct(&input_);
        input_instance = &input_;
    }
    void TearDown() override {
        input_instance = nullptr;
        if (opened_) input_shutdown(&input_);
        engine_renderer = nullptr;
        delete renderer_;
        renderer_ = nullptr;
        platform_input_devices_force_absent(false);
        if (window_) platform_window_destroy(window_);
        platform_window_flush_messages();
    }
    // Opens the devices on the window; direct_mouse as engine start-up passes it.
    int32_t open(uint8_t direct_mouse) {
        opened_ = true;
        return input_init(&input_, window_, nullptr, direct_mouse);
    }
    // Lets the window system deliver what was pushed.
    void settle() {
        PlatformMessage m;
        platform_window_peek_message(&m, 0, false);
        platform_window_flush_messages();
    }

    WindowHandle window_ = 0;
    OpenGLVeviveve* renderer_ = nullptr;
    InputSystem input_;
    bool opened_ = false;
};
