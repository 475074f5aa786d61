// The mouse: device movement, wheel and buttons from synthetic mouse events, the bare pointer
// without the device, the pointer modes, and positions turned by each screen orientation and
// kept inside the screen.
#include <gtest/gtest.h>

#include "input_audio/input_mouse.h"
#include "platform/mouse.h"
#include "tests/input_audio/input_test_support.h"

namespace {

// Drives the mouse with synthetic motion, wheel and button events or by warping the pointer, then
// compares the returned state with the single mouse record. The record keeps a current and a
// previous point: movement is the difference between them, and a read with commit makes the
// current point the new previous one. Tests therefore commit between steps they want to measure
// separately. Points are kept in window coordinates and turned by the renderer's orientation only
// when a command sets or reports them.
class InputMouseTest : public InputWindowTest {
protected:
    MouseState read(uint8_t commit) {
        // Pushed events have to be delivered before the read, or it would miss them.
        settle();
        MouseState s{};
        input_read_mouse(&input_, &s, commit);
        return s;
    }
    // A reference into the live array, so checks see what the latest read or command left there.
    MouseRecord& record() { return input_.mice.data[0]; }
    // The devices opened with the pointer hidden: movement is the device's, relative.
    void open_hidden() {
        // A failed ASSERT returns only from this helper, not from the test that called it.
        ASSERT_EQ(open(1), 1);
        ASSERT_EQ(input_.mouse, 1);
        ASSERT_EQ(input_.pointer_visible, 0);
        ASSERT_EQ(input_.mouse_level, MOUSE_LEVEL_EXCLUSIVE);
        read(1);  // whatever moved before
    }
};

}  // namespace

TEST_F(InputMouseTest, HiddenPointerMovesByTheDeviceStepsUntilTheCommit) {
    open_hidden();
    cmd_mouse_position_set(100, 100);
    platform_mouse_push_motion(window_, 15, -5);
    MouseState s = read(0);
    EXPECT_EQ(s.dx, 15);
    EXPECT_EQ(s.dy, -5);
    platform_mouse_push_motion(window_, 5, 0);
    s = read(0);  // reads without commit report the growing movement
    EXPECT_EQ(s.dx, 20);
    // 100 + 15 + 5 = 120, while the previous point stays at 100 until a read commits.
    EXPECT_EQ(record().x, 120);
    EXPECT_EQ(record().prev_x, 100);
    s = read(1);
    EXPECT_EQ(s.dx, 20);
    EXPECT_EQ(record().prev_x, 120);
    EXPECT_EQ(record().prev_y, 95);
    EXPECT_EQ(read(1).dx, 0);
}

TEST_F(InputMouseTest, PositionsBeyondTheWindowAreClampedToItsSize) {
    open_hidden();
    platform_mouse_push_motion(window_, 5000, 5000);
    read(1);
    EXPECT_EQ(record().x, 640);  // the width itself, not width - 1
    EXPECT_EQ(record().y, 480);
    // The step back is larger than the step out, so the point passes the zero edge wherever the
    // first clamp left it.
    platform_mouse_push_motion(window_, -9000, -9000);
    read(1);
    EXPECT_EQ(record().x, 0);
    EXPECT_EQ(record().y, 0);
}

TEST_F(InputMouseTest, WheelStepsAddUpUntilTheCommitReportsAndClearsThem) {
    open_hidden();
    platform_mouse_push_wheel(window_, 1);
    EXPECT_EQ(read(0).wheel, 1);
    platform_mouse_push_wheel(window_, 3);  // one read counts one step whatever the distance
    EXPECT_EQ(read(0).wheel, 2);
    platform_mouse_push_wheel(window_, -1);
    // The sum is 1 + 1 - 1 = 1. The committing read returns it first and clears the record
    // afterwards.
    EXPECT_EQ(read(1).wheel, 1);
    EXPECT_EQ(record().wheel, 0);
    EXPECT_EQ(read(0).wheel, 0);
}

TEST_F(InputMouseTest, ButtonsFollowTheirEvents) {
    open_hidden();
    const struct {
        uint32_t button;
        int value;
    } buttons[] = {{PLATFORM_MOUSE_LEFT, 3}, {PLATFORM_MOUSE_RIGHT, 4}, {PLATFORM_MOUSE_MIDDLE, 5}};
    for (const auto& b : buttons) {
        platform_mouse_push_button(window_, b.button, true);
        settle();
        // All three button values are checked for each press, so a button reported under a
        // neighbour's number fails as well.
        for (int which = 3; which <= 5; ++which) {
            EXPECT_EQ(cmd_mouse_value(which), which == b.value ? 1 : 0) << b.button;
        }
        EXPECT_EQ(input_any_mouse_button(&input_), 1);
        platform_mouse_push_button(window_, b.button, false);
        settle();
        EXPECT_EQ(cmd_mouse_value(b.value), 0);
        EXPECT_EQ(input_any_mouse_button(&input_), 0);
    }
    platform_mouse_push_button(window_, PLATFORM_MOUSE_LEFT, true);
    settle();
    int32_t x, y, left, right;
    cmd_mouse_state(&x, &y, &left, &right);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(right, 0);
    // Released again so that the test does not end with a button held down.
    platform_mouse_push_button(window_, PLATFORM_MOUSE_LEFT, false);
}

