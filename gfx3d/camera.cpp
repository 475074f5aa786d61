// Projection and view matrices and the set-up of 3D drawing.
#include "gfx3d/camera.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "gfx2d/gfx2d.h"
#include "gfx3d/frustum.h"
#include "gfx3d/scene_switches.h"
#include "gfx3d/transforms.h"
#include "gfx3d/vec3.h"

namespace {

// The widest culling cone: 89 degrees.
constexpr float MAX_CONE_ANGLE = 1.553343f;
constexpr float PI_F = 3.1415927f;

}  // namespace

// Column-major, and the sides of each pair must differ or the divisions fail. The -1 in out[11]
// makes clip w equal to -z, which gives the perspective divide. With n = 1 and f = 3, out[10] is
// -2 and out[14] is -3, so z = -1 lands on depth -1 and z = -3 on (6 - 3) / 3 = 1.
void frustum_matrix_build(float l, float r, float b, float t, float n, float f, float out[16]) {
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = 2.0f * n / (r - l);
    out[5] = 2.0f * n / (t - b);
    out[8] = (r + l) / (r - l);
    out[9] = (t + b) / (t - b);
    out[10] = -(f + n) / (f - n);
    out[11] = -1.0f;
    out[14] = -2.0f * f * n / (f - n);
}

// Clip w stays 1, so size does not change with distance and depth is linear: with n = 1 and f = 3,
// out[10] is -1 and out[14] is -2, taking z = -1 to -1 and z = -3 to 1.
void ortho_matrix_build(float l, float r, float b, float t, float n, float f, float out[16]) {
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = 2.0f / (r - l);
    out[5] = 2.0f / (t - b);
    out[10] = -2.0f / (f - n);
    out[12] = -(r + l) / (r - l);
    out[13] = -(t + b) / (t - b);
    out[14] = -(f + n) / (f - n);
    out[15] = 1.0f;
}

void look_at_build(float eye_x, float eye_y, float eye_z, float target_x, float target_y,
                   float target_z, float up_x, float up_y, float up_z, float out[16]) {
    const Vec3 eye{eye_x, eye_y, eye_z};
    // Points from the target back to the eye, because a GL camera looks along its negative z axis.
    const Vec3 z = vec3_normalised(eye - Vec3{target_x, target_y, target_z});
    const Vec3 x_raw = vec3_cross(Vec3{up_x, up_y, up_z}, z);
    // Recomputed from z and x, so the up vector need not be perpendicular to the view. It must not
    // be parallel to it, though: x_raw would then be zero and the matrix would flatten the scene.
    const Vec3 y = vec3_normalised(vec3_cross(z, x_raw));
    const Vec3 x = vec3_normalised(x_raw);
    // The axes fill the rows of a column-major matrix, so each one is spread over every fourth
    // element.
    out[0] = x.x;
    out[4] = x.y;
    out[8] = x.z;
    out[1] = y.x;
    out[5] = y.y;
    out[9] = y.z;
    out[2] = z.x;
    out[6] = z.y;
    out[10] = z.z;
    out[3] = 0.0f;
    out[7] = 0.0f;
    out[11] = 0.0f;
    // The eye expressed in the camera's axes and negated, because the rotation is applied before
    // this translation.
    out[12] = -vec3_dot(x, eye);
    out[13] = -vec3_dot(y, eye);
    out[14] = -vec3_dot(z, eye);
    out[15] = 1.0f;
}

// The array receives the projection alone. A screen turn already on the current GL matrix is
// combined there but does not show up in out.
void frustum_matrix(float l, float r, float b, float t, float n, float f, float out[16]) {
    frustum_matrix_build(l, r, b, t, n, f, out);
    glMultMatrixf(out);
}

void ortho_matrix(float l, float r, float b, float t, float n, float f, float out[16]) {
    ortho_matrix_build(l, r, b, t, n, f, out);
    glMultMatrixf(out);
}

void look_at_matrix(float eye_x, float eye_y, float eye_z, float target_x, float target_y,
                    float target_z, float up_x, float up_y, float up_z, float out[16]) {
    look_at_build(eye_x, eye_y, eye_z, target_x, target_y, target_z, up_x, up_y, up_z, out);
    glLoadMatrixf(out);
}

// An odd polynomial in u, evaluated from the innermost term outwards. It stays finite where the
// tangent has its pole: at u = pi / 2 it gives about 10.6.
float projection_tangent(float u) {
    float u2 = u * u;
    return u * (1.0f +
                u2 * (0.3333314f +
                      u2 * (0.1333924f +
                            u2 * (0.05337406f +
                                  u2 * (0.02456509f +
                                        u2 * (0.002900525f + u2 * 0.009516809f))))));
}

// engine3d_enter_3d puts this back to (0, 1, 0), so a different up vector has to be set after
// entering 3D and before the camera.
void engine3d_set_up_vector(Veviveve3D* engine, float x, float y, float z) {
    engine->up_vector[0] = x;
    engine->up_vector[1] = y;
    engine->up_vector[2] = z;
}

// Loads the view onto the current GL matrix, so GL_MODELVIEW must be current, as engine3d_enter_3d
// leaves it. The frustum update comes last, when eye, target and view matrix all describe the new
// camera.
void engine3d_set_camera(Veviveve3D* engine, float eye_x, float eye_y, float eye_z,
                         float target_x, float target_y, float target_z) {
    engine->eye[0] = eye_x;
    engine->eye[1] = eye_y;
    engine->eye[2] = eye_z;
    engine->target[0] = target_x;
    engine->target[1] = target_y;
    engine->target[2] = target_z;
    const float* up = engine->up_vector;
    look_at_matrix(eye_x, eye_y, eye_z, target_x, target_y, target_z, up[0], up[1], up[2],
                   engine->view_matrix);
    transform_reset_stack(engine);
    engine3d_update_frustum(engine);
}

