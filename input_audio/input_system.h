// The one input object: key state by scan code, the mouse record, the typed-character queue and
// the pointer state. This is the part start-up, the frame end, the waits and shutdown rely on;
// keys come from the platform keyboard (the engine's "direct" keyboard), the mouse from the
// system pointer, and no game controller is opened yet.
#pragma once

#include <cstdint>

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

struct InputSystem {
    GrowArray<uint8_t> typed_chars{128, 512};  // oldest first, at most 16
    GrowArray<MouseRecord> mice{1, 4};         // always exactly one record
    int32_t current_mouse = 0;
    uint8_t keyboard = 0;      // 1: key_state comes from the platform keyboard
    uint8_t direct_mouse = 0;  // 1: the mouse was opened for exclusive use
    uint8_t key_state[256] = {};
    WindowHandle window = 0;
    uint8_t pointer_visible = 0;
    int32_t mouse_level = 6;   // 5 exclusive, 6 shared
    int32_t joystick_count = 0;
    uint16_t scan_to_vk[256] = {};
};

// Key queries since the last poll; the frame end and the idle wait reset it before their poll.
extern int32_t key_query_count;

// Empty queue, one mouse record {0, 0, 100, 100, 0}, no devices.
void input_construct(InputSystem* input);

// Binds the devices to window: the mouse record starts at the pointer's position, the keyboard
// is opened, the mouse exclusive when asked (pointer hidden) or shared (pointer shown). 1.
int32_t input_init(InputSystem* input, WindowHandle window, void* instance, uint8_t direct_mouse);

// Refreshes key_state while the input object's window has the keyboard focus.
void input_poll_keyboard(InputSystem* input);

// The key test: bit 7 of key_state. 0 without an input object or keyboard.
int32_t input_key_down(const InputSystem* input, uint8_t code);

// Counts the query (a new poll after 128 of them) and tests key code & 255.
int32_t cmd_key_state(uint32_t code);

// Reads the current mouse; with commit the position becomes the reference and the wheel is 0.
void input_read_mouse(InputSystem* input, MouseState* out, uint8_t commit);

// Reads every record with commit, then once more: 1 while a button is down.
uint8_t input_any_mouse_button(InputSystem* input);

int32_t input_joystick_count(const InputSystem* input);

// Shows the pointer again (shared mouse) and frees the queues; the caller frees the object.
void input_shutdown(InputSystem* input);

// Shows (nonzero) or hides the system pointer and switches the mouse between shared and exclusive
// use; showing a hidden pointer puts it at the record's reference point.
void cmd_mouse_pointer_show(double show);

// The program's per-frame mouse read: committed, turned by the screen orientation and kept
// inside the screen; the clamped point goes back into the record.
void cmd_mouse_state(int32_t* x, int32_t* y, int32_t* left, int32_t* right);

// Game controllers: a button byte (nonzero = down), axes as raw / 32767 clamped to -1..1, and
// the first hat as -1, 0 or 1. No controller is open yet, so all read 0.
int32_t cmd_joystick_button(int32_t joystick, int32_t button);
double cmd_joystick_axis_x(int32_t joystick);
double cmd_joystick_axis_y(int32_t joystick);
double cmd_joystick_axis_z(int32_t joystick);
int32_t cmd_joystick_hat_x(int32_t joystick);
int32_t cmd_joystick_hat_y(int32_t joystick);
