// The message pump of the renderer's window. It sits with input because every typed character
// arrives through it; the frame end, the idle waits and the movie loop all pump through it.
#pragma once

#include <cstdint>

#include "gfx2d/gfx2d.h"
#include "runtime/routines.h"

// Handles every message waiting for the renderer's window; with a hook, the hook runs before
// each message is taken. WM_CHAR feeds the typed-character queue. Returns 1.
int32_t renderer_pump_messages(OpenGLVeviveve* renderer, ProgramRoutine hook);