TEST_F(InputMouseTest, OneMouseWhateverNumberIsSelected) {
    EXPECT_EQ(cmd_mouse_count(), 1);
    for (int32_t n : {5, 1, -3, 0}) {
        // The 7 is a marker: finding 0 afterwards proves that the selection wrote the field, even
        // when 0 itself was asked for. No devices are opened here, so the one mouse record exists
        // from construction on.
        input_.current_mouse = 7;
        cmd_mouse_select(n);
        EXPECT_EQ(input_.current_mouse, 0) << n;
    }
    EXPECT_EQ(input_.mice.count, 1);
    EXPECT_EQ(cmd_mouse_value(9), 0);
    EXPECT_EQ(cmd_mouse_value(-1), 0);
}

TEST_F(InputMouseTest, ScreenPointsTurnWithTheOrientationAndStayOnTheScreen) {
    open_hidden();
    // Drawing point given, drawing point read back, window point kept in the record. The read
    // keeps the point inside the window first, then the turned point is kept inside the screen
    // (its width and height exchanged for a quarter turn, bounds included).
    const struct {
        // With orientation 1 on 640 x 480, (10, 20) is stored as (639 - 20, 10) = (619, 10) and
        // turned back on reading. For (700, 900) the stored point would be (-261, 700), which is
        // clamped to (0, 480) and reads back as (480, 639). Orientation 3 stores (y, 479 - x), and
        // orientation 2 stores (639 - x, 479 - y).
        int32_t width, height, orientation, x, y, want_x, want_y, record_x, record_y;
    } cases[] = {
        {640, 480, 0, 700, 900, 640, 480, 640, 480}, {640, 480, 0, 10, 20, 10, 20, 10, 20},
        {640, 480, 0, -5, -7, 0, 0, 0, 0},           {640, 480, 1, 10, 20, 10, 20, 619, 10},
        {640, 480, 1, 700, 900, 480, 639, 0, 480},   {640, 480, 2, 10, 20, 10, 20, 629, 459},
        {640, 480, 2, 700, 900, 639, 479, 0, 0},     {640, 480, 3, 10, 20, 10, 20, 20, 469},
        {640, 480, 3, 900, 700, 479, 640, 640, 0},   {320, 240, 1, 300, 400, 240, 319, 0, 240},
        {320, 240, 3, 300, 400, 239, 320, 320, 0},
    };
    for (const auto& c : cases) {
        // The window itself keeps its size; the limits follow the renderer's width and height, as
        // the 320 x 240 cases show.
        renderer_->width = c.width;
        renderer_->height = c.height;
        renderer_->orientation = c.orientation;
        cmd_mouse_position_set(c.x, c.y);
        // Values no case expects, so that an output left unwritten is noticed even where 0 is
        // wanted.
        int32_t x = -100, y = -100;
        // The button outputs may be null when only the position is wanted.
        cmd_mouse_state(&x, &y, nullptr, nullptr);
        EXPECT_EQ(x, c.want_x) << c.orientation << " " << c.x << "," << c.y;
        EXPECT_EQ(y, c.want_y) << c.orientation << " " << c.x << "," << c.y;
        EXPECT_EQ(record().prev_x, c.record_x) << c.orientation << " " << c.x << "," << c.y;
        EXPECT_EQ(record().prev_y, c.record_y) << c.orientation << " " << c.x << "," << c.y;
    }
    renderer_->width = 640;
    renderer_->height = 480;
    double fx, fy, fl, fr;
    renderer_->orientation = 0;
    cmd_mouse_position_set(33, 44);
    cmd_mouse_state_float(&fx, &fy, &fl, &fr);
    EXPECT_EQ(fx, 33.0);
    EXPECT_EQ(fy, 44.0);
    EXPECT_EQ(fl, 0.0);
}

TEST_F(InputMouseTest, MovementTurnsAsADifferenceOfTurnedPoints) {
    open_hidden();
    // Far enough from the edges that four steps of (10, 3), ending at (340, 212), are never
    // clamped and each difference is exact.
    cmd_mouse_position_set(300, 200);
    read(1);
    const struct {
        int32_t orientation, dx, dy;
    } cases[] = {{0, 10, 3}, {1, 3, -10}, {2, -10, -3}, {3, -3, 10}};
    for (const auto& c : cases) {
        renderer_->orientation = c.orientation;
        platform_mouse_push_motion(window_, 10, 3);
        settle();
        // Asking for one component does not commit, so the other can still be read; the read(1)
        // below then starts the next case from zero movement.
        EXPECT_EQ(cmd_mouse_value(0), c.dx) << c.orientation;
        EXPECT_EQ(cmd_mouse_value(1), c.dy) << c.orientation;
        read(1);
    }
}

