// The fixed-function lights, the effect light and the cel-shading ramp textures.
#include "gfx3d/lights.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <new>

#include "gfx2d/gfx2d.h"
#include "gfx3d/draw.h"
#include "gfx3d/gl_release.h"
#include "gfx3d/vec3.h"

// Turns light settings into GL state or effect fields of the engine, and an intensity ramp plus a
// mesh's palette into a texture. engine3d_set_light splits on the sign of n, and light_mask
// remembers which GL lights are on. The ramp is one global shared by the meshes: engine3d_set_ramp
// replaces it and deletes the textures built from it, and mesh_build_ramp_texture makes a texture
// on demand, installing the default ramp if none is set.
GrowArray<uint8_t> cel_shading_ramp;

const uint8_t default_cel_ramp[DEFAULT_CEL_RAMP_LENGTH] = {
    100, 160, 160, 160, 160, 160, 160, 207, 255, 255, 255, 255, 255, 255, 255, 255};

namespace {

constexpr float EFFECT_OFF_CUTOFF = 0.00001f;
constexpr float LIGHT_DEBUG_POINT_SIZE = 40.0f;
constexpr float LIGHT_DEBUG_LINE_LENGTH = 500.0f;
constexpr float LIGHT_DEBUG_LINE_WIDTH = 3.0f;

void colour_floats(uint32_t c, GLfloat out[4]) {
    out[0] = float(c & 0xFF) / 255.0f;
    out[1] = float((c >> 8) & 0xFF) / 255.0f;
    out[2] = float((c >> 16) & 0xFF) / 255.0f;
    out[3] = 1.0f;
}

void set_effect_light(Veviveve3D* engine, int32_t n, uint32_t colour, float x, float y, float z,
                      float cutoff) {
    // The size of the cut-off counts, not its sign: -45 switches the effect on.
    engine->effect_active = (cutoff < 0.0f ? -cutoff : cutoff) < EFFECT_OFF_CUTOFF ? 0 : 1;
    if (engine->effect_active) {
        engine->effect_colour = colour;
        engine->effect_light[0] = x;
        engine->effect_light[1] = y;
        engine->effect_light[2] = z;
    }
    // The kind is stored even when the effect goes off; for -3 the shadow pass follows
    // effect_active.
    if (n == -3) {
        engine->effect_kind = 3;
        engine3d_set_shadow_pass(engine, engine->effect_active);
    } else if (n == -1) {
        engine->effect_kind = 1;
    } else {
        engine->effect_kind = 2;
    }
}

bool replace_ramp(const uint8_t* bytes, int32_t count) {
    // Emptied before reserving, so a failure leaves a ramp that mesh_build_ramp_texture sees as
    // not set.
    cel_shading_ramp.count = 0;
    if (!grow_array_reserve(&cel_shading_ramp, count)) return false;
    for (int32_t i = 0; i < count; ++i) cel_shading_ramp.data[i] = bytes[i];
    cel_shading_ramp.count = count;
    return true;
}

}  // namespace

