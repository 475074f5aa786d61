// The main window's procedure (close ends the program, activation pauses and resumes) and the
// waits that keep messages flowing while the engine is paused or the program waits for input.
#pragma once

#include <cstdint>

#include "platform/window.h"

intptr_t window_proc(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// The caption suffix while paused.
constexpr const char* PAUSE_CAPTION_SUFFIX = " <pause>";

// One idle step: returns when input changed, when a pause has ended, or after 15 sleeps of 5 ms.
void frame_idle_wait();

// Waits for a typed character (typed before the call or ending the wait: both swallowed).
void wait_for_key_press();

// Waits for a mouse click (press and release); returns 0.
int32_t wait_for_mouse_click();

// The sleep of the idle waits; thread_sleep unless a test puts its own.
extern void (*idle_sleep_ms)(int32_t milliseconds);
