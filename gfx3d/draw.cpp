// Mesh and object drawing, 3D points and lines.
#include "gfx3d/draw.h"

#include <cmath>
#include <cstring>

#include "gfx2d/gfx2d.h"
#include "gfx3d/draw_gl.h"
#include "gfx3d/effects.h"
#include "gfx3d/lights.h"
#include "gfx3d/mesh_finish.h"
#include "gfx3d/shadow_volume.h"
#include "gfx3d/transforms.h"
#include "platform/gl_entry_points.h"

namespace {

// Draws a slot's meshes through GL vertex arrays, and single points and lines through glBegin. For
// a mesh, two frames are picked, the bounding sphere is culled, and either a frame's own vertices
// or a blended copy in draw_buffer goes to GL under the object matrix. A vertex buffer has to be
// bound before the array pointers are set, because they are then offsets into it. Texture units,
// client arrays and the current colour are GL state shared by these steps, so the helpers finish
// on unit 0. The clamp below needs a count of at least 1; with 0 it would give -1.
int32_t clamp_frame(int32_t i, int32_t count) {
    if (i < 0) return 0;
    if (i >= count) return count - 1;
    return i;
}

// The per-vertex pass: base frame B copied whole, blended toward it from A when t is not 0, the
// effect values and the texture offset added. Entries beyond either frame's list are not read.
void fill_draw_buffer(Veviveve3D* engine, MeshObjectX* mesh, const AnimFrame& first,
                      const AnimFrame& base, float t, int32_t count, bool effect) {
    // The effect values are only used through a second texture unit, so without multitexture calls
    // they are not worked out.
    const bool effect_values = effect && gl_entry.glMultiTexCoord2fARB != nullptr;
    const float du = engine->texture_offset[0];
    const float dv = engine->texture_offset[1];
    MeshVertex* out = mesh->draw_buffer.data;
    for (int32_t k = 0; k < count; ++k) {
        MeshVertex& v = out[k];
        // The whole entry is copied afresh on each draw, so colours, texture coordinates and
        // palette index come from B, and neither the texture offset nor an outline push from the
        // last draw builds up.
        v = base.triangles.data[k];
        const MeshVertex* a = k < first.triangles.count ? &first.triangles.data[k] : nullptr;
        const bool blend = t != 0.0f && a != nullptr;
        if (blend) {
            for (int i = 0; i < 3; ++i) {
                // With A at 2, B at 4 and t = 0.25 this gives 2.5. The blended normal is not
                // brought back to unit length here.
                v.pos[i] = a->pos[i] + (v.pos[i] - a->pos[i]) * t;
                v.normal[i] = a->normal[i] + (v.normal[i] - a->normal[i]) * t;
            }
        }
        if (effect_values) {
            float tangent[3], binormal[3];
            // A blended vertex takes its tangent frame from A, an unblended one from B. The values
            // are copied out first because frame_entry can be v itself, whose binormal is
            // overwritten for kind 2.
            const MeshVertex& frame_entry = blend ? *a : v;
            std::memcpy(tangent, frame_entry.tangent, sizeof tangent);
            std::memcpy(binormal, frame_entry.binormal, sizeof binormal);
            effect_vertex_values(engine, mesh, &v, tangent, binormal);
        }
        v.tex_u += du;
        v.tex_v += dv;
    }
}

// Unit 1 takes the second sprite, unit 0 the first, each with its coordinates.
void setup_sprite_units(const OpenGLVeviveve* renderer, const uint8_t* base,
                        const GrowArray<uint32_t>* textures) {
    // Without a first sprite the mesh gets no texture coordinates at all, even if a second sprite
    // is bound.
    if (bound_sprite < 0) return;
    const bool client = gl_entry.glClientActiveTextureARB != nullptr;
    if (bound_second_sprite >= 0 && client) {
        draw_select_unit(1);
        draw_bind_texture(draw_sprite_texture(renderer, bound_second_sprite, bound_mipmapped,
                                              textures));
        draw_texcoord_array(base, offsetof(MeshVertex, tex_u));
    }
    // Unit 0 is set up last so that it stays the selected unit for the code that follows.
    if (client) draw_select_unit(0);
    draw_bind_texture(draw_sprite_texture(renderer, bound_sprite, bound_mipmapped, textures));
    draw_texcoord_array(base, offsetof(MeshVertex, tex_u));
}

// The texture-coordinate switch belongs to the selected client unit, so it is turned off once on
// unit 1 and once on unit 0, ending on unit 0. Disabling an array that was never enabled is
// harmless in GL. The buffer is unbound because later pointers into memory would otherwise be read
// as offsets into it.
void disable_client_arrays(bool buffers) {
    glDisableClientState(GL_VERTEX_ARRAY);
    if (gl_entry.glClientActiveTextureARB) {
        gl_entry.glClientActiveTextureARB(GL_TEXTURE1_ARB);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        gl_entry.glClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    if (buffers) gl_entry.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

// Needs effect_prepare and fill_draw_buffer to have run: facing is tested on the base frame's
// triangles against effect_light_object, while the volume is built from the positions in
// draw_buffer. Both are in the mesh's own coordinates, so the object matrix is applied around the
// draw.
void draw_shadow_caster(Veviveve3D* engine, MeshObjectX* mesh, const AnimFrame& base) {
    glPushMatrix();
    engine3d_apply_object_matrix(engine);
    mesh_mark_light_facing(mesh, base.triangles, effect_light_object);
    if (engine->renderer) renderer_bind_sprite_texture(engine->renderer, -1, -1, 0, nullptr);
    mesh_draw_shadow_volume(mesh, mesh->draw_buffer, effect_light_object, 1);
    glPopMatrix();
}

}  // namespace

// GL helpers.

float matrix_column_length(const float m[16], int c) {
    // Matrices are stored by columns, so column 1 is m[4], m[5], m[6]; with 0, 3, 0 there, the
    // scale along y is 3.
    return std::sqrt(m[4 * c] * m[4 * c] + m[4 * c + 1] * m[4 * c + 1] +
                     m[4 * c + 2] * m[4 * c + 2]);
}

bool draw_have_buffers() {
    return gl_entry.glGenBuffersARB && gl_entry.glBindBufferARB && gl_entry.glBufferDataARB;
}

// Array pointers follow the client unit, while texture binds and environment settings follow the
// server unit, so both are moved together. The unit names are consecutive, which lets unit 1 be
// GL_TEXTURE0_ARB + 1.
void draw_select_unit(int32_t unit) {
    const GLenum name = GLenum(GL_TEXTURE0_ARB + unit);
    if (gl_entry.glClientActiveTextureARB) gl_entry.glClientActiveTextureARB(name);
    if (gl_entry.glActiveTextureARB) gl_entry.glActiveTextureARB(name);
}

// When a list is given it decides alone: renderer and mipmapped are ignored, and a number outside
// it does not fall back to the sprite table. The result 0 is GL's default texture.
uint32_t draw_sprite_texture(const OpenGLVeviveve* renderer, int32_t sprite, int32_t mipmapped,
                             const GrowArray<uint32_t>* textures) {
    if (textures) {
        return sprite >= 0 && sprite < textures->count ? textures->data[sprite] : 0;
    }
    if (!renderer || !renderer->sprites || !sprite_number_valid(sprite)) return 0;
    const SpriteRecord& s = renderer->sprites[sprite];
    return mipmapped ? s.mipmap_texture : s.texture;
}

// Acts on the server's active unit, so draw_select_unit has to come first when unit 1 is meant.
void draw_bind_texture(uint32_t name) {
    glBindTexture(GL_TEXTURE_2D, name);
    glEnable(GL_TEXTURE_2D);
}

// base must be null while a vertex buffer is bound. GL ties the pointer to the buffer bound at
// this moment, so binding the right one later does not help.
void draw_texcoord_array(const uint8_t* base, size_t field_offset) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, MESH_VERTEX_STRIDE, draw_array_pointer(base, field_offset));
}

