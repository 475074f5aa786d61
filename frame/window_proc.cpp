// The main window's procedure and the idle waits.
#include "frame/window_proc.h"

#include "frame/frame_loop.h"
#include "globals/engine_globals.h"
#include "gfx2d/gfx2d.h"
#include "input_audio/input_audio.h"
#include "runtime/program_end.h"
#include "system/error_log.h"
#include "system/threads.h"

namespace {

// Handles the main window's messages and provides the idle waits used while the engine is paused
// or waiting for input. Activation changes go through runtime_set_paused, and frame_idle_wait
// keeps pumping messages and rereading engine_paused to notice when a pause ends. The key and
// mouse waits call frame_idle_wait in a loop, since it may return without any input. Their sleeps
// go through the replaceable idle_sleep_ms.
void default_idle_sleep(int32_t milliseconds) { thread_sleep(milliseconds); }

void set_caption(bool paused) {
    RtString caption = window_caption_get();
    if (paused) string_append_text(&caption, PAUSE_CAPTION_SUFFIX);
    platform_window_set_title(main_window, caption.text);
}

struct MouseSnapshot {
    int32_t x, y, left, right;
    bool operator!=(const MouseSnapshot& o) const {
        return x != o.x || y != o.y || left != o.left || right != o.right;
    }
};

MouseSnapshot mouse_snapshot() {
    MouseSnapshot s{};
    cmd_mouse_state(&s.x, &s.y, &s.left, &s.right);
    return s;
}

// Music, the hook lookup and one pump: what every waiting loop keeps doing.
void keep_messages_flowing() {
    music_loop_update();
    renderer_pump_messages(engine_renderer, win32_msg_hook_lookup());
}

// Dead zone for sticks that rest slightly off centre: 0.1 itself does not count, 0.11 does.
bool axis_moved(double value) { return value > 0.1 || value < -0.1; }

// Tests the present state, not a change, so a button held down or a stick held over ends the idle
// wait at once.
bool joystick_input(int32_t j) {
    for (int32_t b = 0; b < 32; ++b) {
        if (cmd_joystick_button(j, b)) return true;
    }
    if (axis_moved(cmd_joystick_axis_x(j)) || axis_moved(cmd_joystick_axis_y(j)) ||
        axis_moved(cmd_joystick_axis_z(j))) {
        return true;
    }
    return cmd_joystick_hat_x(j) != 0 || cmd_joystick_hat_y(j) != 0;
}

}  // namespace

void (*idle_sleep_ms)(int32_t milliseconds) = default_idle_sleep;

intptr_t window_proc(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    switch (message) {
        // Nonzero reports the background as erased, so no background brush is painted over the
        // rendered picture.
        case WM_ERASEBKGND:
            return 1;
        case WM_ACTIVATE: {
            if (debug_mode) return 0;
            // The low word holds the activation state; the high word tells whether the window is
            // minimized and must be masked off.
            uint32_t state = uint32_t(wparam & 0xFFFF);
            if (state == WA_INACTIVE) {
                runtime_set_paused(1);
                // The caption follows engine_paused as it stands after the call, not the request
                // just made.
                if (engine_paused) set_caption(true);
            } else if (state == WA_ACTIVE || state == WA_CLICKACTIVE) {
                runtime_set_paused(0);
                if (!engine_paused) set_caption(false);
            }
            return 0;
        }
        case WM_CLOSE:
            program_end();
            // Only reached while an end is already under way.
            platform_window_destroy(window);
            platform_post_quit_message(0);
            return 0;
        // Swallowed because default handling of a released Alt or F10 would activate the window
        // menu.
        case WM_SYSKEYUP:
            return 0;
        case WM_SYSCOMMAND: {
            // The system uses the low four bits of the command internally, so they are cleared
            // before comparing.
            uint32_t command = uint32_t(wparam & 0xFFF0);
            if (command == SC_SCREENSAVE || command == SC_MONITORPOWER) return 0;
            if (command == SC_CLOSE) platform_post_quit_message(0);
            return platform_window_default_proc(window, message, wparam, lparam);
        }
        default:
            return platform_window_default_proc(window, message, wparam, lparam);
    }
}

void frame_idle_wait() {
    MouseSnapshot before = mouse_snapshot();
    int32_t sleeps = 0;
    for (;;) {
        keep_messages_flowing();
        if (engine_paused) {
            error_log_append("pause loop in showscreen/hibernate\n");
            while (engine_paused && !reactivate_request) {
                keep_messages_flowing();
                // The pump may have just ended the pause; leaving here saves a last 500 ms sleep.
                if (!engine_paused) break;
                idle_sleep_ms(500);
            }
            error_log_append("pause loop ended\n");
            return;
        }
        frame_poll_input();
        if (escape_ends_program && (frame_key_down(129) || frame_key_down(1))) program_end();
        for (uint32_t key = 0; key < 255; ++key) {
            if (cmd_key_state(key)) return;
        }
        // Compared with the state at entry, so slow movement adds up across passes.
        if (mouse_snapshot() != before) return;
        for (int32_t j = input_joystick_count(input_instance) - 1; j >= 0; --j) {
            if (joystick_input(j)) return;
        }
        idle_sleep_ms(5);
        // Gives up after about 75 ms of requested sleep, even without input.
        if (++sleeps >= 15) return;
    }
}

void wait_for_key_press() {
    // Empties the queue first, so an earlier keystroke cannot end the wait.
    while (char_queue_consume(input_instance)) {
    }
    while (!char_queue_consume(input_instance)) {
        keep_messages_flowing();
        frame_idle_wait();
    }
    while (char_queue_consume(input_instance)) {
    }
}

int32_t wait_for_mouse_click() {
    uint8_t down;
    while ((down = input_any_mouse_button(input_instance))) {
    }
    while (!input_any_mouse_button(input_instance)) frame_idle_wait();
    while ((down = input_any_mouse_button(input_instance))) {
    }
    return down;
}
