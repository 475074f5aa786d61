// The 3D command layer: argument conversion and the few commands that keep state of their own,
// search the slot table or fill language arrays.
#include "gfx3d/commands3d.h"

#include <cmath>

#include "globals/engine_globals.h"
#include "gfx2d/gfx2d.h"
#include "gfx3d/camera.h"
#include "gfx3d/debug_shapes.h"
#include "gfx3d/draw.h"
#include "gfx3d/engine3d.h"
#include "gfx3d/mesh_finish.h"
#include "gfx3d/model_binary.h"
#include "gfx3d/object_build.h"
#include "gfx3d/object_collision.h"
#include "gfx3d/scene_switches.h"
#include "gfx3d/shaders.h"
#include "gfx3d/shadow_volume.h"
#include "gfx3d/transforms.h"
#include "gfx3d/vec3.h"
#include "runtime/number_convert.h"
#include "runtime/runtime_error.h"
#include "system/archive_finder.h"

// Turns the language's doubles and integers into the floats, flags and colours the engine and
// renderer take, and forwards the calls behind null checks. engine_3d and engine_renderer are
// tested separately, since some commands need one and some need both. The sprite pair and the
// saved cull mode are shared between commands: cmd_3d_enter_3d resets them, cmd_3d_set_textures
// and cmd_3d_set_cull_mode change them, and texture binding and billboards read them back. Many
// commands call sprite_batch_flush before they draw or change drawing state, so that sprites
// already queued do not come out under the new state.
int32_t cmd_3d_first_sprite = -1;
int32_t cmd_3d_second_sprite = -1;
int32_t cmd_3d_saved_cull_mode = 0;

// Sets only variables, the mip-map flag of the engine's header among them. No texture is bound and
// no engine state changes until a later command passes these values on.
void cmd_3d_static_init() {
    cmd_3d_first_sprite = -1;
    cmd_3d_second_sprite = -1;
    engine3d_use_mipmaps = 0;
    cmd_3d_saved_cull_mode = 0;
}

namespace {

// Red is the lowest byte and green the next, which is why yellow, 0x00FFFF, has both full. The
// sphere and box tests share this pair; the ray test has three colours because its result has a
// sign.
constexpr int32_t DEBUG_HIT_COLOUR = 0x0000FF;   // red
constexpr int32_t DEBUG_MISS_COLOUR = 0x00FF00;  // green
constexpr uint32_t RAY_FRONT_COLOUR = 0x00FF00;   // green
constexpr uint32_t RAY_BEHIND_COLOUR = 0x00FFFF;  // yellow
constexpr uint32_t RAY_MISS_COLOUR = 0x0000FF;    // red
constexpr float RAY_MISS_LENGTH = 1000.0f;

// A float holds 24 significant bits, so large whole numbers lose their last digits here: 16777217
// becomes 16777216.
float to_float(double value) { return static_cast<float>(value); }

// Going through 64 bits lets both ways of writing a colour end in the same bits: 4294967295 and -1
// both give 0xFFFFFFFF.
uint32_t to_colour(double value) { return static_cast<uint32_t>(double_to_int64(value)); }

// The slot behind a number the program gave, or null outside the table or before start-up.
ObjectSlot* program_slot(int32_t n) { return engine_3d ? engine3d_slot(engine_3d, n) : nullptr; }

// An array that is [16] already is kept; anything else becomes a fresh [16].
void size_matrix_array(RtArray* out) {
    // d1 is 0 for a one-dimensional array, so a [16][2] array is redimensioned although its first
    // extent matches.
    if (out->d0 != 16 || out->d1 != 0) array_dim_float(out, 16);
}

// Sizing comes first so that indices 0 to 15 all exist when the elements are written; an array of
// another shape loses its old contents.
void copy_matrix_out(const float m[16], RtArray* out) {
    size_matrix_array(out);
    for (int32_t i = 0; i < 16; ++i) *array_element_float(out, i) = m[i];
}

// Needs only the renderer, so it also works where engine_3d is null. The function of the same name
// in commands3d_draw.cpp does the same bind but leaves out the filter step.
void bind_layer_textures() {
    if (!engine_renderer) return;
    renderer_bind_sprite_texture(engine_renderer, cmd_3d_first_sprite, cmd_3d_second_sprite,
                                 engine3d_use_mipmaps, nullptr);
    renderer_apply_texture_filter(engine_renderer);
}

// A current shader samples texture units 0 and 1.
void set_shader_samplers() {
    // engine_3d is used unchecked here, so callers must test it first, as both present ones do. A
    // negative current_shader means no shader is on, and there are no uniforms to set.
    if (engine_3d->current_shader < 0) return;
    engine3d_set_uniform_int(engine_3d, "TextureID1", 0, nullptr);
    engine3d_set_uniform_int(engine_3d, "TextureID2", 1, nullptr);
}

}  // namespace