// The buffer is left bound, as the array pointers set next depend on it. With fill false an
// existing buffer keeps its old contents, so changed vertices only reach it after its name has
// been reset to 0.
void draw_upload_buffer(uint32_t* name, const MeshVertex* vertices, int32_t count, GLenum usage,
                        bool fill) {
    if (*name == 0) {
        GLuint fresh = 0;
        gl_entry.glGenBuffersARB(1, &fresh);
        *name = fresh;
        // A new buffer has no storage yet, so it is filled whatever the caller asked.
        fill = true;
    }
    gl_entry.glBindBufferARB(GL_ARRAY_BUFFER_ARB, *name);
    if (fill) {
        gl_entry.glBufferDataARB(GL_ARRAY_BUFFER_ARB,
                                 GLsizeiptrARB(count) * GLsizeiptrARB(sizeof(MeshVertex)),
                                 vertices, usage);
    }
}

// Drawing.

FramePick mesh_pick_frames(int32_t frame_count, int32_t a, int32_t b, float t, uint8_t range) {
    FramePick pick{a, b, t};
    if (range) {
        // Times outside 0..1 keep only the size of their fraction: 1.25 becomes 0.25, and -0.25
        // also becomes 0.25. Exactly 1 is left alone, so it reaches frame b instead of wrapping to
        // a.
        if (t > 1.0f || t < 0.0f) t = std::fabs(std::fmod(t, 1.0f));
        const float w = float(a) + float(b - a) * t;
        const int32_t i = int32_t(w);
        if (a < b) {
            // For a = 2, b = 6, t = 0.3, w is 3.2 and i is 3. The pick is A = 4, B = 3, weight
            // 0.8, and 4 + (3 - 4) * 0.8 gives 3.2 again.
            pick = FramePick{i + 1, i, 1.0f - (w - float(i))};
        } else if (b < a) {
            // For a = 6, b = 2, t = 0.3, w is 4.8 and i is 4, so the pick is A = 4, B = 5, weight
            // 0.8.
            pick = FramePick{i, i + 1, w - float(i)};
        } else {
            pick = FramePick{a, a, 0.0f};
        }
    }
    // The neighbour i + 1 can lie past the end: in a run up to the last frame 9 of 10, t = 1 gives
    // 10, which becomes 9.
    pick.first = clamp_frame(pick.first, frame_count);
    pick.base = clamp_frame(pick.base, frame_count);
    // At exactly 0 the blend is frame A itself; drawing it as the base keeps every path (direct,
    // per-vertex, culling, shadows) on the frame the formula names, with no jump just above 0.
    if (pick.t == 0.0f) pick.base = pick.first;
    return pick;
}

