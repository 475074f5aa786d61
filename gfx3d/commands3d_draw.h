// The dialect's 3D commands for drawing, lights, shadows and shaders: thin wrappers over the 3D
// engine (engine_3d) with the argument conversions of the 3D command layer (gfx3d/commands3d.h).
// Before start-up (no engine) every command does nothing and returns 0.
#pragma once

#include <cstdint>

#include "runtime/language_array.h"
#include "runtime/string_value.h"

// Sizes and widths of the point and line commands are clamped to this range.
constexpr float CMD_3D_PRIMITIVE_MIN = 1.0f;
constexpr float CMD_3D_PRIMITIVE_MAX = 512.0f;

// Drawing: both bind the layer's current textures first.
void cmd_3d_draw_object(int32_t n, int32_t a, int32_t b, double t, int32_t range);
void cmd_3d_draw_frame(int32_t n, int32_t a);
void cmd_3d_draw_line(double x1, double y1, double z1, double x2, double y2, double z2,
                      double width, double colour);
void cmd_3d_draw_point(double x, double y, double z, double size, int32_t colour);

// Lights: in debug mode a light set by number also draws where it is.
void cmd_3d_set_light(int32_t n, int32_t colour, double x, double y, double z, double dx,
                      double dy, double dz, double cutoff);
void cmd_3d_set_camera_light(int32_t n, int32_t colour);
// values 0 .. 1 become the ramp bytes (value * 255, low byte of its 16-bit integer part). Every
// element is read through the checked access: an empty array is an out-of-bounds error.
void cmd_3d_set_ramp(RtArray* values);
void cmd_3d_end_shadow_pass();

// Shaders: names are used as given (no archive lookup); failures reach cmd_3d_shader_message.
int32_t cmd_3d_load_shader(int32_t n, const RtString& vertex, const RtString& fragment);
void cmd_3d_set_uniform_float(const RtString& name, double value);

// The ramp byte of one command value.
uint8_t cmd_3d_ramp_byte(double value);