namespace {

// The viewport and the matrix the projection is multiplied onto; returns the aspect ratio of
// the upright drawing area.
float set_viewport_and_turn(OpenGLVeviveve* renderer) {
    // Copied at once, because the returned pointer leads to a static record that the next call
    // overwrites.
    const ViewportRecord v = *renderer_get_viewport(renderer);
    // An empty rectangle (nothing set yet) keeps the matrices finite.
    float aspect = v.w > 0 && v.h > 0 ? float(v.w) / float(v.h) : 1.0f;
    // The drawing rectangle mapped as the 2D viewport maps it; the turn it loads then shows the
    // upright picture in it.
    renderer_load_oriented_viewport(renderer, v.x, v.y, v.w, v.h);
    return aspect;
}

}  // namespace

void engine3d_enter_3d(Veviveve3D* engine, float near_plane, float far_plane,
                       float field_of_view) {
    OpenGLVeviveve* renderer = engine->renderer;
    if (renderer) renderer->clear_depth_once = 1;
    engine3d_set_shadow_pass(engine, 0);

    // The whole field of view plus 5 degrees serves as the cone angle, while the projection
    // spreads only half of it to each side of the axis. A field of view of 60 gives 65 degrees;
    // above 84 the limit of 89 applies, short of the tangent's pole at 90.
    float cone_angle = field_of_view + 5.0f;
    engine->cone_tangent = cone_angle > 89.0f ? std::tan(MAX_CONE_ANGLE)
                                              : std::tan(cone_angle * DEGREES_TO_RADIANS);

    engine->up_vector[0] = 0.0f;
    engine->up_vector[1] = 1.0f;
    engine->up_vector[2] = 0.0f;
    engine->near_plane = near_plane;
    engine->far_plane = far_plane;

    float aspect = 1.0f;
    if (renderer) {
        aspect = set_viewport_and_turn(renderer);
    } else {
        // Without a renderer there is no viewport or turn to load, so the projection starts from
        // the identity with an aspect ratio of 1.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
    }

    if (field_of_view > 0.0f) {
        // Dividing by 360 halves the angle and turns it into radians in one step. For 90 degrees
        // and near_plane = 1, e is 1, and an aspect of 1.5 gives a near rectangle 3 wide and 2
        // high.
        float e = near_plane * projection_tangent(field_of_view * PI_F / 360.0f);
        frustum_matrix(-aspect * e, aspect * e, -e, e, near_plane, far_plane,
                       engine->projection_matrix);
    } else if (field_of_view < 0.0f) {
        // The sign only selects the parallel projection; the size uses the angle without it. For
        // -90 degrees and near_plane = 0.1, e is 100 * 0.1 * 1 = 10, so 20 units fit in the
        // height.
        float e = 100.0f * near_plane * projection_tangent(-field_of_view * PI_F / 360.0f);
        ortho_matrix(-aspect * e, aspect * e, -e, e, near_plane, far_plane,
                     engine->projection_matrix);
        // Replaces the tangent computed above, which came from a negative angle plus 5 and does
        // not suit a parallel view.
        engine->cone_tangent = std::tan(MAX_CONE_ANGLE);
    } else {
        // A zero field of view has no extent to project; keep the plain turn so that the
        // matrices stay finite.
        matrix_identity(engine->projection_matrix);
        engine->cone_tangent = std::tan(MAX_CONE_ANGLE);
    }

    // Must follow the projection and precede look_at_matrix below, which would otherwise overwrite
    // the projection with the view.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    // These switches are set outright, so 3D drawing starts the same way whatever was drawn
    // before. Fog, lighting and normalising start off, and a caller that needs them must turn them
    // on after entering.
    gl_state_enable(GL_CAP_CULL_FACE);
    glFrontFace(GL_CCW);
    gl_state_disable(GL_CAP_FOG);
    gl_state_disable(GL_CAP_LINE_SMOOTH);
    gl_state_disable(GL_CAP_POINT_SMOOTH);
    gl_state_disable(GL_CAP_POLYGON_SMOOTH);
    gl_state_disable(GL_CAP_POLYGON_OFFSET_POINT);
    gl_state_disable(GL_CAP_AUTO_NORMAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    gl_state_disable(GL_CAP_STENCIL_TEST);
    gl_state_disable(GL_CAP_NORMALIZE);
    gl_state_disable(GL_CAP_LIGHTING);
    glShadeModel(GL_SMOOTH);
    gl_state_enable(GL_CAP_DITHER);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
    engine3d_set_depth_test(engine, 1);

    engine->sphere_map = 0;
    engine->effect_active = 0;
    transform_reset_stack(engine);
    engine3d_set_cull_mode(engine, 0);
    engine3d_set_texture_offset(engine, 0.0f, 0.0f);
    if (renderer) renderer_bind_sprite_texture(renderer, -1, -1, 0, nullptr);

    // The default camera sits at the origin and looks along negative z. With the up vector reset
    // above, its view matrix is the identity.
    engine->eye[0] = 0.0f;
    engine->eye[1] = 0.0f;
    engine->eye[2] = 0.0f;
    engine->target[0] = 0.0f;
    engine->target[1] = 0.0f;
    engine->target[2] = -1.0f;
    const float* up = engine->up_vector;
    look_at_matrix(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, up[0], up[1], up[2], engine->view_matrix);
    transform_reset_stack(engine);
    engine3d_update_frustum(engine);
}
