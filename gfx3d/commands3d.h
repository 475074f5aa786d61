// The dialect's 3D commands: thin wrappers over the one 3D engine (engine_3d) and the renderer
// (engine_renderer). Numbers arrive as doubles and are rounded to floats; colours given as
// numbers are truncated to 64-bit integers whose low 32 bits are the colour; flags count as 1
// when nonzero. Before start-up (no engine) every command does nothing and returns 0.
#pragma once

#include <cstdint>

#include "runtime/language_array.h"
#include "runtime/string_value.h"

// The layer's own state: the sprites bound for 3D drawing (-1 = none) and the cull mode last
// set through the commands. The mip-map flag is engine3d_use_mipmaps (gfx3d/engine3d.h).
extern int32_t cmd_3d_first_sprite;
extern int32_t cmd_3d_second_sprite;
extern int32_t cmd_3d_saved_cull_mode;
void cmd_3d_static_init();

// Modes and state.
void cmd_3d_enter_3d(double near_plane, double far_plane, double field_of_view);
void cmd_3d_end_3d();
void cmd_3d_set_textures(int32_t first, int32_t second);
void cmd_3d_set_texture_offset(double u, double v);
void cmd_3d_set_smoothing(int32_t mode);
void cmd_3d_set_cull_mode(int32_t mode);
void cmd_3d_set_depth_test(int32_t flag);
void cmd_3d_set_sphere_map(int32_t flag);
void cmd_3d_set_fog(double colour, double mode, double a, double b);

// Camera.
void cmd_3d_set_camera(double eye_x, double eye_y, double eye_z, double target_x,
                       double target_y, double target_z);
void cmd_3d_set_up_vector(double x, double y, double z);

// Object building, files and slots.
void cmd_3d_begin_object(int32_t n);
void cmd_3d_select_frame(int32_t n);
void cmd_3d_set_normal(double x, double y, double z);
void cmd_3d_add_vertex(double x, double y, double z, double u, double v, int32_t colour);
void cmd_3d_new_group();
void cmd_3d_end_object();
void cmd_3d_reset_frames(int32_t n);
void cmd_3d_scale_object(int32_t n, double x, double y, double z);
void cmd_3d_save_object(const RtString& name, int32_t n);
// Looks the name up on disk, then in the packed archive; a name found nowhere leaves slot n
// empty.
void cmd_3d_load_object(const RtString& name, int32_t n);
// The highest slot number not in use, -1 when all are.
int32_t cmd_3d_free_slot();

// Drawing (objects, frames, points and lines: gfx3d/commands3d_draw.h).
void cmd_3d_draw_axes(double x, double y, double z);
// Sprite n (taken as a signed 16-bit number) facing the camera; nothing for a negative n. The
// cull mode set through the commands is back in force afterwards.
void cmd_3d_draw_billboard(int32_t n, double x, double y, double z, double scale);
// A text in the current font at a 3D point; size 0 prints it flat at the projected point.
void cmd_3d_print_text(const RtString& text, double x, double y, double z, double size,
                       int32_t kerning);

// The transform stack.
void cmd_3d_rotate(double angle, double x, double y, double z);
void cmd_3d_set_position(double x, double y, double z);
void cmd_3d_set_scale(double x, double y, double z);
void cmd_3d_push_matrix();
void cmd_3d_pop_matrix();
// A one-dimensional array of 16 numbers, in GL order; any other shape does nothing.
void cmd_3d_multiply_matrix(RtArray* values);
// Fill a [16] array (redimensioned unless it is one already) in GL order.
void cmd_3d_get_view_matrix(RtArray* out);
void cmd_3d_get_object_matrix(RtArray* out);

// Collision, picking and projection. In debug mode the sphere and box tests draw the tested
// shape: red with width 5 on a hit, green with width 1 on a miss; the ray test draws the ray to
// its hit (green in front, yellow behind, width 5) or 1000 units long in red on a miss.
int32_t cmd_3d_collide_sphere(int32_t n, int32_t f, double radius, double x, double y, double z);
// The box's width, height and depth run along x, y and z.
int32_t cmd_3d_collide_box(int32_t n, int32_t f, double x, double y, double z, double width,
                           double height, double depth);
int32_t cmd_3d_sphere_in_box(double x, double y, double z, double radius, double width,
                             double height, double depth);
double cmd_3d_collide_ray(int32_t n, int32_t f, double x, double y, double z, double dx,
                          double dy, double dz);
int32_t cmd_3d_last_hit_triangle();
// Triangles of frame 0 over all meshes of slot n; 0 for a number outside the table.
int32_t cmd_3d_triangle_count(int32_t n);
// out becomes [3][9]: per vertex x, y, z, u, v (as stored), packed colour, normal x, y, z of
// triangle t of frame f counted across the slot's meshes; all zero when there is none.
void cmd_3d_triangle_data(int32_t n, int32_t f, int32_t t, RtArray* out);
// Window coordinates (y downwards) of a world point; 0 with the variables untouched when it
// cannot be projected.
int32_t cmd_3d_project(double x, double y, double z, double* out_x, double* out_y,
                       double* out_z);
// The world point under a window point (y downwards, z 0 near to 1 far).
int32_t cmd_3d_unproject(double x, double y, double z, double* out_x, double* out_y,
                         double* out_z);

// Shaders.
// -1, or any number outside 0 .. 254, switches shaders off.
void cmd_3d_use_shader(int32_t n);
// The shader message callback: in debug mode the text and a line feed go to the debugger.
void cmd_3d_shader_message(const char* text);
