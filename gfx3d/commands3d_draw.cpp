// Drawing, light, shadow and shader commands of the 3D command layer.
#include "gfx3d/commands3d_draw.h"

#include "globals/engine_globals.h"
#include "gfx2d/gfx2d.h"
#include "gfx3d/commands3d.h"
#include "gfx3d/draw.h"
#include "gfx3d/engine3d.h"
#include "gfx3d/lights.h"
#include "gfx3d/shaders.h"
#include "gfx3d/shadow_volume.h"
#include "runtime/number_convert.h"

namespace {

// Draws objects, frames, lines and points and passes on lights, the ramp, the shadow pass and
// shader settings. Object and frame draws bind the sprite pair kept in commands3d.cpp each time,
// so they follow the last cmd_3d_set_textures. Lines and points flush the sprite batch and clamp
// their size instead. The ramp is the one command that builds data of its own, a temporary byte
// array.
float to_float(double value) { return static_cast<float>(value); }

uint32_t to_colour(double value) { return static_cast<uint32_t>(double_to_int64(value)); }

float clamp_primitive(double value) {
    float v = to_float(value);
    // Written as a negated comparison so that NaN, which fails every comparison, also becomes the
    // minimum. 0.5 gives 1 and 1000 gives 512.
    if (!(v >= CMD_3D_PRIMITIVE_MIN)) v = CMD_3D_PRIMITIVE_MIN;
    if (v > CMD_3D_PRIMITIVE_MAX) v = CMD_3D_PRIMITIVE_MAX;
    return v;
}

void bind_layer_textures() {
    if (!engine_renderer) return;
    renderer_bind_sprite_texture(engine_renderer, cmd_3d_first_sprite, cmd_3d_second_sprite,
                                 engine3d_use_mipmaps, nullptr);
}

}  // namespace

void cmd_3d_draw_object(int32_t n, int32_t a, int32_t b, double t, int32_t range) {
    if (!engine_3d) return;
    bind_layer_textures();
    engine3d_draw_object(engine_3d, n, a, b, to_float(t), range != 0 ? 1 : 0);
}

// One still frame is drawn as a step from frame a to itself at position 0, with the range flag
// off.
void cmd_3d_draw_frame(int32_t n, int32_t a) {
    if (!engine_3d) return;
    bind_layer_textures();
    engine3d_draw_object(engine_3d, n, a, a, 0.0f, 0);
}

void cmd_3d_draw_line(double x1, double y1, double z1, double x2, double y2, double z2,
                      double width, double colour) {
    if (!engine_3d) return;
    sprite_batch_flush();
    const float from[3] = {to_float(x1), to_float(y1), to_float(z1)};
    const float to[3] = {to_float(x2), to_float(y2), to_float(z2)};
    // The colour is a double here and needs to_colour, while cmd_3d_draw_point gets an integer
    // whose bits are used as they are.
    engine3d_draw_line(engine_3d, from, to, to_colour(colour), clamp_primitive(width));
}

void cmd_3d_draw_point(double x, double y, double z, double size, int32_t colour) {
    if (!engine_3d) return;
    sprite_batch_flush();
    const float p[3] = {to_float(x), to_float(y), to_float(z)};
    engine3d_draw_point(engine_3d, p, uint32_t(colour), clamp_primitive(size));
}

void cmd_3d_set_light(int32_t n, int32_t colour, double x, double y, double z, double dx,
                      double dy, double dz, double cutoff) {
    if (!engine_3d) return;
    sprite_batch_flush();
    engine3d_set_light(engine_3d, n, uint32_t(colour), to_float(x), to_float(y), to_float(z),
                       to_float(dx), to_float(dy), to_float(dz), to_float(cutoff),
                       debug_mode != 0 ? 1 : 0);
}

void cmd_3d_set_camera_light(int32_t n, int32_t colour) {
    sprite_batch_flush();
    if (engine_3d) engine3d_set_camera_light(engine_3d, n, uint32_t(colour));
}

uint8_t cmd_3d_ramp_byte(double value) {
    // A 16-bit conversion that overflows gives 0x8000, whose low byte is 0.
    const double scaled = value * 255.0;
    int32_t whole = double_to_int32(scaled);
    // Worked values: 1 gives 255, 2 gives 510 and so 254, and -1 gives -255 and so 1. 200 gives
    // 51000, which is over 32767, and ends as 0.
    if (whole < INT16_MIN || whole > INT16_MAX) whole = INT16_MIN;
    return uint8_t(whole & 0xFF);
}

void cmd_3d_set_ramp(RtArray* values) {
    if (!engine_3d) return;
    sprite_batch_flush();
    const int32_t n = values->d0;
    // Zeroed first so that array_dim_byte starts from an empty array and not from stray field
    // values.
    RtArray bytes{};
    array_dim_byte(&bytes, n);
    // Element 0 is read even from an empty array, which ends the program as out of bounds.
    int32_t i = 0;
    do {
        const uint8_t b = cmd_3d_ramp_byte(*array_element_float(values, i));
        *array_element_byte(&bytes, i) = b;
    } while (++i < n);
    engine3d_set_ramp(engine_3d, static_cast<const uint8_t*>(bytes.data), n);
    // The buffer belongs to this function and is released only after the engine call that reads
    // it.
    array_release_byte(&bytes);
}

void cmd_3d_end_shadow_pass() {
    sprite_batch_flush();
    if (engine_3d) engine3d_end_shadow_pass(engine_3d);
}

int32_t cmd_3d_load_shader(int32_t n, const RtString& vertex, const RtString& fragment) {
    if (!engine_3d) return 0;
    sprite_batch_flush();
    // A negative n arrives as a large unsigned number, -1 as 4294967295. The engine's result is
    // returned unchanged.
    return engine3d_load_shader(engine_3d, uint32_t(n), vertex.text, fragment.text,
                                cmd_3d_shader_message);
}

void cmd_3d_set_uniform_float(const RtString& name, double value) {
    sprite_batch_flush();
    if (engine_3d) {
        engine3d_set_uniform_float(engine_3d, name.text, to_float(value), cmd_3d_shader_message);
    }
}
