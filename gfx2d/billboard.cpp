// Billboards and 3D text over the renderer's text vertex buffer.
#include "gfx2d/billboard.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "gfx2d/font.h"
#include "gfx2d/gl_state_cache.h"
#include "gfx2d/render_state.h"
#include "gfx2d/sprite_batch.h"
#include "gfx2d/text_print.h"

namespace {

// Builds textured quads that face the camera, and prints labels, for points in a 3D scene. A
// billboard takes its axes from the current GL modelview matrix, while labels use the linked
// projection and view matrices, with this identity standing in for unlinked ones. font_print_3d
// picks the flat or the in-scene path by size and brackets it with the culling and lighting
// switches. Billboards and in-scene labels both fill the renderer's one text vertex buffer and
// draw it before returning, so its contents never need to outlast a call.
const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct Vec3 {
    float x, y, z;
};
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }

// m (column-major) times (v, w).
void transform(const float* m, const float v[4], float out[4]) {
    for (int r = 0; r < 4; ++r) {
        out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
    }
}

TextVertex vertex(Vec3 p, float u, float v) { return TextVertex{p.x, p.y, p.z, u, v}; }

// Switches a cached capability off for the call when GL has it on; true when it must come back.
bool switch_off_for_call(uint32_t capability) {
    // The state is asked of GL itself, but changed through the cache so that the two stay in step.
    if (!glIsEnabled(GLenum(capability))) return false;
    gl_state_disable(capability);
    return true;
}

void print_flat(OpenGLVeviveve* renderer, int32_t n, const char* text, float x, float y, float z,
                int32_t kerning) {
    const ViewportRecord viewport = renderer->viewport;
    const float* P = renderer->camera_projection ? renderer->camera_projection : identity;
    const float* V = renderer->camera_view ? renderer->camera_view : identity;
    const float point[4] = {x, y, z, 1.0f};
    float eye[4], clip[4];
    transform(V, point, eye);
    transform(P, eye, clip);
    // Leaving here, before the matrix pushes, means there is nothing to restore.
    if (clip[3] == 0.0f) return;
    const float nx = clip[0] / clip[3], ny = clip[1] / clip[3], nz = clip[2] / clip[3];
    const float vw = float(viewport.w), vh = float(viewport.h);
    const float sx = (nx + 1.0f) * vw * 0.5f;
    // Clip space has y up and the drawing area y down, hence the flip: ny = 0.5 in a 480-high
    // viewport gives 480 - 360 = 120.
    const float sy = vh - (ny + 1.0f) * vh * 0.5f;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // One unit becomes one pixel with y downwards. This projection negates z, so passing -nz to
    // the print below gives back the point's own depth nz, and the scene can still hide the label.
    glOrtho(0.0, vw, vh, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Centred by the fixed-width measure, standing on the point.
    const SpriteRecord& rec = renderer->sprites[SPRITE_FONT_BASE + n];
    const float cell_width = float(rec.image_width / 16);
    const float cell_height = float(rec.image_height / 8);
    const float length = float(std::strlen(text));
    font_print_text(renderer, n, text, sx - cell_width * length * 0.5f, sy - cell_height, -nz,
                    kerning, 0);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void print_in_scene(OpenGLVeviveve* renderer, int32_t n, const char* text, Vec3 q, float size,
                    int32_t kerning) {
    const size_t length = std::strlen(text);
    // The upper bound keeps four vertices per character within int32_t.
    if (length == 0 || length > size_t(INT32_MAX / 4 - 1)) return;
    const int32_t sprite = SPRITE_FONT_BASE + n;
    renderer_bind_sprite_texture(renderer, sprite, -1, 0, nullptr);
    const SpriteRecord& rec = renderer->sprites[sprite];
    const FontGrid grid = font_grid(rec.image_width, rec.image_height);
    const float cw = float(grid.cell_width);
    const float du = rec.u_extent * 0.0625f;
    const float dv = rec.v_extent * (grid.rows == 16 ? 0.0625f : 0.125f);
    const int32_t last_row = grid.rows - 1;
    const float* V = renderer->camera_view ? renderer->camera_view : identity;
    // The rows of the view matrix's rotation part are the camera's right and up axes in scene
    // space, so quads built along them face the viewer.
    const Vec3 right{V[0], V[4], V[8]}, up{V[1], V[5], V[9]};
    // The height comes from the cell width too, so unkerned glyph quads are square.
    const Vec3 up_step = up * (cw * size);
    const FontGlyph* glyphs = renderer->glyphs[n];
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);

    Vec3 step;
    Vec3 a;
    if (kerning) {
        step = right * size;
        int64_t width = 0;
        // Bytes are read unsigned so that codes above 127 cannot give a negative index; the
        // remainder wraps codes beyond the grid, so with 128 glyphs byte 200 picks glyph 72.
        for (const unsigned char* p = bytes; *p; ++p) width += glyphs[*p % grid.glyph_count].width;
        a = q - step * (float(width) * 0.5f);
    } else {
        step = right * (cw * size);
        // Half the label's length is stepped back from the point: 4 letters of 16-pixel cells at
        // size 0.5 step 8 units each and start 16 units to the left.
        a = q - step * (float(length) * 0.5f);
    }
    GrowArray<TextVertex>& buffer = renderer->text_vertices;
    if (!grow_array_reserve(&buffer, int32_t(length) * 4)) return;
    buffer.count = int32_t(length) * 4;
    TextVertex* v = buffer.data;
    for (const unsigned char* p = bytes; *p; ++p, v += 4) {
        const int32_t g = *p % grid.glyph_count;
        // The rows count from the top of the font but v grows upwards, so the row is flipped:
        // glyph 65 of an 8-row font is in row 4 and starts at 3 * dv.
        const float v_low = float(last_row - g / 16) * dv;
        Vec3 extent;
        float u_left, u_right;
        if (kerning) {
            extent = step * float(glyphs[g].width);
            u_left = glyphs[g].u0;
            u_right = glyphs[g].u1;
        } else {
            extent = step;
            u_left = float(g % 16) * du;
            u_right = u_left + du;
        }
        // All glyphs share one strip. Each quad starts exactly on the edge where the last one
        // ended, so the joining triangles have no area; a gap between glyphs would make them
        // visible.
        v[0] = vertex(a + up_step, u_left, v_low + dv);
        v[1] = vertex(a, u_left, v_low);
        v[2] = vertex(a + extent + up_step, u_right, v_low + dv);
        v[3] = vertex(a + extent, u_right, v_low);
        a = a + extent;
    }
    renderer_draw_text_buffer(&buffer, GL_TRIANGLE_STRIP);
}

}  // namespace