// Starts 3D drawing from known settings: no culling, no lights in the mask, no effect and no
// sprites. Textures and cull mode therefore have to be chosen after this call, as earlier choices
// are dropped. The saved cull mode is cleared together with the engine's, or the next billboard
// would bring the old one back.
void cmd_3d_enter_3d(double near_plane, double far_plane, double field_of_view) {
    if (!engine_3d) return;
    sprite_batch_flush();
    engine3d_end_shadow_pass(engine_3d);
    engine3d_enter_3d(engine_3d, to_float(near_plane), to_float(far_plane),
                      to_float(field_of_view));
    cmd_3d_saved_cull_mode = 0;
    engine3d_set_cull_mode(engine_3d, 0);
    engine_3d->light_mask = 0;
    engine_3d->effect_active = 0;
    cmd_3d_first_sprite = -1;
    cmd_3d_second_sprite = -1;
    bind_layer_textures();
    set_shader_samplers();
}

// The sprite pair and the saved cull mode survive this call; they are cleared on the next
// cmd_3d_enter_3d.
void cmd_3d_end_3d() {
    if (!engine_3d) return;
    sprite_batch_flush();
    engine3d_set_shadow_pass(engine_3d, 0);
    if (engine_renderer) renderer_reset_2d_state(engine_renderer);
}

// The numbers are stored even when nothing can be bound yet, and the drawing commands read them
// again later. The samplers are set again because they belong to the current shader, which may
// have changed since the last call.
void cmd_3d_set_textures(int32_t first, int32_t second) {
    cmd_3d_first_sprite = first;
    cmd_3d_second_sprite = second;
    bind_layer_textures();
    if (engine_3d) set_shader_samplers();
}

void cmd_3d_set_texture_offset(double u, double v) {
    sprite_batch_flush();
    if (engine_3d) engine3d_set_texture_offset(engine_3d, to_float(u), to_float(v));
}

void cmd_3d_set_smoothing(int32_t mode) {
    // The remainder keeps the sign of mode, so the stored value lies in -2 .. 2: 4 stores 1, 3
    // stores 0 and -4 stores -1.
    if (engine_3d) engine_3d->smoothing_mode = mode % 3;
}

// Only the sign of mode counts: 7 becomes 1 and -3 becomes -1. The copy kept here is what
// cmd_3d_draw_billboard restores, so a cull mode set directly on the engine would be lost after a
// billboard.
void cmd_3d_set_cull_mode(int32_t mode) {
    sprite_batch_flush();
    int32_t m = mode > 0 ? 1 : (mode < 0 ? -1 : 0);
    cmd_3d_saved_cull_mode = m;
    if (engine_3d) engine3d_set_cull_mode(engine_3d, m);
}

void cmd_3d_set_depth_test(int32_t flag) {
    sprite_batch_flush();
    if (engine_3d) engine3d_set_depth_test(engine_3d, flag != 0 ? 1 : 0);
}

void cmd_3d_set_sphere_map(int32_t flag) {
    if (engine_3d) engine_3d->sphere_map = flag != 0 ? 1 : 0;
}

void cmd_3d_set_fog(double colour, double mode, double a, double b) {
    if (!engine_3d) return;
    sprite_batch_flush();
    // The cast to a signed type keeps the 32 colour bits: 0xFF000000 travels as -16777216.
    engine3d_set_fog(engine_3d, static_cast<int32_t>(to_colour(colour)), double_to_int32(mode),
                     to_float(a), to_float(b));
}

void cmd_3d_set_camera(double eye_x, double eye_y, double eye_z, double target_x,
                       double target_y, double target_z) {
    if (!engine_3d) return;
    sprite_batch_flush();
    engine3d_set_camera(engine_3d, to_float(eye_x), to_float(eye_y), to_float(eye_z),
                        to_float(target_x), to_float(target_y), to_float(target_z));
}

void cmd_3d_set_up_vector(double x, double y, double z) {
    if (engine_3d) engine3d_set_up_vector(engine_3d, to_float(x), to_float(y), to_float(z));
}

// Opens a building sequence that cmd_3d_end_object closes. The calls between them carry no slot
// number, since the engine remembers which object is being built; they only make sense inside such
// a sequence. Both this call and cmd_3d_new_group ask for strip groups.
void cmd_3d_begin_object(int32_t n) {
    if (engine_3d) engine3d_begin_object(engine_3d, n, MESH_GROUP_STRIP);
}

