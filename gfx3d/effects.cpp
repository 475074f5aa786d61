// Bump lighting through a dot3 texture combine and cel shading through a ramp texture with its
// black outline.
#include "gfx3d/effects.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "gfx2d/gfx2d.h"
#include "gfx3d/draw_gl.h"
#include "gfx3d/scene_switches.h"
#include "gfx3d/transforms.h"
#include "gfx3d/vec3.h"
#include "platform/gl_entry_points.h"

// Works out and draws the two light effects: bump lighting with a light vector per vertex, and cel
// shading with a ramp texture and a black outline. The order matters: effect_prepare stores the
// inverse matrix and the light in mesh coordinates in these two globals, effect_vertex_values
// reads the light for each vertex, effect_setup_units points the texture units at the results, and
// the outline comes after the mesh is drawn. Both globals hold the values of the last mesh
// prepared, so they must be set again for each mesh.
float object_matrix_inverse[16];
float effect_light_object[3];

namespace {

// The limits keep the ramp coordinate away from both ends of the texture.
constexpr float RAMP_S_MIN = 0.05f;
constexpr float RAMP_S_MAX = 0.95f;
constexpr float OUTLINE_SCALE = 0.003f;
constexpr float OUTLINE_MIN_WIDTH = 1e-7f;

// The fourth component of the result is dropped without a divide, which suits object matrices that
// only turn, scale and move.
Vec3 transform_point(const float m[16], const float p[3]) {
    const float in[4] = {p[0], p[1], p[2], 1.0f};
    float out[4];
    matrix_transform4(out, m, in);
    return Vec3{out[0], out[1], out[2]};
}

}  // namespace

// Gauss-Jordan in float with this pivot rule, so the light lands where it always has; the
// unprojection's inverse (object_collision.cpp) is by cofactors in double and rounds otherwise.
bool effect_invert_matrix(const float m[16], float out[16]) {
    // a[r][c] and the identity beside it, rows as arrays.
    float a[4][4], inv[4][4];
    // The input is read completely before out is written, so m and out may be the same array.
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            a[r][c] = m[4 * c + r];
            inv[r][c] = r == c ? 1.0f : 0.0f;
        }
    }
    for (int i = 0; i < 4; ++i) {
        int pivot = i;
        // Each row is compared with the diagonal entry, not with the best so far, so the last
        // larger row wins: for 1, 3, 2 in the column, the row holding 2 is taken. Choosing the
        // largest instead would change the rounding of the result.
        for (int j = i + 1; j < 4; ++j) {
            if (std::fabs(a[j][i]) > std::fabs(a[i][i])) pivot = j;
        }
        if (pivot != i) {
            for (int c = 0; c < 4; ++c) {
                std::swap(a[i][c], a[pivot][c]);
                std::swap(inv[i][c], inv[pivot][c]);
            }
        }
        const float p = a[i][i];
        // Only an exact 0 counts as singular; a tiny pivot goes through and gives very large
        // values.
        if (p == 0.0f) return false;
        for (int c = 0; c < 4; ++c) {
            a[i][c] /= p;
            inv[i][c] /= p;
        }
        // The column is cleared above and below the pivot, so a ends as the identity and no back
        // substitution is needed.
        for (int r = 0; r < 4; ++r) {
            if (r == i) continue;
            const float f = a[r][i];
            if (f == 0.0f) continue;
            for (int c = 0; c < 4; ++c) {
                a[r][c] -= f * a[i][c];
                inv[r][c] -= f * inv[i][c];
            }
        }
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) out[4 * c + r] = inv[r][c];
    }
    return true;
}

void effect_prepare(const Veviveve3D* engine, const float m[16]) {
    // A singular matrix (a scale of 0) has no inverse: the light goes through m itself.
    if (!effect_invert_matrix(m, object_matrix_inverse)) {
        std::memcpy(object_matrix_inverse, m, sizeof object_matrix_inverse);
    }
    vec3_store(effect_light_object, transform_point(object_matrix_inverse, engine->effect_light));
}

