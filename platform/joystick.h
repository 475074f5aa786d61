// Game controllers over SDL's joystick and haptic layers, in two forms: opened devices with six
// axes, two sliders, four hats, 32 buttons and force feedback; and the plain service, which reads
// the controller at an index of the attached list without opening it for the caller.
#pragma once

#include <cstdint>

using JoystickHandle = int32_t;  // 0 = no device

constexpr int32_t PLATFORM_JOYSTICK_NAME_SIZE = 260;
constexpr int32_t PLATFORM_JOYSTICK_AXES = 8;  // X, Y, Z, RX, RY, RZ, slider 0, slider 1
constexpr int32_t PLATFORM_JOYSTICK_HATS = 4;
constexpr int32_t PLATFORM_JOYSTICK_BUTTONS = 32;
constexpr uint32_t PLATFORM_HAT_CENTRED = 0xFFFFFFFFu;

// One attached controller as the enumeration reports it.
struct PlatformJoystickInfo {
    int32_t index;  // position in the attached list at the time of the enumeration
    char instance_name[PLATFORM_JOYSTICK_NAME_SIZE];
    char product_name[PLATFORM_JOYSTICK_NAME_SIZE];
};

// One read of an opened device: axes from -32768 to 32768 (0 centred), hats in hundredths of a
// degree clockwise from north (PLATFORM_HAT_CENTRED when centred or absent), buttons 0x80 while
// pressed. Axes, hats and buttons the device lacks read 0, centred and 0.
struct PlatformJoystickReading {
    int32_t axes[PLATFORM_JOYSTICK_AXES];
    uint32_t hats[PLATFORM_JOYSTICK_HATS];
    uint8_t buttons[PLATFORM_JOYSTICK_BUTTONS];
};

// Starts the controller layer once; false when it cannot be started.
bool platform_joystick_service_start();

// Calls visit for every attached controller, in order, until it returns 0. False when the
// controller layer cannot be started.
bool platform_joystick_enumerate(int (*visit)(const PlatformJoystickInfo* info, void* context),
                                 void* context);

// Opens the controller of an enumeration; 0 when it cannot be opened.
JoystickHandle platform_joystick_open(const PlatformJoystickInfo* info);
void platform_joystick_close(JoystickHandle joystick);
int32_t platform_joystick_axis_count(JoystickHandle joystick);

// Takes the controller's new state in: false when it is no longer attached.
bool platform_joystick_poll(JoystickHandle joystick);
// The state taken in by the last poll; false (and a reading of nothing pressed) when the
// controller is no longer attached.
bool platform_joystick_read(JoystickHandle joystick, PlatformJoystickReading* out);

// Force feedback: true when the controller has a constant force or rumble motors.
bool platform_joystick_has_force(JoystickHandle joystick);
// Stops and removes every effect the controller plays.
void platform_joystick_force_reset(JoystickHandle joystick);
// Plays a constant force of magnitude 0..10000 toward (dir_x, dir_y) (-32767..32767 each) for
// duration_ms, iterations times. Controllers with rumble motors only rumble both motors at the
// magnitude for the whole time. False when the controller cannot play it.
bool platform_joystick_constant_force(JoystickHandle joystick, uint32_t iterations,
                                      uint32_t duration_ms, int32_t dir_x, int32_t dir_y,
                                      int32_t magnitude);

// The plain service: the attached controllers by index.
struct PlatformJoystickPosition {
    uint32_t x, y, z;  // 0..65535, 32768 centred
    uint32_t pov;      // hundredths of a degree, 65535 when centred or absent
    uint32_t buttons;  // bit i set while button i + 1 is pressed
};
int32_t platform_joystick_plain_count();
// The controller's name; false (and an empty name) when no controller is at that index.
bool platform_joystick_plain_name(int32_t index, char* name, int32_t size);
// False when no controller is at that index.
bool platform_joystick_plain_read(int32_t index, PlatformJoystickPosition* out);
// Lets go of the controllers the plain service holds.
void platform_joystick_plain_release();

// Synthetic controllers for tests: attached like real ones, state set by hand.
int32_t platform_joystick_attach_virtual(const char* name, int32_t axes, int32_t buttons,
                                         int32_t hats, bool rumble);
void platform_joystick_detach_virtual(int32_t id);
// value -32768..32767, as the device reports it.
void platform_joystick_virtual_set_axis(int32_t id, int32_t axis, int32_t value);
void platform_joystick_virtual_set_button(int32_t id, int32_t button, bool down);
// hat_bits: 1 up, 2 right, 4 down, 8 left.
void platform_joystick_virtual_set_hat(int32_t id, int32_t hat, int32_t hat_bits);
// The last rumble strengths (0..65535) asked of a virtual controller, -1 before any.
int32_t platform_joystick_virtual_rumble(int32_t id);