void cmd_3d_select_frame(int32_t n) {
    if (engine_3d) engine3d_select_frame(engine_3d, n);
}

void cmd_3d_set_normal(double x, double y, double z) {
    if (engine_3d) engine3d_set_normal(engine_3d, to_float(x), to_float(y), to_float(z));
}

void cmd_3d_add_vertex(double x, double y, double z, double u, double v, int32_t colour) {
    if (!engine_3d) return;
    engine3d_add_vertex(engine_3d, to_float(x), to_float(y), to_float(z), to_float(u),
                        to_float(v), static_cast<uint32_t>(colour));
}

void cmd_3d_new_group() {
    if (engine_3d) engine3d_begin_group(engine_3d, MESH_GROUP_STRIP);
}

void cmd_3d_end_object() {
    sprite_batch_flush();
    if (engine_3d) engine3d_end_object(engine_3d);
}

void cmd_3d_reset_frames(int32_t n) {
    sprite_batch_flush();
    if (engine_3d) engine3d_reset_object_frames(engine_3d, n);
}

// Works on the stored meshes themselves through pointers into the slot, so repeated calls
// multiply: scaling by 2 and then by 3 leaves the object 6 times its size. cmd_3d_set_scale, by
// contrast, goes to the transform stack and leaves the meshes alone.
void cmd_3d_scale_object(int32_t n, double x, double y, double z) {
    ObjectSlot* slot = program_slot(n);
    if (!slot) return;
    for (int32_t i = 0; i < slot->meshes.count; ++i) {
        mesh_scale(&slot->meshes.data[i], to_float(x), to_float(y), to_float(z));
    }
}

void cmd_3d_save_object(const RtString& name, int32_t n) {
    sprite_batch_flush();
    if (engine_3d) engine3d_save_object(engine_3d, name.text, n);
}

void cmd_3d_load_object(const RtString& name, int32_t n) {
    if (!engine_3d) return;
    sprite_batch_flush();
    // This call comes before the lookup, so it takes effect whether or not the name is found. The
    // second load runs only with a path that the lookup has filled in.
    engine3d_load_object(engine_3d, "", n);
    char resolved[1024];
    if (archive_finder_lookup(media_finder, name.text, resolved, true)) {
        engine3d_load_object(engine_3d, resolved, n);
    }
}

// Searches from the top of the table down and reserves nothing, so two calls in a row return the
// same number until something occupies that slot.
int32_t cmd_3d_free_slot() {
    if (!engine_3d) return -1;
    for (int32_t n = engine_3d->objects.count - 1; n >= 0; --n) {
        if (engine_3d->objects.data[n].in_use == 0) return n;
    }
    return -1;
}

void cmd_3d_draw_axes(double x, double y, double z) {
    sprite_batch_flush();
    if (engine_3d) engine3d_draw_axes(engine_3d, to_float(x), to_float(y), to_float(z));
}

void cmd_3d_draw_billboard(int32_t n, double x, double y, double z, double scale) {
    if (!engine_3d || !engine_renderer || n < 0) return;
    sprite_batch_flush();
    // The billboard quad is wound counter-clockwise towards the camera.
    engine3d_set_cull_mode(engine_3d, -1);
    renderer_draw_billboard(engine_renderer, int16_t(n), to_float(x), to_float(y), to_float(z),
                            to_float(scale));
    // The temporary mode was set on the engine directly, which left the saved value untouched, so
    // the program's own choice can be put back from it.
    engine3d_set_cull_mode(engine_3d, cmd_3d_saved_cull_mode);
}

void cmd_3d_print_text(const RtString& text, double x, double y, double z, double size,
                       int32_t kerning) {
    // Text needs the renderer and the current font but not the 3D engine, hence the different
    // check.
    if (!engine_renderer) return;
    font_print_3d(engine_renderer, current_font, text.text, to_float(x), to_float(y),
                  to_float(z), to_float(size), kerning);
}

void cmd_3d_rotate(double angle, double x, double y, double z) {
    if (!engine_3d) return;
    transform_rotate(engine_3d, to_float(angle), to_float(x), to_float(y), to_float(z));
}

void cmd_3d_set_position(double x, double y, double z) {
    if (engine_3d) transform_set_position(engine_3d, to_float(x), to_float(y), to_float(z));
}

void cmd_3d_set_scale(double x, double y, double z) {
    if (engine_3d) transform_set_scale(engine_3d, to_float(x), to_float(y), to_float(z));
}

void cmd_3d_push_matrix() {
    if (engine_3d) transform_push(engine_3d);
}