// The sphere's centre goes through m and its radius grows by the largest axis scale, so an uneven
// scale can only make the sphere too big, never too small. The mesh is rejected once the sphere
// lies wholly behind one plane: radius 2 at scale 3 is 6, so a distance of -5 keeps it and -7
// drops it. The planes must have unit normals pointing inward, in the space m maps to.
bool mesh_in_view(const Veviveve3D* engine, const AnimFrame& frame, const float m[16]) {
    const float in[4] = {frame.centre[0], frame.centre[1], frame.centre[2], 1.0f};
    float c[4];
    matrix_transform4(c, m, in);
    float s = 1.0f;
    if (!matrix_upper_identity(m)) {
        s = std::fmax(matrix_column_length(m, 0),
                      std::fmax(matrix_column_length(m, 1), matrix_column_length(m, 2)));
    }
    const float r = frame.radius * s;
    for (const float* p : engine->frustum_planes) {
        if (p[0] * c[0] + p[1] * c[1] + p[2] * c[2] + p[3] < -r) return false;
    }
    return true;
}

void engine3d_draw_object(Veviveve3D* engine, int32_t n, int32_t a, int32_t b, float t,
                          uint8_t range) {
    ObjectSlot* slot = engine3d_slot(engine, n);
    if (!slot) return;
    if (slot->model_set == 1) {
        GrowArray<uint32_t>* textures = &slot->textures;
        for (int32_t i = 0; i < slot->meshes.count; ++i) {
            MeshObjectX* mesh = &slot->meshes.data[i];
            if (engine->renderer) {
                if (textures->count > 0) {
                    // An index outside the slot's list draws that unit untextured.
                    auto index = [textures](int32_t k) {
                        return k >= 0 && k < textures->count ? k : -1;
                    };
                    // Here the numbers are positions in the slot's own texture list, which is why
                    // the same list also goes to mesh_draw; the lookups there would otherwise go
                    // to the sprite table.
                    renderer_bind_sprite_texture(engine->renderer, index(mesh->texture_a),
                                                 index(mesh->texture_b), 0, textures->data);
                } else {
                    // A set without textures clears the binding, so its meshes do not pick up
                    // whatever was bound earlier.
                    renderer_bind_sprite_texture(engine->renderer, -1, -1, 0, nullptr);
                }
            }
            mesh_draw(engine, mesh, a, b, t, range, textures);
        }
    } else if (slot->meshes.count > 0) {
        mesh_draw(engine, &slot->meshes.data[0], a, b, t, range, nullptr);
    }
}