// Expects vertex to hold its final position and normal, as the light direction is taken from that
// position. The results go into the drawn copy, where kind 2 reuses the binormal's first two
// floats as texture coordinates.
void effect_vertex_values(const Veviveve3D* engine, const MeshObjectX* mesh, MeshVertex* vertex,
                          const float tangent[3], const float binormal[3]) {
    const Vec3 light =
        vec3_normalised(vec3_load(effect_light_object) - vec3_load(vertex->pos));
    const Vec3 normal = vec3_load(vertex->normal);
    if (engine->effect_kind == 1) {
        // Colours cannot be negative, so -1..1 is packed into 0..1: a dot product of -1 becomes 0,
        // 0 becomes 0.5 and 1 stays 1. The dot3 combine unpacks it again.
        vertex->light_vec[0] = vec3_dot(vec3_load(tangent), light) * 0.5f + 0.5f;
        vertex->light_vec[1] = vec3_dot(vec3_load(binormal), light) * 0.5f + 0.5f;
        vertex->light_vec[2] = vec3_dot(normal, light) * 0.5f + 0.5f;
    } else if (engine->effect_kind == 2) {
        float s = vec3_dot(light, vec3_normalised(normal));
        // Written as a negated test so that a NaN also ends at the lower limit.
        if (!(s >= RAMP_S_MIN)) s = RAMP_S_MIN;
        if (s > RAMP_S_MAX) s = RAMP_S_MAX;
        vertex->binormal[0] = s;
        // The half aims at the middle of a ramp row: with a row step of 0.25, palette index 1
        // gives 0.375, halfway between 0.25 and 0.5, so neighbouring rows do not mix.
        vertex->binormal[1] = (float(vertex->palette_index) + 0.5f) * mesh->ramp_row_step;
    }
}

bool effect_have_dot3() {
    return platform_gl_has_extension("GL_EXT_texture_env_dot3") ||
           platform_gl_has_extension("GL_ARB_texture_env_dot3");
}

void effect_setup_units(Veviveve3D* engine, MeshObjectX* mesh, const uint8_t* base,
                        const GrowArray<uint32_t>* textures) {
    if (engine->effect_kind == 1) {
        draw_select_unit(1);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        draw_texcoord_array(base, offsetof(MeshVertex, tex_u));
        draw_select_unit(0);
        // Unit 0 takes the dot product of the light vector, arriving as the primary colour, and
        // its bound texture; unit 1 then multiplies its own texture in. Without the extension,
        // unit 0 keeps its present mode.
        if (effect_have_dot3()) {
            const GLint dot3 = platform_gl_has_extension("GL_EXT_texture_env_dot3") ? GL_DOT3_RGB_EXT
                                                                           : GL_DOT3_RGB_ARB;
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, dot3);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PRIMARY_COLOR_ARB);
            glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
            glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_TEXTURE);
            glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
        }
        draw_texcoord_array(base, offsetof(MeshVertex, tex_u));
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(3, GL_FLOAT, MESH_VERTEX_STRIDE,
                       draw_array_pointer(base, offsetof(MeshVertex, light_vec)));
        return;
    }
    // The ramp goes on unit 1, addressed by the s and t stored in binormal, and the mesh's sprite
    // stays on unit 0. Without a sprite, unit 0 gets no coordinates. The binds need the matching
    // unit selected first.
    draw_select_unit(1);
    draw_bind_texture(mesh->ramp_texture);
    draw_texcoord_array(base, offsetof(MeshVertex, binormal));
    draw_select_unit(0);
    if (bound_sprite >= 0) {
        draw_bind_texture(
            draw_sprite_texture(engine->renderer, bound_sprite, bound_mipmapped, textures));
        draw_texcoord_array(base, offsetof(MeshVertex, tex_u));
    }
}