void engine3d_set_light(Veviveve3D* engine, int32_t n, uint32_t colour, float x, float y, float z,
                        float dx, float dy, float dz, float cutoff, uint8_t debug_drawing) {
    if (n < 0) {
        set_effect_light(engine, n, colour, x, y, z, cutoff);
        return;
    }
    // Numbers wrap around the eight lights: 9 selects light 1.
    const int32_t i = n & 7;
    const GLenum light = GLenum(GL_LIGHT0 + i);
    if (cutoff == 0.0f) {
        glDisable(light);
        // With lights 0 and 2 on the mask is 5; switching off light 2 leaves 1, so lighting stays
        // enabled.
        engine->light_mask = uint8_t(engine->light_mask & ~(1u << i));
        if (engine->light_mask == 0) gl_state_disable(GL_CAP_LIGHTING);
        return;
    }
    gl_state_enable(GL_CAP_LIGHTING);
    glEnable(light);
    engine->light_mask = uint8_t(engine->light_mask | (1u << i));
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    // GL transforms positions and spot directions by the model-view matrix at the moment they are
    // set, so the caller's matrix must already be in place. The matrix mode stays GL_MODELVIEW
    // afterwards.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    GLfloat diffuse[4];
    colour_floats(colour, diffuse);
    const GLfloat no_specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const Vec3 direction = vec3_normalised(Vec3{dx, dy, dz});
    const bool all_zero =
        x == 0.0f && y == 0.0f && z == 0.0f && dx == 0.0f && dy == 0.0f && dz == 0.0f;
    bool spot = false;
    if (all_zero) {
        // A fourth component of 0 makes the light directional, with xyz pointing towards it.
        const GLfloat position[4] = {0.0f, 0.0f, 1.0f, 0.0f};
        glLightfv(light, GL_POSITION, position);
        glLightfv(light, GL_DIFFUSE, diffuse);
        glLightfv(light, GL_SPECULAR, no_specular);
        // GL keeps a light's parameters while it is disabled, so a cone from an earlier spot light
        // must be reset.
        glLightf(light, GL_SPOT_CUTOFF, 180.0f);
    } else if (cutoff == 180.0f) {
        // Rays run along the direction, so the light sits opposite it.
        const GLfloat position[4] = {-direction.x, -direction.y, -direction.z, 0.0f};
        glLightf(light, GL_SPOT_CUTOFF, 180.0f);
        glLightfv(light, GL_POSITION, position);
        glLightfv(light, GL_DIFFUSE, diffuse);
        glLightfv(light, GL_SPECULAR, no_specular);
    } else if (cutoff > 90.0f) {
        // GL accepts cut-offs of 0 to 90 or exactly 180, so 120 is sent as 180.
        const GLfloat position[4] = {x, y, z, 1.0f};
        glLightf(light, GL_SPOT_CUTOFF, 180.0f);
        glLightfv(light, GL_POSITION, position);
        glLightfv(light, GL_DIFFUSE, diffuse);
        glLightfv(light, GL_SPECULAR, diffuse);
    } else {
        spot = true;
        const GLfloat position[4] = {x, y, z, 1.0f};
        const GLfloat spot_direction[3] = {direction.x, direction.y, direction.z};
        glLightf(light, GL_SPOT_CUTOFF, cutoff);
        glLightfv(light, GL_POSITION, position);
        glLightfv(light, GL_SPOT_DIRECTION, spot_direction);
        glLightfv(light, GL_DIFFUSE, diffuse);
        glLightfv(light, GL_SPECULAR, diffuse);
    }
    glPopMatrix();
    if (!debug_drawing || all_zero) return;
    const float p[3] = {x, y, z};
    engine3d_draw_point(engine, p, LIGHT_DEBUG_POINT_COLOUR, LIGHT_DEBUG_POINT_SIZE);
    if (spot) {
        const float q[3] = {x + LIGHT_DEBUG_LINE_LENGTH * direction.x,
                            y + LIGHT_DEBUG_LINE_LENGTH * direction.y,
                            z + LIGHT_DEBUG_LINE_LENGTH * direction.z};
        engine3d_draw_line(engine, p, q, LIGHT_DEBUG_LINE_COLOUR, LIGHT_DEBUG_LINE_WIDTH);
    }
}

void engine3d_set_camera_light(Veviveve3D* engine, int32_t n, uint32_t colour) {
    // An eye at (0, 0, 10) gives direction (0, 0, -10), which the 180 branch turns into light
    // position (0, 0, 1, 0). The eye is read at the call, so a moved camera needs another call.
    const float* e = engine->eye;
    engine3d_set_light(engine, n, colour, e[0], e[1], e[2], -e[0], -e[1], -e[2], 180.0f, 0);
}

void engine3d_set_ramp(Veviveve3D* engine, const uint8_t* bytes, int32_t count) {
    // One full-intensity entry keeps the ramp non-empty, so the default is not installed and
    // palette colours come out unshaded.
    static const uint8_t flat = 255;
    if (count <= 0 || !bytes) {
        replace_ramp(&flat, 1);
    } else {
        replace_ramp(bytes, count);
    }
    for (int32_t s = 0; s < engine->objects.count; ++s) {
        GrowArray<MeshObjectX>& meshes = engine->objects.data[s].meshes;
        for (int32_t m = 0; m < meshes.count; ++m) {
            MeshObjectX& mesh = meshes.data[m];
            if (mesh.ramp_texture == 0) continue;
            gl_release_calls.delete_textures(1, &mesh.ramp_texture);
            // Zero is what lets mesh_build_ramp_texture past its early return.
            mesh.ramp_texture = 0;
        }
    }
}

