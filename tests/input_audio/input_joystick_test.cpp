// Game controllers: neutral values without one, and SDL's virtual controllers read through the
// device path and the plain service: axes, buttons, hats, names, the ten-controller limit,
// force feedback and a controller that goes away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input_audio/input_joystick.h"
#include "platform/joystick.h"
#include "tests/input_audio/input_test_support.h"

namespace {

// Each test attaches virtual controllers first and opens the input object second. It then changes
// device values through the platform setters and checks what the cmd_joystick functions return for
// the same controller. attach() collects the ids in pads_, so that TearDown can detach whatever a
// test left behind. Most of the tests go through opened devices, while the last one forces the
// devices absent and reads through the plain service, which reports names and buttons differently.
class InputJoystickTest : public InputWindowTest {
protected:
    void SetUp() override {
        InputWindowTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be checked again here before the joystick service is started.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(platform_joystick_service_start());
    }
    void TearDown() override {
        // The base class shuts the input object down first, so the controllers are detached only
        // after it has let go of them.
        InputWindowTest::TearDown();
        for (int32_t id : pads_) platform_joystick_detach_virtual(id);
    }
    int32_t attach(const char* name, int32_t axes = 6, int32_t buttons = 12, int32_t hats = 1,
                   bool rumble = true) {
        int32_t id = platform_joystick_attach_virtual(name, axes, buttons, hats, rumble);
        // This is EXPECT rather than ASSERT because a fatal assertion cannot be used in a function
        // that returns a value.
        EXPECT_GE(id, 0) << name;
        pads_.push_back(id);
        return id;
    }
    std::vector<int32_t> pads_;
};

// Checks are non-fatal and carry the controller number, so a loop over many numbers reports each
// one that fails.
void expect_neutral(int32_t n) {
    EXPECT_EQ(cmd_joystick_button(n, 0), 0) << n;
    EXPECT_EQ(cmd_joystick_axis_x(n), 0.0) << n;
    EXPECT_EQ(cmd_joystick_axis_y(n), 0.0) << n;
    EXPECT_EQ(cmd_joystick_axis_z(n), 0.0) << n;
    EXPECT_EQ(cmd_joystick_axis_rx(n), 0.0) << n;
    EXPECT_EQ(cmd_joystick_axis_ry(n), 0.0) << n;
    EXPECT_EQ(cmd_joystick_axis_rz(n), 0.0) << n;
    EXPECT_EQ(cmd_joystick_hat_x(n), 0) << n;
    EXPECT_EQ(cmd_joystick_hat_y(n), 0) << n;
}

}  // namespace

TEST(InputJoystickNone, EveryCommandReadsNeutralWithoutAController) {
    InputSystem input;
    input_construct(&input);
    // There is no fixture here: the object is constructed but never opened on a window, and the
    // commands reach it through this pointer. It is cleared again before the shutdown below.
    input_instance = &input;
    for (int32_t n : {0, 1, 2, 9, 10, -1, 1000}) expect_neutral(n);
    JoystickState s;
    EXPECT_EQ(input_read_joystick(&input, &s, 2), 0);
    EXPECT_EQ(input_read_joystick(&input, &s, -1), 0);
    EXPECT_EQ(input_read_joystick(&input, &s, 10), 0);
    // A read that returns 0 still leaves the first hat at all bits set, not at 0.
    EXPECT_EQ(s.pov[0], 0xFFFFFFFFu);
    // Starting from 5 shows that the command writes zeros rather than leaving its outputs alone.
    int32_t x = 5, y = 5, b1 = 5, b2 = 5;
    cmd_joystick_state(&x, &y, &b1, &b2);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(b1, 0);
    EXPECT_EQ(cmd_joystick_count(), 0);
    EXPECT_TRUE(string_equals_text(cmd_joystick_name(0), ""));
    cmd_joystick_rumble(0, 100.0, 1.0, 1.0);  // nothing to rumble
    input_instance = nullptr;
    input_shutdown(&input);
}