// The width grows with the eye's distance, which keeps the line about equally thick on screen. The
// eye is brought into mesh coordinates with object_matrix_inverse, so effect_prepare must have run
// for this mesh. Unscaled, a distance of 100 and a cone tangent of 0.5 give 100 * 0.5 * 0.003 =
// 0.15.
float effect_outline_width(const Veviveve3D* engine, const AnimFrame& frame, const float m[16]) {
    const Vec3 eye = transform_point(object_matrix_inverse, engine->eye);
    const float d = vec3_length_tol(eye - vec3_load(frame.centre));
    float w = d * engine->cone_tangent * OUTLINE_SCALE;
    // The width is divided once for the object's scale, however many levels are nested.
    if (!matrix_upper_identity(m)) {
        const float mean =
            (matrix_column_length(m, 0) + matrix_column_length(m, 1) + matrix_column_length(m, 2)) /
            3.0f;
        // Catches a scale of 0, or a NaN, before the division.
        if (!(mean * mean > 0.0f)) return 0.0f;
        w /= mean * mean;
    }
    // Far away the outline would swamp the mesh, so it is skipped beyond half the radius: at
    // radius 0.2, a width of 0.15 is over the limit of 0.1. The minimum below keeps 0 free to mean
    // skipped.
    if (!(w <= 0.5f * frame.radius)) return 0.0f;
    return w > OUTLINE_MIN_WIDTH ? w : OUTLINE_MIN_WIDTH;
}

void effect_outline_pass(Veviveve3D* engine, MeshObjectX* mesh, const AnimFrame& frame,
                         const float m[16], const GrowArray<uint32_t>* textures) {
    const float w = effect_outline_width(engine, frame, m);
    if (w == 0.0f) return;
    // Reversing the culling leaves only the faces turned away from the eye, so the enlarged copy
    // shows just as a rim around the mesh. This needs a cull mode other than 0, which mesh_draw
    // checks first.
    engine3d_set_cull_mode(engine, -engine->cull_mode);
    int32_t count = mesh->draw_buffer.count;
    if (count > frame.triangles.count) count = frame.triangles.count;
    MeshVertex* v = mesh->draw_buffer.data;
    for (int32_t k = 0; k < count; ++k) {
        // Moves the vertices in draw_buffer itself, which is possible because the mesh has already
        // been drawn from them. A position of 5 with normal 1 and width 0.15 becomes 5.15.
        for (int i = 0; i < 3; ++i) v[k].pos[i] += v[k].normal[i] * w;
    }
    const bool buffers = draw_have_buffers();
    const uint8_t* base = reinterpret_cast<const uint8_t*>(v);
    if (buffers) {
        // stream_vbo still holds the vertices as they were before the push, so it has to be filled
        // again.
        draw_upload_buffer(&mesh->stream_vbo, v, count, GL_STREAM_DRAW_ARB, true);
        base = nullptr;
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, MESH_VERTEX_STRIDE,
                    draw_array_pointer(base, offsetof(MeshVertex, pos)));
    if (gl_entry.glActiveTextureARB) {
        gl_entry.glActiveTextureARB(GL_TEXTURE1_ARB);
        glDisable(GL_TEXTURE_2D);
        gl_entry.glActiveTextureARB(GL_TEXTURE0_ARB);
    }
    glDisable(GL_TEXTURE_2D);
    gl_state_disable(GL_CAP_LIGHTING);
    gl_state_enable(GL_CAP_COLOR_MATERIAL);
    engine3d_colour_set(0.0f, 0.0f, 0.0f, 1.0f);
    glDepthFunc(GL_LEQUAL);
    glDrawArrays(GL_TRIANGLES, 0, count);
    // GL_LESS is GL's default depth test, and later drawing gets it back here; a different test
    // set by a caller would be lost.
    glDepthFunc(GL_LESS);
    glDisableClientState(GL_VERTEX_ARRAY);
    // The sprites bound before the draw come back, from the same list when a model set drew.
    if (engine->renderer) {
        renderer_bind_sprite_texture(engine->renderer, bound_sprite, bound_second_sprite,
                                     bound_mipmapped, textures ? textures->data : nullptr);
    }
    engine3d_set_cull_mode(engine, -engine->cull_mode);
    if (buffers) gl_entry.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}