void renderer_link_3d_matrices(OpenGLVeviveve* renderer, const float* projection,
                               const float* view) {
    // Only the pointers are kept, so a matrix changed in place affects the next label without
    // linking again.
    renderer->camera_projection = projection;
    renderer->camera_view = view;
}

int32_t renderer_draw_billboard(OpenGLVeviveve* renderer, int32_t s, float x, float y, float z,
                                float scale) {
    sprite_batch_flush();
    if (!sprite_number_valid(s)) return 0;
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    const Vec3 right{m[0], m[4], m[8]}, up{m[1], m[5], m[9]};
    const float normal[3] = {m[2], m[6], m[10]};
    glNormal3fv(normal);
    const SpriteRecord& rec = renderer->sprites[s];
    // This is half the width, laid off to both sides: a 64 x 64 sprite at scale 1 reaches 16 units
    // each way and 32 up.
    const float a = float(rec.image_width / 4) * scale;
    const float b = float(rec.image_height / 2) * scale;
    // Stopping half a texel short of the image's edge keeps filtering from reaching the unused
    // part of a larger texture.
    const float u_far = (float(rec.image_width) - 0.5f) / float(rec.texture_width);
    const float v_far = (float(rec.image_height) - 0.5f) / float(rec.texture_height);
    renderer_bind_sprite_texture(renderer, s, -1, 0, nullptr);
    GrowArray<TextVertex>& buffer = renderer->text_vertices;
    if (!grow_array_reserve(&buffer, 4)) return 0;
    buffer.count = 4;
    const Vec3 q{x, y, z};
    buffer.data[0] = vertex(q - right * a, 0.0f, 0.0f);
    buffer.data[1] = vertex(q + right * a, u_far, 0.0f);
    buffer.data[2] = vertex(q + right * a + up * b, u_far, v_far);
    buffer.data[3] = vertex(q - right * a + up * b, 0.0f, v_far);
    // These settings belong to the bound texture, so the sprite must be bound before this point.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    renderer_draw_text_buffer(&buffer, GL_TRIANGLE_FAN);
    return 0;
}

void font_print_3d(OpenGLVeviveve* renderer, int32_t n, const char* text, float x, float y,
                   float z, float size, int32_t kerning) {
    sprite_batch_flush();
    const bool culling = switch_off_for_call(GL_CAP_CULL_FACE);
    const bool lighting = switch_off_for_call(GL_CAP_LIGHTING);
    if (text && *text) {
        if (size == 0.0f) {
            print_flat(renderer, n, text, x, y, z, kerning);
        } else {
            print_in_scene(renderer, n, text, Vec3{x, y, z}, size, kerning);
        }
    }
    // Reached for empty text and early returns of the helpers as well, so the switched-off state
    // always comes back.
    if (culling) gl_state_enable(GL_CAP_CULL_FACE);
    if (lighting) gl_state_enable(GL_CAP_LIGHTING);
}
