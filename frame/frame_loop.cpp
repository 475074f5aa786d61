// The frame end, the message pump and the frame limiter.
#include "frame/frame_loop.h"

#include <cstdio>

#include "globals/engine_globals.h"
#include "frame/window_proc.h"
#include "gfx2d/gfx2d.h"
#include "gfx3d/gfx3d.h"
#include "input_audio/input_audio.h"
#include "platform/debugger.h"
#include "platform/event_watch.h"
#include "platform/gl_context.h"
#include "platform/window.h"
#include "runtime/program_end.h"
#include "runtime/runtime_error.h"
#include "system/timer.h"

namespace {

void write_stdout_line(const char* text) {
    fputs(text, stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

// The two ends that every frame checks: Escape (while allowed) and left Alt with F4.
void end_on_exit_keys() {
    if (escape_ends_program && (frame_key_down(129) || frame_key_down(1))) {
        runtime_set_error(0);
        program_end();
    }
    if (frame_key_down(56) && frame_key_down(62)) {
        runtime_set_error(0);
        program_end();
    }
}

void reactivate_window() {
    write_stdout_line("activate");
    // One process owns all our windows, so there is no other thread's input to attach to.
    platform_window_show(main_window, SW_SHOW);
    platform_window_raise(main_window);
    write_stdout_line("ok");
    reactivate_request = 0;
}

}  // namespace

FrameClock frame_clock_default() { return FrameClock{timer_ms, timer_sleep_until_ms}; }

FrameClock frame_clock = frame_clock_default();

bool frame_key_down(int32_t code) {
    return input_key_down(input_instance, uint8_t(code & 255)) != 0;
}

namespace {

void poll_input_taken() {
    key_query_count = 0;
    input_poll_keyboard(input_instance);
    if (input_instance) {
        MouseState scratch;
        for (int32_t i = 0; i < input_instance->mice.count; ++i) {
            input_read_mouse(input_instance, &scratch, 1);
        }
    }
}

}  // namespace

void frame_poll_input() {
    // The keyboard and the mice are read as of one moment, from one take of the events.
    platform_event_watch_hold();
    poll_input_taken();
    platform_event_watch_release();
}

void frame_finish() {
    if (reactivate_request) reactivate_window();
    frame_time_previous = frame_time_now;
    frame_time_now = timer_ms();
    while (engine_paused) frame_idle_wait();
    // The input poll and the message pump a moment later share one take of the window
    // system's events: a second take would find only what arrived in the microseconds
    // between, and that waits for the next pump as whatever arrives during the swap does.
    platform_event_watch_hold();
    poll_input_taken();
    end_on_exit_keys();
    engine3d_set_shadow_pass(engine_3d, 0);
    music_loop_update();
    ProgramRoutine hook = win32_msg_hook_lookup();
    renderer_pump_messages(engine_renderer, hook);
    platform_event_watch_release();
    // Pumped just now: the limiter's wait need only pump after its sleep.
    renderer_swap_buffers(engine_renderer, hook, true);
}

namespace {

uint64_t routine_calls_at_clear = 0;

// The frame-start clear of the last buffer swap stands as it was made: no program code has run
// and nothing has touched GL since, so clearing again would change no pixel. A frame background
// is drawn opaque without blending, the same picture over the same picture.
bool frame_clear_kept(const OpenGLVeviveve* r) {
    return sprite_batch_frame_clear_kept(r) && routine_calls_made() == routine_calls_at_clear &&
           !r->clear_depth_once;
}

}  // namespace

void frame_reset_2d() {
    OpenGLVeviveve* r = engine_renderer;
    // Asked before renderer_gl_ready, whose flush ends the mark.
    const bool cleared = frame_clear_kept(r);
    if (r && renderer_gl_ready(r)) {
        if (!cleared) renderer_clear_frame(r);
        renderer_set_alpha_test(r, 1.0f);
        renderer_set_blend_normal();
        r->global_alpha = 1.0f;
        gl_colour_set(1.0f, 1.0f, 1.0f, 1.0f);
        renderer_reset_2d_state(r);
    }
    cmd_3d_set_mipmap(0);
    engine3d_use_shader(engine_3d, -1);
}

void frame_show() {
    frame_finish();
    frame_reset_2d();
}

double frame_limiter_wait(OpenGLVeviveve* renderer, ProgramRoutine hook, bool messages_taken) {
    for (;; messages_taken = false) {
        if (!messages_taken) renderer_pump_messages(renderer, hook);
        double now = frame_clock.now_ms();
        if (!(renderer->next_frame_time - now > 1.0)) return now;
        // One sleep to just before the frame's time: on a machine with a core to spare the
        // clock's sleep wakes well within the frame's 1 ms margin, so the wait needs no busy
        // tail.
        frame_clock.sleep_until_ms(renderer->next_frame_time - FRAME_WAKE_BEFORE_MS);
    }
}

double frame_next_time(double next, double period, double t) {
    if (!(period > 0.0)) return next;
    if (t <= next + period) return next + period;
    if (t <= next + 2.0 * period) return next + 2.0 * period;
    return t + period;
}

double frame_period_of_rate(int32_t rate) { return rate > 0 ? 1000.0 / double(rate) : 2.0; }

int32_t renderer_swap_buffers(OpenGLVeviveve* renderer, ProgramRoutine hook, bool messages_taken) {
    if (!renderer) return 1;
    // The frame's last sprites are drawn before the picture is shown.
    sprite_batch_flush();
    screen_target_end(renderer);
    if (renderer->window != 0) platform_gl_swap_buffers(renderer->window);
    if (renderer_gl_ready(renderer)) {
        renderer_clear_frame(renderer);
        // Without a hook the wait below runs no program code of its own.
        if (!hook) {
            sprite_batch_mark_frame_clear(renderer);
            routine_calls_at_clear = routine_calls_made();
        }
    }
    double t = frame_limiter_wait(renderer, hook, messages_taken);
    renderer->next_frame_time = frame_next_time(renderer->next_frame_time, renderer->frame_period, t);
    return 1;
}

void renderer_set_frame_rate(OpenGLVeviveve* renderer, int32_t rate, int32_t vertical_sync) {
    if (wgl_entry.wglSwapIntervalEXT) wgl_entry.wglSwapIntervalEXT((vertical_sync & 0xFF) ? 1 : 0);
    if (renderer) renderer->frame_period = frame_period_of_rate(rate);
}

void escape_ends_program_set(int32_t flag) { escape_ends_program = flag != 0 ? 1 : 0; }

int32_t escape_ends_program_get() { return escape_ends_program ? 1 : 0; }

void debugger_break(int32_t n) {
    if (!debugger_attached()) return;
    char text[16];
    snprintf(text, sizeof text, "BP%x", uint32_t(n));
    debugger_output(text);
    engine_paused = 0;
    frame_poll_input();
    reactivate_request = 1;
}

void win32_msg_hook_call() {
    static int32_t state = -1;
    static ProgramRoutine routine = nullptr;
    if (state == -1) {
        routine = routine_find(RtString("QRX_WIN32_MSG"));
        state = routine ? 1 : 0;
    }
    if (routine) routine();
}
