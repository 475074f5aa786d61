// The 2D commands that reach past the renderer: the viewport and orientation commands end a
// pending 3D shadow pass first, the frame-rate command sets the limiter's period and the
// cross-fade runs whole frames. Before start-up (no renderer) they do nothing.
#pragma once

#include <cstdint>

#include "runtime/string_value.h"

// The 2D viewport in drawing coordinates; w or h of 0 or less selects the whole drawing area.
void cmd_viewport_set(int32_t x, int32_t y, int32_t w, int32_t h);
// Orientation clamped to 0..3, then the whole drawing area as the viewport.
void cmd_orientation_set(int32_t orientation);
// Frames per second truncated toward zero (0 or less: a 2 ms period); vertical sync nonzero
// waits for the display where the driver allows it.
void cmd_frame_rate_set(double frames_per_second, int32_t vertical_sync);

// Clears the error word, then fades from the picture drawn so far to the image file (through
// the media finder) over `milliseconds`, showing frames meanwhile; the image then stays as the
// frame background. Not found: error 3, no background, black clear, no fade. An image that
// cannot be read fades to black.
void cmd_cross_fade(const RtString& name, int32_t milliseconds);