void cmd_3d_pop_matrix() {
    if (engine_3d) transform_pop(engine_3d);
}

void cmd_3d_multiply_matrix(RtArray* values) {
    // Checking the shape first keeps the sixteen reads below within the array's bounds.
    if (!engine_3d || values->d0 != 16 || values->d1 != 0) return;
    float m[16];
    for (int32_t i = 0; i < 16; ++i) m[i] = to_float(*array_element_float(values, i));
    transform_queue_matrix(engine_3d, m);
}

void cmd_3d_get_view_matrix(RtArray* out) {
    if (engine_3d) copy_matrix_out(engine_3d->view_matrix, out);
}

void cmd_3d_get_object_matrix(RtArray* out) {
    if (!engine_3d) return;
    // Transforms may still be queued, for instance by cmd_3d_multiply_matrix, so the matrix is
    // brought up to date before it is read.
    engine3d_update_object_matrix(engine_3d);
    copy_matrix_out(transform_current(engine_3d)->matrix, out);
}

// The debug sphere uses the same rounded centre and radius as the test, so the picture shows
// exactly what was tested. It is drawn after the test and cannot change the result.
int32_t cmd_3d_collide_sphere(int32_t n, int32_t f, double radius, double x, double y, double z) {
    if (!engine_3d) return 0;
    const float r = to_float(radius);
    const float centre[3] = {to_float(x), to_float(y), to_float(z)};
    uint8_t hit = engine3d_collide_sphere(engine_3d, n, f, r, centre[0], centre[1], centre[2]);
    if (debug_mode) {
        sprite_batch_flush();
        engine3d_draw_debug_sphere(engine_3d, centre, r, hit ? DEBUG_HIT_COLOUR : DEBUG_MISS_COLOUR,
                                   hit ? 5 : 1);
    }
    return hit ? 1 : 0;
}

int32_t cmd_3d_collide_box(int32_t n, int32_t f, double x, double y, double z, double width,
                           double height, double depth) {
    if (!engine_3d) return 0;
    const float centre[3] = {to_float(x), to_float(y), to_float(z)};
    // The three half axes are along x, z and y in that order. A box 4 wide, 6 high and 2 deep
    // gives (2, 0, 0), (0, 0, 1) and (0, 3, 0).
    const float a[3] = {to_float(width / 2), 0, 0};
    const float b[3] = {0, 0, to_float(depth / 2)};
    const float c[3] = {0, to_float(height / 2), 0};
    uint8_t hit = engine3d_collide_box(engine_3d, n, f, centre, a, b, c);
    if (debug_mode) {
        sprite_batch_flush();
        engine3d_draw_debug_box(engine_3d, centre, a, b, c,
                                hit ? DEBUG_HIT_COLOUR : DEBUG_MISS_COLOUR, hit ? 5 : 1);
    }
    return hit ? 1 : 0;
}

int32_t cmd_3d_sphere_in_box(double x, double y, double z, double radius, double width,
                             double height, double depth) {
    if (!engine_3d) return 0;
    // Full sizes are halved here as in the box test, and the comparison turns the engine's answer
    // into 0 or 1.
    return engine3d_sphere_in_box(engine_3d, to_float(x), to_float(y), to_float(z),
                                  to_float(radius), to_float(width) / 2, to_float(height) / 2,
                                  to_float(depth) / 2) != 0;
}

// The sign of the result carries meaning: positive is a hit in front of the start, negative one
// behind it, and 0 a miss. A negative distance also makes the debug line run backwards from the
// start, to the hit.
double cmd_3d_collide_ray(int32_t n, int32_t f, double x, double y, double z, double dx,
                          double dy, double dz) {
    if (!engine_3d) return 0.0;
    const float from[3] = {to_float(x), to_float(y), to_float(z)};
    const Vec3 direction{to_float(dx), to_float(dy), to_float(dz)};
    float distance = engine3d_collide_ray(engine_3d, n, f, from[0], from[1], from[2],
                                          direction.x, direction.y, direction.z);
    if (debug_mode) {
        sprite_batch_flush();
        // The line ends at the hit point whatever the direction's length, or runs 1000 units on.
        const float length = distance != 0.0f ? distance : RAY_MISS_LENGTH;
        float to[3];
        vec3_store(to, vec3_load(from) + length * vec3_normalised(direction));
        const uint32_t colour = distance > 0.0f   ? RAY_FRONT_COLOUR
                                : distance < 0.0f ? RAY_BEHIND_COLOUR
                                                  : RAY_MISS_COLOUR;
        engine3d_draw_line(engine_3d, from, to, colour, distance != 0.0f ? 5.0f : 1.0f);
    }
    return distance;
}

