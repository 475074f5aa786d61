// The one clock behind every engine time, in milliseconds held as doubles.
#pragma once

#include <cstdint>

// Frame times of the engine (start-up sets all three, the frame end moves now and previous on).
// They live here, beside the clock they are read from, so that every subsystem can reach them.
extern double engine_start_time;
extern double frame_time_now;
extern double frame_time_previous;

// Picks the source once at engine start-up: the performance counter when its frequency is
// positive, else the millisecond tick. Returns 1 for the counter, 0 for the tick.
int timer_init();

// Milliseconds since the first reading after timer_init; the first call returns 0 (counter) or
// the difference of two successive tick readings (tick).
double timer_ms();

// Sleeps until timer_ms() reaches t, on the counter's own clock when it is the source (no
// rounding to whole milliseconds); returns at once when t has passed.
void timer_sleep_until_ms(double t);

// timer_ms() less engine_start_time.
double engine_timer_ms();

// frame_time_now less frame_time_previous when positive, else 1.0.
double frame_time_ms();

// The selection step of timer_init for a given frequency query (succeeded, counts per second).
void timer_select_source(bool query_succeeded, int64_t frequency);

// 1 while the performance counter is the source.
int timer_uses_counter();

// Forgets the first reading so that the next timer_ms() takes a new base (re-initialisation).
void timer_forget_base();