TEST_F(InputJoystickTest, AxesButtonsAndHatsOfAController) {
    int32_t pad = attach("Test Pad");
    ASSERT_EQ(open(0), 1);
    ASSERT_EQ(cmd_joystick_count(), 1);
    EXPECT_TRUE(string_equals_text(cmd_joystick_name(0), "Test Pad, Test Pad"));
    EXPECT_TRUE(string_equals_text(cmd_joystick_name(1), ""));
    expect_neutral(0);

    // Device value, axis value, and the truncated thirty-thousandths of the state command.
    const struct {
        int32_t value;
        // The fractions are divided in single precision and then widened. A division in double
        // would differ by more than EXPECT_DOUBLE_EQ tolerates. For -32768 the plain quotient lies
        // just below -1, so the expected -1.0 also covers the lower bound.
        double axis;
        int32_t state;
    } axes[] = {{32767, 1.0, 1},     {-32768, -1.0, -1}, {0, 0.0, 0},
                {-29999, float(-29999) / 32767.0f, 0}, {-30000, float(-30000) / 32767.0f, -1},
                {16384, float(16384) / 32767.0f, 0}};
    for (const auto& a : axes) {
        // Device axes 0, 2 and 4 arrive as X, Z and RY. Axis 1 is never moved, which is why the
        // state command's y stays 0.
        platform_joystick_virtual_set_axis(pad, 0, a.value);
        platform_joystick_virtual_set_axis(pad, 2, a.value);
        platform_joystick_virtual_set_axis(pad, 4, a.value);
        EXPECT_DOUBLE_EQ(cmd_joystick_axis_x(0), a.axis) << a.value;
        EXPECT_DOUBLE_EQ(cmd_joystick_axis_z(0), a.axis) << a.value;
        EXPECT_DOUBLE_EQ(cmd_joystick_axis_ry(0), a.axis) << a.value;
        int32_t x, y, b1, b2;
        cmd_joystick_state(&x, &y, &b1, &b2);
        EXPECT_EQ(x, a.state) << a.value;
        EXPECT_EQ(y, 0);
    }
    JoystickState s;
    // The loop ended on 16384, so the stick is pushed fully over again; the float state check
    // further down relies on this too.
    platform_joystick_virtual_set_axis(pad, 0, 32767);
    ASSERT_EQ(input_read_joystick(&input_, &s, 0), 1);
    EXPECT_EQ(s.x, 32768);  // a full deflection either way has the same size

    platform_joystick_virtual_set_button(pad, 0, true);
    platform_joystick_virtual_set_button(pad, 11, true);
    EXPECT_EQ(cmd_joystick_button(0, 0), 0x80);
    EXPECT_EQ(cmd_joystick_button(0, 11), 0x80);
    EXPECT_EQ(cmd_joystick_button(0, 1), 0);
    // Numbers outside the button range, above or below, read as not pressed.
    EXPECT_EQ(cmd_joystick_button(0, 32), 0);
    EXPECT_EQ(cmd_joystick_button(0, -1), 0);
    double fx, fy, f1, f2;
    cmd_joystick_state_float(&fx, &fy, &f1, &f2);
    EXPECT_EQ(fx, 1.0);
    // The float form passes on the raw pressed value 0x80, hence 128.0 and not 1.0.
    EXPECT_EQ(f1, 128.0);
    EXPECT_EQ(f2, 0.0);

    // Hat bits (1 up, 2 right, 4 down, 8 left) and the directions they read as.
    const struct {
        int32_t bits, x, y;
    } hats[] = {{0, 0, 0},  {1, 0, -1}, {3, 1, -1}, {2, 1, 0},  {6, 1, 1},
                {4, 0, 1},  {12, -1, 1}, {8, -1, 0}, {9, -1, -1}};
    for (const auto& h : hats) {
        // Vertical directions count downwards, so up is -1. Diagonals are sums of bits: 3 is up
        // plus right and reads as (1, -1).
        platform_joystick_virtual_set_hat(pad, 0, h.bits);
        EXPECT_EQ(cmd_joystick_hat_x(0), h.x) << h.bits;
        EXPECT_EQ(cmd_joystick_hat_y(0), h.y) << h.bits;
    }
}

TEST_F(InputJoystickTest, SticksAndHatsTurnWithTheScreen) {
    int32_t pad = attach("Turned Pad");
    ASSERT_EQ(open(0), 1);
    platform_joystick_virtual_set_axis(pad, 0, 32767);  // full right
    platform_joystick_virtual_set_axis(pad, 3, 32767);
    platform_joystick_virtual_set_hat(pad, 0, 2);       // right
    const struct {
        int32_t orientation;
        double x, y;
    } cases[] = {{0, 1.0, 0.0}, {1, 0.0, 1.0}, {2, -1.0, 0.0}, {3, 0.0, -1.0}};
    for (const auto& c : cases) {
        // Only the orientation changes between cases, while the device values stay put, so the
        // turn must be applied on reading. A push to the right goes right, down, left, up as the
        // orientation runs from 0 to 3.
        renderer_->orientation = c.orientation;
        EXPECT_EQ(cmd_joystick_axis_x(0), c.x) << c.orientation;
        EXPECT_EQ(cmd_joystick_axis_y(0), c.y) << c.orientation;
        EXPECT_EQ(cmd_joystick_axis_rx(0), c.x) << c.orientation;
        EXPECT_EQ(cmd_joystick_axis_ry(0), c.y) << c.orientation;
        EXPECT_EQ(cmd_joystick_hat_x(0), int32_t(c.x)) << c.orientation;
        EXPECT_EQ(cmd_joystick_hat_y(0), int32_t(c.y)) << c.orientation;
    }
}

