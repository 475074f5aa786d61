// Game controllers 0..9, numbered in the order the input object opened them. A controller is
// read into a JoystickState: from its device when it has one, else, for numbers 0 and 1 only,
// from the plain controller service. The commands turn that state into axis values in -1..1,
// direction values -1, 0 or 1, button bytes, a name and a force-feedback rumble.
#pragma once

#include <cstdint>

#include "input_audio/input_system.h"
#include "runtime/string_value.h"

// One controller read. Axes run from -32768 to 32768 (0 centred); a hat is in hundredths of a
// degree clockwise from north, 0xFFFFFFFF (65535 from the plain service) when centred; a button
// byte is nonzero while pressed (0x80 from a device; 1 << i for button i of the plain service).
struct JoystickState {
    int32_t x, y, z;
    int32_t rx, ry, rz;
    int32_t sliders[2];
    uint32_t pov[4];
    uint8_t buttons[32];
};

// Fills out: 1 when it was read, or when the controller could not be read and out holds the
// neutral state (axes 0, buttons up, hats centred); 0 when there is no controller n at all.
int32_t input_read_joystick(InputSystem* input, JoystickState* out, int32_t n);
int32_t input_joystick_count(const InputSystem* input);
// Copies name n (JOYSTICK_NAME_SIZE bytes of room) or makes dst empty for a number outside
// 0 .. count - 1.
void input_joystick_name(const InputSystem* input, char* dst, int32_t n);
// Starts a constant force toward (x, y) (each clamped to -1..1) of strength (x² + y²) / 2 for ms
// milliseconds, iterations times; controllers without force feedback ignore it.
void input_joystick_rumble(InputSystem* input, int32_t n, int32_t iterations, float ms, float x,
                           float y);

// Commands (engine_input; the axis pairs and hats turn with engine_renderer's orientation).
// Numbers outside 0..9 read as no controller.
int32_t cmd_joystick_button(int32_t n, int32_t button);
// Controller 0: x, y = axis / 30000 truncated (-1, 0 or 1), b1, b2 = buttons 0 and 1.
void cmd_joystick_state(int32_t* x, int32_t* y, int32_t* b1, int32_t* b2);
void cmd_joystick_state_float(double* x, double* y, double* b1, double* b2);
double cmd_joystick_axis_x(int32_t n);
double cmd_joystick_axis_y(int32_t n);
double cmd_joystick_axis_z(int32_t n);
double cmd_joystick_axis_rx(int32_t n);
double cmd_joystick_axis_ry(int32_t n);
double cmd_joystick_axis_rz(int32_t n);
int32_t cmd_joystick_hat_x(int32_t n);
int32_t cmd_joystick_hat_y(int32_t n);
RtString cmd_joystick_name(int32_t n);
int32_t cmd_joystick_count();
void cmd_joystick_rumble(int32_t n, double ms, double x, double y);
