// The one input object: the keyboard, mouse and game controller devices, the key state by scan
// code with its scan-code to virtual-key table, the typed-character queue and the mouse records.
// Where the window system's input devices cannot be had, keys are tested asynchronously through
// the fixed key table, the mouse follows the bare pointer and controllers 0 and 1 are read
// through the plain controller service.
#pragma once

#include <cstdint>

#include "platform/joystick.h"
#include "platform/window.h"
#include "system/grow_array.h"

struct MouseRecord {
    int32_t x, y;
    int32_t prev_x, prev_y;
    int32_t wheel;
};

struct MouseState {
    int16_t left, right, middle;
    int16_t dx, dy;
    int16_t wheel;
};

constexpr int32_t JOYSTICK_MAX = 10;
constexpr int32_t JOYSTICK_NAME_SIZE = 522;

// Mouse cooperative levels: exclusive (pointer hidden, raw movement) and shared, both only
// while the window is in front.
constexpr int32_t MOUSE_LEVEL_EXCLUSIVE = 5;
constexpr int32_t MOUSE_LEVEL_SHARED = 6;

// input_init results besides 1.
constexpr int32_t INPUT_NO_DEVICES = int32_t(0x8000000Au);
constexpr int32_t INPUT_MOUSE_NOT_ACQUIRED = int32_t(0x8000000Cu);

constexpr uint16_t SCAN_NO_KEY = 255;

struct InputSystem {
    GrowArray<uint8_t> typed_chars;  // oldest first, at most 16
    GrowArray<MouseRecord> mice;     // always exactly one record
    int32_t current_mouse = 0;
    uint8_t direct_input = 0;  // 1: the window system's input devices are open
    uint8_t keyboard = 0;      // 1: the keyboard device is open and key_state is by scan code
    uint8_t mouse = 0;         // 1: the mouse device is open (only when it was asked for)
    JoystickHandle joysticks[JOYSTICK_MAX] = {};
    char joystick_names[JOYSTICK_MAX][JOYSTICK_NAME_SIZE] = {};
    uint8_t key_state[256] = {};  // with the keyboard device: bit 7 set while the key is down
    WindowHandle window = 0;
    uint8_t pointer_visible = 0;  // 1: pointer shown, absolute position; 0: hidden, relative
    int32_t mouse_level = MOUSE_LEVEL_SHARED;
    int32_t joystick_count = 0;
    uint16_t scan_to_vk[256] = {};  // SCAN_NO_KEY = no key
};

// What the controller enumeration fills; zeroed before it.
struct JoystickEnumContext {
    int32_t count;
    uint8_t direct_input;
    JoystickHandle devices[JOYSTICK_MAX];
    char names[JOYSTICK_MAX][JOYSTICK_NAME_SIZE];
    WindowHandle window;
};

// Empty queue, one mouse record {0, 0, 100, 100, 0} with room for 4, no devices.
void input_construct(InputSystem* input);

// Opens the devices on window: the mouse record starts at the pointer's position, the keyboard
// shared, the mouse exclusive with the pointer hidden when direct_mouse is set (else the pointer
// is shown), up to ten controllers. 1; INPUT_NO_DEVICES when the window system's devices cannot
// be had (the fallbacks are then in force); INPUT_MOUSE_NOT_ACQUIRED when the mouse was opened
// but could not be taken. Failures are logged.
int32_t input_init(InputSystem* input, WindowHandle window, void* instance, uint8_t direct_mouse);

// Refreshes key_state while the input object's window has the keyboard focus; otherwise it keeps
// its last contents.
void input_poll_keyboard(InputSystem* input);

// Shows the pointer again (shared mouse), closes every device and frees the queues; the caller
// frees the object.
void input_shutdown(InputSystem* input);

// Fills scan_to_vk: the identity with the keyboard device, else the fixed table of a German
// layout (and the keyboard marked absent).
void input_build_key_table(InputSystem* input, uint8_t keyboard_present);

// The enumeration's visit for one controller: 0 stops (ten are open), 1 goes on.
int input_add_joystick(const PlatformJoystickInfo* info, JoystickEnumContext* context);