int32_t ramp_texture_width(int32_t ramp_length) {
    // Four texels per entry, rounded up to a power of two from 64 to 512: 20 entries need 80 and
    // get 128, while 200 need 800 and get 512.
    const int64_t texels = int64_t(ramp_length) * 4;
    if (texels <= 64) return 64;
    int32_t w = 64;
    while (w < texels && w < 512) w *= 2;
    return w;
}

int32_t ramp_texture_rows(int32_t palette_length) {
    int32_t rows = 1;
    while (rows < palette_length) {
        // Lengths round up to a power of two (5 gives 8, 0 gives 1), but beyond 16384 the length
        // itself is returned: 20000 stays 20000.
        if (rows > 32767 / 2) return palette_length;
        rows *= 2;
    }
    return rows;
}

void ramp_texel(const GrowArray<uint32_t>& palette, const GrowArray<uint8_t>& ramp, int32_t width,
                int32_t row, int32_t column, uint8_t out[4]) {
    uint32_t c = MESH_COLOUR_UNTINTED;
    // Rows added by the rounding repeat the first colour: with 5 colours in 8 rows, rows 5 to 7
    // use colour 0.
    if (palette.count > 0) c = palette.data[row < palette.count ? row : 0];
    // The ramp must not be empty. At width 64 with 16 entries, column 5 reads entry 5 * 16 / 64 =
    // 1.
    const uint32_t g = ramp.data[int64_t(column) * ramp.count / width];
    if (c < MESH_COLOUR_UNTINTED) {
        // A red of 200 at intensity 160 becomes 200 * 160 / 255 = 125.
        out[0] = uint8_t((c & 0xFF) * g / 255);
        out[1] = uint8_t(((c >> 8) & 0xFF) * g / 255);
        out[2] = uint8_t(((c >> 16) & 0xFF) * g / 255);
    } else {
        out[0] = out[1] = out[2] = uint8_t(g);
    }
    out[3] = 255;
}

void mesh_build_ramp_texture(MeshObjectX* mesh, uint8_t bgra) {
    if (mesh->ramp_texture != 0) return;
    const int32_t rows = ramp_texture_rows(mesh->colour_palette.count);
    // Height of one row in texture coordinates: 8 rows give 0.125.
    mesh->ramp_row_step = 1.0f / float(rows);
    // The texels are tightly packed, so unpack settings left by another upload would make GL read
    // the wrong bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    GLuint name = 0;
    glGenTextures(1, &name);
    // Stored before the steps that can run out of memory, so the mesh still holds the name for
    // deletion, and later calls return early instead of retrying.
    mesh->ramp_texture = name;
    glBindTexture(GL_TEXTURE_2D, name);
    // Repeating along the ramp would let linear filtering blend the darkest end into the
    // brightest.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    if (cel_shading_ramp.count == 0) replace_ramp(default_cel_ramp, DEFAULT_CEL_RAMP_LENGTH);
    if (cel_shading_ramp.count == 0) return;  // no memory for the ramp: the texture stays empty
    const int32_t width = ramp_texture_width(cel_shading_ramp.count);
    uint8_t* texels = new (std::nothrow) uint8_t[size_t(width) * size_t(rows) * 4];
    if (!texels) return;
    for (int32_t i = 0; i < rows; ++i) {
        for (int32_t j = 0; j < width; ++j) {
            uint8_t* t = texels + (size_t(i) * size_t(width) + size_t(j)) * 4;
            ramp_texel(mesh->colour_palette, cel_shading_ramp, width, i, j, t);
            if (bgra) {
                // Only red and blue trade places; green and alpha sit at the same offsets in both
                // orders.
                const uint8_t red = t[0];
                t[0] = t[2];
                t[2] = red;
            }
        }
    }
    if (bgra) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, rows, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, rows, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    }
    delete[] texels;
}