void mesh_draw(Veviveve3D* engine, MeshObjectX* mesh, int32_t a, int32_t b, float t, uint8_t range,
               const GrowArray<uint32_t>* textures) {
    if (mesh->frames.count == 0 || mesh->frames.data[0].stream.count == 0) return;
    const FramePick pick = mesh_pick_frames(mesh->frames.count, a, b, t, range);
    engine3d_update_object_matrix(engine);
    float m[16];
    // This copy serves the culling, the effect light and the outline, so all three work from one
    // matrix.
    std::memcpy(m, transform_current(engine)->matrix, sizeof m);
    const bool effect = engine->effect_active != 0;
    const int32_t kind = effect ? engine->effect_kind : 0;
    // A shadow caster is never culled, because its shadow can reach into view while the mesh
    // itself is outside it.
    if (!mesh_in_view(engine, mesh->frames.data[pick.base], m) && kind != 3) return;

    OpenGLVeviveve* renderer = engine->renderer;
    const float alpha = renderer ? renderer->global_alpha : 1.0f;
    engine3d_colour_set(1.0f, 1.0f, 1.0f, alpha);
    gl_state_enable(GL_CAP_COLOR_MATERIAL);
    if (kind == 1) {
        mesh_smooth_normals(mesh, 1, engine->smoothing_mode == 2 ? 1 : 0, 1);
    } else if (kind == 2) {
        mesh_smooth_normals(mesh, 1, 0, 0);
        mesh_build_ramp_texture(mesh, renderer ? renderer->bgra_supported : 0);
    } else if (kind == 3) {
        mesh_smooth_normals(mesh, 1, 0, 0);
        mesh_build_adjacency(mesh);
    }
    if (mesh->draw_buffer.count == 0) mesh_finish(mesh);
    // Smoothing and finishing may have rebuilt the frames.
    if (mesh->frames.count == 0) return;
    // The references are taken only now, since a rebuild could move or shorten the frame list; the
    // earlier pick is clamped again for the same reason.
    const AnimFrame& first = mesh->frames.data[clamp_frame(pick.first, mesh->frames.count)];
    const AnimFrame& base = mesh->frames.data[clamp_frame(pick.base, mesh->frames.count)];

    // The per-vertex pass writes draw_buffer and reads the base frame at each index, so the
    // shorter of the two sets the count.
    int32_t count = mesh->draw_buffer.count;
    if (count > base.triangles.count) count = base.triangles.count;
    const MeshVertex* source;
    uint32_t* buffer_name;
    // With nothing to blend, offset or light, the frame's own vertices are drawn and the
    // per-vertex pass is skipped. Frame 0 then has a buffer to itself, filled once on creation;
    // other frames and computed vertices share stream_vbo, which is filled again on each draw.
    const bool direct = !effect && pick.t == 0.0f && engine->texture_offset[0] == 0.0f &&
                        engine->texture_offset[1] == 0.0f;
    if (direct) {
        source = base.triangles.data;
        buffer_name = pick.base == 0 ? &mesh->static_vbo : &mesh->stream_vbo;
    } else {
        // The light has to be in mesh coordinates before fill_draw_buffer, which reads it for each
        // vertex.
        if (effect) effect_prepare(engine, m);
        fill_draw_buffer(engine, mesh, first, base, pick.t, count, effect);
        source = mesh->draw_buffer.data;
        buffer_name = &mesh->stream_vbo;
    }
    // Kind 3 draws only the shadow volume; the mesh itself is not drawn in this call.
    if (kind == 3) {
        draw_shadow_caster(engine, mesh, base);
        return;
    }

    const bool buffers = draw_have_buffers();
    const uint8_t* array_base = reinterpret_cast<const uint8_t*>(source);
    if (buffers) {
        const bool is_static = buffer_name == &mesh->static_vbo;
        draw_upload_buffer(buffer_name, source, count,
                           is_static ? GL_STATIC_DRAW_ARB : GL_STREAM_DRAW_ARB, !is_static);
        // From here the array pointers are plain offsets into the bound buffer.
        array_base = nullptr;
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, MESH_VERTEX_STRIDE,
                    draw_array_pointer(array_base, offsetof(MeshVertex, pos)));

    bool colour_array = false;
    // Without client texture units, kinds 1 and 2 fall back to the ordinary sprite set-up. Kind 1
    // sends its light vector as the vertex colour, so it counts as a colour array.
    if (effect && gl_entry.glClientActiveTextureARB && (kind == 1 || kind == 2)) {
        effect_setup_units(engine, mesh, array_base, textures);
        colour_array = kind == 1;
    } else {
        setup_sprite_units(renderer, array_base, textures);
        if (mesh->vertex_colours == 1) {
            glEnableClientState(GL_COLOR_ARRAY);
            glColorPointer(4, GL_FLOAT, MESH_VERTEX_STRIDE,
                           draw_array_pointer(array_base, offsetof(MeshVertex, rgba)));
            colour_array = true;
        }
    }

    glPushMatrix();
    engine3d_apply_object_matrix(engine);
    // Lighting and sphere mapping are what need normals here; other draws leave the array off.
    if (engine->light_mask != 0 || engine->sphere_map == 1) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, MESH_VERTEX_STRIDE,
                        draw_array_pointer(array_base, offsetof(MeshVertex, normal)));
    }
    if (engine->sphere_map == 1) {
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        gl_state_enable(GL_CAP_TEXTURE_GEN_S);
        gl_state_enable(GL_CAP_TEXTURE_GEN_T);
    }
    glDrawArrays(GL_TRIANGLES, 0, count);
    // A colour array leaves GL's current colour undefined.
    if (colour_array) engine3d_colour_cache_invalidate();
    if (engine->sphere_map == 1) {
        gl_state_disable(GL_CAP_TEXTURE_GEN_S);
        gl_state_disable(GL_CAP_TEXTURE_GEN_T);
    }
    // The arrays go off before the outline, which sets its own vertex pointer and needs no others.
    // The object matrix is still in place for it.
    disable_client_arrays(buffers);
    if (kind == 2 && engine->cull_mode != 0) effect_outline_pass(engine, mesh, base, m, textures);
    // The dot3 set-up leaves unit 0 in combine mode, so both units return to plain modulation for
    // later draws.
    if (gl_entry.glActiveTextureARB) {
        gl_entry.glActiveTextureARB(GL_TEXTURE1_ARB);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        gl_entry.glActiveTextureARB(GL_TEXTURE0_ARB);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    glPopMatrix();
    gl_state_disable(GL_CAP_COLOR_MATERIAL);
    engine3d_colour_set(1.0f, 1.0f, 1.0f, alpha);
}

