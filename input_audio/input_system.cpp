// The input object over the platform keyboard and pointer.
#include "input_audio/input_system.h"

#include <cstring>

#include "frame/globals/engine_globals.h"
#include "gfx2d/renderer.h"
#include "gfx2d/viewport.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"

int32_t key_query_count = 0;

namespace {

MouseRecord* current_record(InputSystem* input) {
    if (!input || input->mice.count <= 0) return nullptr;
    int32_t i = input->current_mouse;
    if (i < 0 || i >= input->mice.count) i = 0;
    return &input->mice.data[i];
}

// Pointer shown or hidden over the object's window, as the pointer command and start-up do.
void apply_pointer_state(InputSystem* input, bool show) {
    if (input->direct_mouse) input->mouse_level = show ? 6 : 5;
    if (show) {
        MouseRecord* r = current_record(input);
        if (!input->pointer_visible && r) platform_mouse_warp(input->window, r->prev_x, r->prev_y);
    }
    platform_mouse_show_pointer(show);
    input->pointer_visible = show ? 1 : 0;
}

}  // namespace

void input_construct(InputSystem* input) {
    grow_array_clear(&input->typed_chars, true);
    input->typed_chars.step = 128;
    input->typed_chars.minimum = 512;
    grow_array_clear(&input->mice, true);
    input->mice.step = 1;
    input->mice.minimum = 4;
    grow_array_reserve(&input->mice, 1);
    for (int32_t i = 0; i < input->mice.capacity; ++i) input->mice.data[i] = {0, 0, 100, 100, 0};
    input->mice.count = 1;
    input->current_mouse = 0;
    input->pointer_visible = 0;
    input->window = 0;
    input->joystick_count = 0;
    input->keyboard = 0;
    input->direct_mouse = 0;
    memset(input->key_state, 0, sizeof input->key_state);
}

int32_t input_init(InputSystem* input, WindowHandle window, void*, uint8_t direct_mouse) {
    input->current_mouse = 0;
    input->window = window;
    if (MouseRecord* r = current_record(input)) {
        int x = 0, y = 0;
        platform_mouse_state(window, &x, &y, nullptr);
        r->x = r->prev_x = x;
        r->y = r->prev_y = y;
    }
    memset(input->key_state, 0, sizeof input->key_state);
    input->keyboard = 1;
    for (int i = 0; i < 256; ++i) input->scan_to_vk[i] = uint16_t(i);
    input->pointer_visible = 0;
    input->direct_mouse = direct_mouse ? 1 : 0;
    if (direct_mouse) {
        input->mouse_level = 5;
    } else {
        input->mouse_level = 6;
        apply_pointer_state(input, true);
    }
    input->joystick_count = 0;
    return 1;
}

void input_poll_keyboard(InputSystem* input) {
    if (!input || !input->keyboard) return;
    if (input->window == 0 || platform_window_focused() != input->window) return;
    platform_keyboard_state(input->key_state);
}

int32_t input_key_down(const InputSystem* input, uint8_t code) {
    if (!input || !input->keyboard) return 0;
    return (input->key_state[code] & 0x80) ? 1 : 0;
}

int32_t cmd_key_state(uint32_t code) {
    if (++key_query_count > 128) {
        key_query_count = 0;
        input_poll_keyboard(input_instance);
    }
    return input_key_down(input_instance, uint8_t(code & 255));
}

void input_read_mouse(InputSystem* input, MouseState* out, uint8_t commit) {
    MouseState state{};
    MouseRecord* r = current_record(input);
    if (r) {
        int x = 0, y = 0;
        uint32_t buttons = 0;
        platform_mouse_state(input->window, &x, &y, &buttons);
        if (input->window != 0) {
            PlatformRect rect{};
            if (platform_window_get_rect(input->window, &rect)) {
                int w = rect.right - rect.left, h = rect.bottom - rect.top;
                x = x < 0 ? 0 : (x > w ? w : x);
                y = y < 0 ? 0 : (y > h ? h : y);
            }
        }
        if (!input->pointer_visible) {
            r->x = x;
            r->y = y;
        }
        state.dx = int16_t(x - r->prev_x);
        state.dy = int16_t(y - r->prev_y);
        state.wheel = int16_t(r->wheel);
        state.left = (buttons & PLATFORM_MOUSE_LEFT) ? 1 : 0;
        state.right = (buttons & PLATFORM_MOUSE_RIGHT) ? 1 : 0;
        state.middle = (buttons & PLATFORM_MOUSE_MIDDLE) ? 1 : 0;
        if (commit) {
            r->x = r->prev_x = x;
            r->y = r->prev_y = y;
            r->wheel = 0;
        }
    }
    if (out) *out = state;
}

uint8_t input_any_mouse_button(InputSystem* input) {
    if (!input) return 0;
    MouseState state{};
    for (int32_t i = 0; i < input->mice.count; ++i) input_read_mouse(input, &state, 1);
    input_read_mouse(input, &state, 0);
    return (state.left || state.right || state.middle) ? 1 : 0;
}

int32_t input_joystick_count(const InputSystem* input) { return input ? input->joystick_count : 0; }

void input_shutdown(InputSystem* input) {
    if (!input) return;
    platform_mouse_show_pointer(true);
    input->pointer_visible = 1;
    input->direct_mouse = 0;
    input->keyboard = 0;
    grow_array_clear(&input->typed_chars, true);
    grow_array_clear(&input->mice, true);
}

void cmd_mouse_pointer_show(double show) {
    if (input_instance) apply_pointer_state(input_instance, show != 0.0);
}

void cmd_mouse_state(int32_t* x, int32_t* y, int32_t* left, int32_t* right) {
    MouseState state{};
    input_read_mouse(input_instance, &state, 1);
    int32_t px = 0, py = 0;
    MouseRecord* r = current_record(input_instance);
    if (r && engine_renderer) {
        renderer_orient_point(engine_renderer, r->prev_x, r->prev_y, &px, &py);
        bool turned = engine_renderer->orientation == 1 || engine_renderer->orientation == 3;
        int32_t wb = turned ? engine_renderer->height : engine_renderer->width;
        int32_t hb = turned ? engine_renderer->width : engine_renderer->height;
        px = px < 0 ? 0 : (px > wb ? wb : px);
        py = py < 0 ? 0 : (py > hb ? hb : py);
        renderer_unorient_point(engine_renderer, px, py, &r->prev_x, &r->prev_y);
    } else if (r) {
        px = r->prev_x;
        py = r->prev_y;
    }
    if (x) *x = px;
    if (y) *y = py;
    if (left) *left = state.left;
    if (right) *right = state.right;
}

int32_t cmd_joystick_button(int32_t, int32_t) { return 0; }
double cmd_joystick_axis_x(int32_t) { return 0.0; }
double cmd_joystick_axis_y(int32_t) { return 0.0; }
double cmd_joystick_axis_z(int32_t) { return 0.0; }
int32_t cmd_joystick_hat_x(int32_t) { return 0; }
int32_t cmd_joystick_hat_y(int32_t) { return 0; }
