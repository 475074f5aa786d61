// The pointer moved from outside the program with no button pressed, as the pointer device
// would (XTest) and by another client's warp: the shown pointer's position follows every move
// over the window, and so does the screen point.
#include <gtest/gtest.h>

#include <string>

#include "input_audio/input_mouse.h"
#include "input_audio/input_system.h"
#include "platform/event_watch.h"
#include "platform/gl_context.h"
#include "platform/mouse.h"
#include "tests/input_audio/input_test_support.h"
#include "tests/support/xtest_pointer.h"
#include "tests/support/display.h"

namespace {

constexpr int kWindowX = 40, kWindowY = 60;

class PointerMotionTest : public InputWindowTest {
protected:
    void SetUp() override {
        InputWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        QX_NEED(xtest_pointer_available(), xtest_pointer_missing());
        ASSERT_TRUE(input_test_focus(window_));
    }
    void move_to(int x, int y, bool warp = false) {
        ASSERT_TRUE(warp ? xtest_pointer_warp(x, y) : xtest_pointer_move(x, y));
    }
    // The shown pointer's position by cmd_mouse_state, read until it reaches (x, y) or the
    // event limit: the window system hands a window's move on in its own time.
    void expect_position(int x, int y) {
        int32_t mx = -1, my = -1;
        qx_test::wait_for(
            [&] {
                settle();
                cmd_mouse_state(&mx, &my, nullptr, nullptr);
                return mx == x && my == y;
            },
            qx_test::kEventLimitMs, 10);
        EXPECT_EQ(mx, x);
        EXPECT_EQ(my, y);
    }
};

}  // namespace

TEST_F(PointerMotionTest, ShownPointerFollowsMovesAndWarpsWithoutAnyButton) {
    ASSERT_EQ(open(0), 1);
    ASSERT_EQ(input_.pointer_visible, 1);
    const struct {
        int x, y;
    } points[] = {{100, 150}, {101, 150}, {300, 20}, {0, 0}, {639, 479}, {320, 240}};
    for (bool warp : {false, true}) {
        for (const auto& p : points) {
            SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y) +
                         (warp ? " warp" : " motion"));
            move_to(kWindowX + p.x, kWindowY + p.y, warp);
            expect_position(p.x, p.y);
            int sx = 0, sy = 0;
            ASSERT_TRUE(platform_mouse_cursor_screen(&sx, &sy));
            EXPECT_EQ(sx, kWindowX + p.x);
            EXPECT_EQ(sy, kWindowY + p.y);
        }
    }
}

TEST_F(PointerMotionTest, WithTheDeviceTheShownPointerFollowsMovesToo) {
    ASSERT_EQ(open(1), 1);
    cmd_mouse_pointer_show(1.0);
    ASSERT_EQ(input_.pointer_visible, 1);
    for (int x : {50, 220, 410}) {
        SCOPED_TRACE(x);
        move_to(kWindowX + x, kWindowY + 200, x == 220);
        expect_position(x, 200);
    }
}

// The window moves, the pointer stays: the shown pointer's position is the same screen point in
// the window's new client coordinates, without any motion of the pointer.
TEST_F(PointerMotionTest, AWindowMovedUnderAStillPointerGivesTheNewClientPosition) {
    ASSERT_EQ(open(0), 1);
    move_to(kWindowX + 100, kWindowY + 100);
    expect_position(100, 100);
    const struct {
        int dx, dy, x, y;
    } moves[] = {{50, 30, 50, 70}, {-20, 10, 120, 90}, {0, 0, 100, 100}};
    for (const auto& m : moves) {
        SCOPED_TRACE(std::to_string(m.dx) + "," + std::to_string(m.dy));
        ASSERT_TRUE(platform_window_set_pos(window_, HWND_TOP, kWindowX + m.dx, kWindowY + m.dy,
                                            0, 0, SWP_NOSIZE));
        expect_position(m.x, m.y);
        int sx = 0, sy = 0;
        ASSERT_TRUE(platform_mouse_cursor_screen(&sx, &sy));
        EXPECT_EQ(sx, kWindowX + 100);
        EXPECT_EQ(sy, kWindowY + 100);
    }
}

// Between hold and release the events are taken once: a move after the first reading shows only
// once the hold is released.
TEST_F(PointerMotionTest, AHeldReadingTakesTheEventsOnceUntilItsRelease) {
    ASSERT_EQ(open(0), 1);
    move_to(kWindowX + 10, kWindowY + 10);
    expect_position(10, 10);
    platform_event_watch_hold();
    int sx = 0, sy = 0;
    ASSERT_TRUE(platform_mouse_cursor_screen(&sx, &sy));
    move_to(kWindowX + 30, kWindowY + 20);  // its motion is on this side's connection
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(platform_mouse_cursor_screen(&sx, &sy));
        EXPECT_EQ(sx, kWindowX + 10);
        EXPECT_EQ(sy, kWindowY + 10);
    }
    platform_event_watch_release();
    expect_position(30, 20);
}

// Every reading takes the window system's events: a move shows at the first reading after it,
// whether its event waits on the connection or a present's reply brought it into Xlib's queue,
// after none, one or several readings in a row that found nothing new.
TEST_F(PointerMotionTest, EveryReadingSeesTheMovesBeforeIt) {
    ASSERT_EQ(open(0), 1);
    GlContextHandle context = platform_gl_create_context(window_);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(platform_gl_make_current(window_, context));
    const struct {
        int x, y;
    } points[] = {{20, 30}, {200, 100}, {401, 300}, {21, 31}, {639, 0}};
    for (bool present : {false, true}) {
        for (int readings_before : {0, 1, 8}) {
            for (const auto& p : points) {
                SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y) +
                             (present ? " present" : "") + " after " +
                             std::to_string(readings_before));
                int32_t x = -1, y = -1;
                for (int i = 0; i < readings_before; ++i) {
                    cmd_mouse_state(&x, &y, nullptr, nullptr);
                }
                move_to(kWindowX + p.x, kWindowY + p.y);  // now on this side's connection
                if (present) {
                    ASSERT_TRUE(platform_gl_swap_buffers(window_));
                }
                cmd_mouse_state(&x, &y, nullptr, nullptr);
                EXPECT_EQ(x, p.x);
                EXPECT_EQ(y, p.y);
            }
        }
    }
    platform_gl_delete_context(context);
}