namespace {

enum class Primitive { point, line };

// q is read only for a line, so a point may pass null. Vertices go out under the current matrix;
// the push and pop add no transform.
void draw_primitive(Veviveve3D* engine, Primitive kind, const float p[3], const float* q,
                    uint32_t colour, float size) {
    glPushMatrix();
    gl_state_enable(GL_CAP_COLOR_MATERIAL);
    // Red is the lowest byte: 0x0080FF gives red 1, green 128 / 255 = 0.5 and blue 0.
    engine3d_colour_set(float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                        float((colour >> 16) & 0xFF) / 255.0f, 1.0f);
    if (kind == Primitive::point) gl_state_enable(GL_CAP_POINT_SMOOTH);
    // Lighting is switched off and on again only when lights are in use; otherwise the restore
    // would turn it on in an unlit scene.
    if (engine->light_mask != 0) gl_state_disable(GL_CAP_LIGHTING);
    if (engine->renderer) renderer_bind_sprite_texture(engine->renderer, -1, -1, 0, nullptr);
    if (kind == Primitive::point) {
        glPointSize(size);
        glBegin(GL_POINTS);
        glVertex3f(p[0], p[1], p[2]);
        glEnd();
        glPointSize(1.0f);
        gl_state_disable(GL_CAP_POINT_SMOOTH);
    } else {
        glLineWidth(size);
        gl_state_enable(GL_CAP_LINE_SMOOTH);
        glBegin(GL_LINES);
        glVertex3f(p[0], p[1], p[2]);
        glVertex3f(q[0], q[1], q[2]);
        glEnd();
        glLineWidth(1.0f);
        gl_state_disable(GL_CAP_LINE_SMOOTH);
    }
    const float alpha = engine->renderer ? engine->renderer->global_alpha : 1.0f;
    // The primitive itself is drawn with alpha 1; the global alpha comes back with white
    // afterwards.
    engine3d_colour_set(1.0f, 1.0f, 1.0f, alpha);
    gl_state_disable(GL_CAP_COLOR_MATERIAL);
    if (engine->light_mask != 0) gl_state_enable(GL_CAP_LIGHTING);
    glPopMatrix();
}

}  // namespace

void engine3d_draw_point(Veviveve3D* engine, const float p[3], uint32_t colour, float size) {
    draw_primitive(engine, Primitive::point, p, nullptr, colour, size);
}

void engine3d_draw_line(Veviveve3D* engine, const float p[3], const float q[3], uint32_t colour,
                        float width) {
    draw_primitive(engine, Primitive::line, p, q, colour, width);
}