TEST_F(InputMouseTest, ShownPointerGivesItsWindowPositionAndShowingPutsItBack) {
    ASSERT_EQ(open(0), 1);
    EXPECT_EQ(input_.mouse, 0);
    EXPECT_EQ(input_.pointer_visible, 1);
    EXPECT_EQ(input_.mouse_level, MOUSE_LEVEL_SHARED);
    platform_mouse_warp(window_, 30, 40);
    settle();
    int32_t x, y;
    cmd_mouse_state(&x, &y, nullptr, nullptr);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    // Hidden, the engine holds the point; shown again, the pointer goes to it.
    cmd_mouse_pointer_show(0.0);
    EXPECT_EQ(input_.pointer_visible, 0);
    cmd_mouse_position_set(123, 234);
    cmd_mouse_pointer_show(1.0);
    EXPECT_EQ(input_.pointer_visible, 1);
    int sx = 0, sy = 0;
    ASSERT_TRUE(platform_mouse_cursor_screen(&sx, &sy));
    // The cursor is reported in screen coordinates, so it is converted before being compared with
    // the window point that was set while hidden.
    platform_mouse_screen_to_client(window_, &sx, &sy);
    EXPECT_EQ(sx, 123);
    EXPECT_EQ(sy, 234);
}

TEST_F(InputMouseTest, HidingAndShowingSwitchTheDeviceBetweenExclusiveAndShared) {
    open_hidden();
    cmd_mouse_pointer_show(1.0);
    EXPECT_EQ(input_.mouse_level, MOUSE_LEVEL_SHARED);
    cmd_mouse_pointer_show(0.0);
    EXPECT_EQ(input_.mouse_level, MOUSE_LEVEL_EXCLUSIVE);
    // Movement after the round trip shows that the device delivers again once it is back in
    // exclusive mode.
    platform_mouse_push_motion(window_, 7, 8);
    MouseState s = read(1);
    EXPECT_EQ(s.dx, 7);
    EXPECT_EQ(s.dy, 8);
    input_shutdown(&input_);
    // The test has shut the object down itself to look at the result, so TearDown must not do it
    // again.
    opened_ = false;
    EXPECT_EQ(input_.pointer_visible, 1);
    EXPECT_EQ(input_.mouse, 0);
}

TEST_F(InputMouseTest, WithoutTheDeviceAHiddenPointerIsParkedAtTwoHundredAfterEachRead) {
    platform_input_devices_force_absent(true);
    open(1);
    ASSERT_EQ(input_.mouse, 0);
    ASSERT_EQ(input_.pointer_visible, 0);
    cmd_mouse_position_set(100, 100);
    // Starting the pointer on the parking point makes the first read add nothing to (100, 100).
    platform_mouse_warp_screen(200, 200);
    read(1);
    platform_mouse_warp_screen(250, 170);
    MouseState s = read(1);
    // Movement is measured from the parking point: 250 - 200 = 50 and 170 - 200 = -30, which takes
    // the record to (150, 70). The pointer then goes back to (200, 200), so the next read has the
    // same origin.
    EXPECT_EQ(s.dx, 50);
    EXPECT_EQ(s.dy, -30);
    int sx = 0, sy = 0;
    platform_mouse_cursor_screen(&sx, &sy);
    EXPECT_EQ(sx, 200);
    EXPECT_EQ(sy, 200);
    EXPECT_EQ(record().prev_x, 150);
    EXPECT_EQ(record().prev_y, 70);
}

TEST_F(InputMouseTest, ALostWindowFailsTheDeviceAndIsLogged) {
    WindowHandle gone = input_test_window(0, 0, 50, 50);
    ASSERT_NE(gone, 0u);
    // The handle stays non-zero but its window no longer exists, which makes taking the devices
    // fail.
    platform_window_destroy(gone);
    LogCapture log;
    // Set by hand because input_init is called directly with the dead window instead of through
    // open(); TearDown shuts the object down only if this is set.
    opened_ = true;
    EXPECT_EQ(input_init(&input_, gone, nullptr, 1), INPUT_MOUSE_NOT_ACQUIRED);
    EXPECT_EQ(log.text(),
              "can't aquire keyboard - first try\ncan't aquire mouse - first try\nNo DX_Mouse\n");
    EXPECT_EQ(input_.mouse, 1);  // the device stays; reads try to take it again
    cmd_mouse_position_set(10, 10);
    // A device that cannot be taken yields no movement and no buttons, and the point set before is
    // kept.
    MouseState s = read(1);
    EXPECT_EQ(s.dx, 0);
    EXPECT_EQ(s.left, 0);
    EXPECT_EQ(record().x, 10);
}
