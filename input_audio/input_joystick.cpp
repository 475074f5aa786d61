// Game controller reads and the joystick commands.
#include "input_audio/input_joystick.h"

#include <cstring>

#include "globals/engine_globals.h"
#include "gfx2d/gfx2d.h"
#include "platform/joystick.h"

// Reads game controllers and turns the readings into the values the commands return. Every reading
// command goes through input_read_joystick, which starts from the neutral state and then fills it
// from the opened device or the plain service. Nothing is kept between calls, so asking for x and
// then y makes two separate reads. Stick pairs and the hat are turned to the screen's orientation
// before one component is picked.
static_assert(sizeof(JoystickState) == 80, "one controller read is 80 bytes");

namespace {

// Zero is a valid hat value, north, so clearing the memory is not enough and the hats are set to
// the centred value separately.
void neutral(JoystickState* out) {
    memset(out, 0, sizeof *out);
    for (uint32_t& p : out->pov) p = 0xFFFFFFFFu;
}

// The plain service's 0..65535 onto the devices' -32768..32768, so a centred stick reads 0
// whichever way the controller is read.
int32_t plain_axis(uint32_t raw) {
    // Raw 32768 gives 0 and raw 0 gives -32768. The positive side is one step shorter, so raw
    // 65535 gives 32767, which the next line stretches to 32768.
    int32_t v = int32_t(raw > 65535 ? 65535 : raw) - 32768;
    return v > 0 ? int32_t(int64_t(v) * 32768 / 32767) : v;
}

double axis_value(int32_t axis) {
    // 32767 gives exactly 1. Readings of 32768 and -32768 land just outside the range, which is
    // why both ends are clamped.
    float v = float(axis) / 32767.0f;
    if (v > 1.0f) v = 1.0f;
    if (v < -1.0f) v = -1.0f;
    return v;
}

// The result code can be dropped because the state is neutral whenever nothing was read, even
// without an input object.
JoystickState read(int32_t n) {
    JoystickState s;
    input_read_joystick(engine_input, &s, n);
    return s;
}

void turn(int32_t x, int32_t y, int32_t* ox, int32_t* oy) {
    if (engine_renderer) {
        renderer_orient_vector(engine_renderer, x, y, ox, oy);
    } else {
        *ox = x;
        *oy = y;
    }
}

// One axis of a stick as the screen is turned: the first stick (x, y) or the second (rx, ry).
double turned_axis(int32_t n, bool second_stick, bool vertical) {
    // Both components are read and turned although one is returned, since on a turned screen the
    // result may come from the other axis.
    const JoystickState s = read(n);
    int32_t x, y;
    turn(second_stick ? s.rx : s.x, second_stick ? s.ry : s.y, &x, &y);
    return axis_value(vertical ? y : x);
}

// The first hat as a direction, y down, turned like the sticks.
void hat_direction(int32_t n, int32_t* dx, int32_t* dy) {
    uint32_t pov = read(n).pov[0];
    int32_t x = 0, y = 0;
    // Exact multiples of 4500 are matched, so 4500 (north-east) gives x 1 and y -1. Either centred
    // value matches nothing and leaves 0, 0.
    if (pov == 4500 || pov == 9000 || pov == 13500) x = 1;
    if (pov == 22500 || pov == 27000 || pov == 31500) x = -1;
    if (pov == 0 || pov == 4500 || pov == 31500) y = -1;
    if (pov == 13500 || pov == 18000 || pov == 22500) y = 1;
    turn(x, y, dx, dy);
}

}  // namespace

int32_t input_read_joystick(InputSystem* input, JoystickState* out, int32_t n) {
    neutral(out);
    // out is already neutral here, so callers may use it even after a 0.
    if (!input || n < 0 || n >= JOYSTICK_MAX) return 0;
    JoystickHandle device = input->joysticks[n];
    if (device) {
        // A controller that went away is looked for once more before it reads as neutral.
        if (!platform_joystick_poll(device) && !platform_joystick_poll(device)) return 1;
        PlatformJoystickReading r;
        if (!platform_joystick_read(device, &r)) return 1;
        out->x = r.axes[0];
        out->y = r.axes[1];
        out->z = r.axes[2];
        out->rx = r.axes[3];
        out->ry = r.axes[4];
        out->rz = r.axes[5];
        out->sliders[0] = r.axes[6];
        out->sliders[1] = r.axes[7];
        for (int i = 0; i < 4; ++i) out->pov[i] = r.hats[i];
        memcpy(out->buttons, r.buttons, sizeof out->buttons);
        return 1;
    }
    if (n > 1) return 0;
    PlatformJoystickPosition p;
    if (!platform_joystick_plain_read(n, &p)) return 1;
    out->x = plain_axis(p.x);
    out->y = plain_axis(p.y);
    out->z = plain_axis(p.z);
    out->pov[0] = p.pov;
    // The masked bit itself is stored, so button 3 reads as 8 and button 7 as 128. Buttons 8 to 31
    // stay 0.
    for (int i = 0; i < 8; ++i) out->buttons[i] = uint8_t(p.buttons & (1u << i));
    return 1;
}