TEST_F(InputJoystickTest, TenControllersAtMostAndNoneWithoutSticks) {
    // The controller with a single axis is attached first on purpose: if it were counted, it would
    // take number 0 and shift every name checked below.
    attach("No Sticks", 1, 4, 0, false);
    // Eleven usable controllers are one more than the limit, so the last one must be dropped.
    for (int i = 0; i < 11; ++i) attach(("Pad " + std::to_string(i)).c_str());
    ASSERT_EQ(open(0), 1);
    EXPECT_EQ(cmd_joystick_count(), 10);
    for (int32_t n = 0; n < 10; ++n) {
        std::string want = "Pad " + std::to_string(n);
        EXPECT_TRUE(string_equals_text(cmd_joystick_name(n), (want + ", " + want).c_str())) << n;
    }
    EXPECT_TRUE(string_equals_text(cmd_joystick_name(10), ""));
}

TEST_F(InputJoystickTest, RumbleIsAConstantForceOfHalfTheSquaredLength) {
    int32_t pad = attach("Rumble Pad");
    int32_t still = attach("Still Pad", 6, 12, 1, false);
    ASSERT_EQ(open(0), 1);
    ASSERT_EQ(cmd_joystick_count(), 2);
    cmd_joystick_rumble(0, 250.0, 2.0, 0.0);  // x clamped to 1: magnitude 5000 of 10000
    // Half the squared length of (1, 0) is 0.5, and half of 65535 cut to a whole number is 32767.
    // For (-1, 1) the squared length is 2, which gives the full 65535. Without the clamp, x = 2
    // would already exceed the maximum.
    EXPECT_EQ(platform_joystick_virtual_rumble(pad), 32767);
    cmd_joystick_rumble(0, 250.0, -1.0, 1.0);
    EXPECT_EQ(platform_joystick_virtual_rumble(pad), 65535);
    cmd_joystick_rumble(1, 250.0, 1.0, 1.0);  // no force feedback: ignored
    EXPECT_EQ(platform_joystick_virtual_rumble(still), -1);
}

TEST_F(InputJoystickTest, AControllerThatGoesAwayReadsNeutral) {
    int32_t pad = attach("Leaving Pad");
    ASSERT_EQ(open(0), 1);
    platform_joystick_virtual_set_axis(pad, 0, 32767);
    platform_joystick_virtual_set_button(pad, 2, true);
    ASSERT_EQ(cmd_joystick_button(0, 2), 0x80);
    platform_joystick_detach_virtual(pad);
    // The controller is already detached, so its id is removed to keep TearDown from detaching it
    // a second time.
    pads_.clear();
    JoystickState s;
    // The read still succeeds for a number that was opened; only the values fall back to neutral.
    EXPECT_EQ(input_read_joystick(&input_, &s, 0), 1);
    expect_neutral(0);
    EXPECT_EQ(cmd_joystick_count(), 1);  // the number stays taken
}

TEST_F(InputJoystickTest, WithoutDevicesThePlainServiceReadsControllersZeroAndOne) {
    int32_t first = attach("Plain Pad");
    attach("Second Pad");
    attach("Third Pad");
    // This must come before open(), which settles how controllers are read. The base TearDown
    // switches the devices back on for later tests.
    platform_input_devices_force_absent(true);
    LogCapture log;
    EXPECT_EQ(open(0), INPUT_NO_DEVICES);
    ASSERT_EQ(cmd_joystick_count(), 3);
    EXPECT_TRUE(string_equals_text(cmd_joystick_name(0), "Plain Pad"));
    EXPECT_TRUE(string_equals_text(cmd_joystick_name(2), "Third Pad"));
    // With no device handle held, the values below can only come from the plain service.
    for (JoystickHandle device : input_.joysticks) EXPECT_EQ(device, 0);
    expect_neutral(0);  // a centred stick reads 0 through the plain service too
    platform_joystick_virtual_set_axis(first, 1, -32768);
    platform_joystick_virtual_set_axis(first, 3, 32767);  // the plain service has no RX
    platform_joystick_virtual_set_button(first, 0, true);
    platform_joystick_virtual_set_button(first, 7, true);
    platform_joystick_virtual_set_hat(first, 0, 4);
    EXPECT_EQ(cmd_joystick_axis_y(0), -1.0);
    EXPECT_EQ(cmd_joystick_axis_rx(0), 0.0);
    EXPECT_EQ(cmd_joystick_button(0, 0), 1);    // button i reads as 1 << i
    EXPECT_EQ(cmd_joystick_button(0, 7), 128);
    EXPECT_EQ(cmd_joystick_hat_y(0), 1);
    JoystickState s;
    EXPECT_EQ(input_read_joystick(&input_, &s, 1), 1);
    EXPECT_EQ(input_read_joystick(&input_, &s, 2), 0);  // beyond 1 nothing is read
    EXPECT_EQ(cmd_joystick_axis_z(2), 0.0);
    cmd_joystick_rumble(0, 100.0, 1.0, 0.0);  // the plain service has no force feedback
    // This controller does support rumble, so -1 shows that the request never reached it.
    EXPECT_EQ(platform_joystick_virtual_rumble(first), -1);
}