int32_t cmd_3d_last_hit_triangle() { return engine3d_last_hit_triangle(); }

int32_t cmd_3d_triangle_count(int32_t n) {
    const ObjectSlot* slot = program_slot(n);
    if (!slot) return 0;
    // The lists hold three entries per triangle, so entries are summed first and divided once:
    // lists of 12 and 6 entries give 6 triangles.
    int64_t vertices = 0;
    for (int32_t i = 0; i < slot->meshes.count; ++i) {
        const MeshObjectX& mesh = slot->meshes.data[i];
        if (mesh.frames.count > 0) vertices += mesh.frames.data[0].triangles.count;
    }
    return static_cast<int32_t>(vertices / 3);
}

void cmd_3d_triangle_data(int32_t n, int32_t f, int32_t t, RtArray* out) {
    // Done before any check, so that the caller gets a [3][9] array even when the triangle does
    // not exist.
    array_dim_float(out, 3, 9);
    const ObjectSlot* slot = program_slot(n);
    if (!slot || f < 0 || t < 0) return;
    int32_t first = 0;  // number of the first triangle of the current mesh
    for (int32_t i = 0; i < slot->meshes.count; ++i) {
        const MeshObjectX& mesh = slot->meshes.data[i];
        if (f >= mesh.frames.count) continue;
        const GrowArray<MeshVertex>& list = mesh.frames.data[f].triangles;
        const int32_t triangles = list.count / 3;
        // t is never below first here, because a mesh is passed over only when t lies beyond its
        // triangles. With meshes of 4 and 6 triangles and t = 5, the first is passed, first
        // becomes 4, and triangle 1 of the second starts at entry 3. Meshes without frame f are
        // skipped and take up no numbers.
        if (t - first < triangles) {
            const MeshVertex* v = &list.data[3 * (t - first)];
            for (int32_t k = 0; k < 3; ++k) {
                const double row[9] = {v[k].pos[0],    v[k].pos[1],    v[k].pos[2],
                                       v[k].tex_u,     v[k].tex_v,     double(v[k].colour),
                                       v[k].normal[0], v[k].normal[1], v[k].normal[2]};
                for (int32_t j = 0; j < 9; ++j) *array_element_float(out, k, j) = row[j];
            }
            return;
        }
        first += triangles;
    }
}

// Results go into locals first, so the caller's variables change only on success. The viewport and
// both matrices are read at the time of the call, so the answer follows the current camera.
int32_t cmd_3d_project(double x, double y, double z, double* out_x, double* out_y,
                       double* out_z) {
    if (!engine_3d || !engine_renderer) return 0;
    float wx, wy, wz;
    if (!project_point(to_float(x), to_float(y), to_float(z), &wx, &wy, &wz,
                       *renderer_get_viewport(engine_renderer), engine_3d->projection_matrix,
                       engine_3d->view_matrix)) {
        return 0;
    }
    *out_x = wx;
    *out_y = wy;
    *out_z = wz;
    return 1;
}

int32_t cmd_3d_unproject(double x, double y, double z, double* out_x, double* out_y,
                         double* out_z) {
    if (!engine_3d || !engine_renderer) return 0;
    const int32_t height = engine_renderer->height;
    // Window y is turned upwards; the viewport's lower edge, counted from the window's bottom,
    // goes with it so that a viewport away from the bottom edge maps back correctly.
    ViewportRecord viewport = *renderer_get_viewport(engine_renderer);
    // Only the local copy is changed, not the renderer's record. In a window 600 high, a viewport
    // at y 0 with height 400 gets a lower edge of 200, and window row 0 becomes 599.
    viewport.y = height - viewport.y - viewport.h;
    float wx, wy, wz;
    if (!unproject_point(to_float(x), to_float(double(height) - 1.0 - y), to_float(z), &wx, &wy,
                         &wz, viewport, engine_3d->projection_matrix, engine_3d->view_matrix)) {
        return 0;
    }
    *out_x = wx;
    *out_y = wy;
    *out_z = wz;
    return 1;
}

void cmd_3d_use_shader(int32_t n) {
    sprite_batch_flush();
    if (engine_3d) engine3d_use_shader(engine_3d, n);
}

// Handed to the engine as a callback by the shader commands in commands3d_draw.cpp. Outside debug
// mode messages are dropped, so a failure then shows only in what the command returns, if
// anything.
void cmd_3d_shader_message(const char* text) {
    if (!debug_mode) return;
    RtString line(text);
    string_append_text(&line, "\n");
    debug_print(line);
}
