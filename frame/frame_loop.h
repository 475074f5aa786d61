// The end of every frame: frame times, pause wait, input poll, the Escape and Alt+F4 ends, the
// message pump with the program's message hook, the buffer swap and the frame limiter, and the
// per-frame 2D reset.
#pragma once

#include <cstdint>

#include "gfx2d/gfx2d.h"
#include "input_audio/input_audio.h"
#include "runtime/routines.h"

// The clock and sleep the limiter uses; timer_ms and timer_sleep_until_ms unless a test puts its
// own.
struct FrameClock {
    double (*now_ms)();
    void (*sleep_until_ms)(double t);
};
extern FrameClock frame_clock;
FrameClock frame_clock_default();

// The game's once-per-frame call: frame_finish, then frame_reset_2d.
void frame_show();
void frame_finish();
void frame_reset_2d();


// Ends any off-screen target, swaps, clears for the next frame and waits for the next frame time
// (pumping messages while it waits). `messages_taken`: the caller pumped just before, so the
// wait pumps only after its sleep. Returns 1.
int32_t renderer_swap_buffers(OpenGLVeviveve* renderer, ProgramRoutine hook,
                              bool messages_taken = false);

// The limiter's wait: pumps (unless `messages_taken`), and while more than 1 ms remain sleeps on
// the precise clock to FRAME_WAKE_BEFORE_MS ahead of the next frame time and pumps again; returns
// the time it ended. Then the next frame time moves on (frame_next_time).
constexpr double FRAME_WAKE_BEFORE_MS = 0.5;
double frame_limiter_wait(OpenGLVeviveve* renderer, ProgramRoutine hook,
                          bool messages_taken = false);

// The next frame time after a frame that ended at t: next + period when t <= next + period,
// next + 2 * period when t <= next + 2 * period, else t + period; unchanged for period <= 0.
double frame_next_time(double next, double period, double t);

// The frame period of a rate: 1000 / rate, or 2 ms for a rate of 0 or less.
double frame_period_of_rate(int32_t frames_per_second);

// Swap interval from the low byte of vertical_sync (when the entry point exists) and the new
// period; the next frame time is left alone.
void renderer_set_frame_rate(OpenGLVeviveve* renderer, int32_t frames_per_second,
                             int32_t vertical_sync);

void escape_ends_program_set(int32_t flag);
int32_t escape_ends_program_get();

// The language's breakpoint: only with a debugger attached, "BP" + n in hex to the debugger
// channel, then the engine resumes and the next frame end brings the window to the front.
void debugger_break(int32_t n);

// Looks "QRX_WIN32_MSG" up once (its own cache) and calls it when it exists.
void win32_msg_hook_call();

// The key test of the frame end and the idle waits: bit 7 of the polled key state.
bool frame_key_down(int32_t code);

// Polls the keyboard and reads every mouse record with commit, as the frame end does.
void frame_poll_input();