int32_t input_joystick_count(const InputSystem* input) { return input ? input->joystick_count : 0; }

void input_joystick_name(const InputSystem* input, char* dst, int32_t n) {
    if (!dst) return;
    dst[0] = 0;
    // The second bound keeps the index inside the name table even if the count were larger than
    // it.
    if (!input || n < 0 || n >= input->joystick_count || n >= JOYSTICK_MAX) return;
    memcpy(dst, input->joystick_names[n], JOYSTICK_NAME_SIZE);
    dst[JOYSTICK_NAME_SIZE - 1] = 0;
}

void input_joystick_rumble(InputSystem* input, int32_t n, int32_t iterations, float ms, float x,
                           float y) {
    // Rumble needs an opened device; a controller read through the plain service is ignored here.
    if (!input || n < 0 || n >= JOYSTICK_MAX || !input->joysticks[n]) return;
    JoystickHandle device = input->joysticks[n];
    platform_joystick_poll(device);
    if (!platform_joystick_has_force(device)) return;
    platform_joystick_force_reset(device);
    x = x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : x);
    y = y > 1.0f ? 1.0f : (y < -1.0f ? -1.0f : y);
    // A full push along one axis gives 5000 and along both gives 10000, the largest value the
    // clamped inputs allow.
    int32_t magnitude = int32_t((x * x + y * y) * 10000 * 0.5);
    // Durations are whole milliseconds here; none below 0 and none beyond the 32-bit range.
    double duration = ms;
    uint32_t duration_ms = duration <= 0.0 ? 0u
                           : duration >= 4294967295.0 ? 0xFFFFFFFFu
                                                      : uint32_t(duration);
    int32_t dir_x = int32_t(x * 32767), dir_y = int32_t(y * 32767);
    platform_joystick_constant_force(device, uint32_t(iterations < 0 ? 0 : iterations), duration_ms,
                                     dir_x, dir_y, magnitude);
}

int32_t cmd_joystick_button(int32_t n, int32_t button) {
    // The unsigned comparison also rejects negative numbers, which become very large.
    if (uint32_t(button) > 31) return 0;
    return read(n).buttons[button];
}

void cmd_joystick_state(int32_t* x, int32_t* y, int32_t* b1, int32_t* b2) {
    JoystickState s = read(0);
    // The cast truncates toward zero, so 29999 gives 0, 30000 gives 1 and -32768 gives -1. These
    // axes are not turned with the screen.
    if (x) *x = int32_t(s.x / 30000.0);
    if (y) *y = int32_t(s.y / 30000.0);
    if (b1) *b1 = s.buttons[0];
    if (b2) *b2 = s.buttons[1];
}

void cmd_joystick_state_float(double* x, double* y, double* b1, double* b2) {
    int32_t ix, iy, i1, i2;
    cmd_joystick_state(&ix, &iy, &i1, &i2);
    if (x) *x = ix;
    if (y) *y = iy;
    if (b1) *b1 = i1;
    if (b2) *b2 = i2;
}

double cmd_joystick_axis_x(int32_t n) { return turned_axis(n, false, false); }
double cmd_joystick_axis_y(int32_t n) { return turned_axis(n, false, true); }
double cmd_joystick_axis_z(int32_t n) { return axis_value(read(n).z); }
double cmd_joystick_axis_rx(int32_t n) { return turned_axis(n, true, false); }
double cmd_joystick_axis_ry(int32_t n) { return turned_axis(n, true, true); }

double cmd_joystick_axis_rz(int32_t n) { return axis_value(read(n).rz); }

int32_t cmd_joystick_hat_x(int32_t n) {
    int32_t x, y;
    hat_direction(n, &x, &y);
    return x;
}

int32_t cmd_joystick_hat_y(int32_t n) {
    int32_t x, y;
    hat_direction(n, &x, &y);
    return y;
}

RtString cmd_joystick_name(int32_t n) {
    char name[JOYSTICK_NAME_SIZE];
    // The buffer is emptied before the number is checked, so an unknown controller yields an empty
    // string.
    input_joystick_name(engine_input, name, n);
    return RtString(name);
}

int32_t cmd_joystick_count() { return input_joystick_count(engine_input); }

void cmd_joystick_rumble(int32_t n, double ms, double x, double y) {
    input_joystick_rumble(engine_input, n, 1, float(ms), float(x), float(y));
}
