// The polygon buffer: client-side vertex arrays drawn with one glDrawArrays; the colour array,
// smooth shading and dithering only when some vertex has a colour or the global alpha is below 1.
// Plain textured four-corner fans go through the sprite batch, so runs of them share one draw.
#include "gfx2d/polygon_batch.h"

#include <GL/gl.h>

#include "gfx2d/gl_state_cache.h"
#include "gfx2d/render_state.h"
#include "gfx2d/sprite_batch.h"
#include "runtime/runtime_error.h"

PolygonBatch polygon_batch;

void polygon_begin(OpenGLVeviveve* renderer, int32_t sprite, int32_t mode) {
    if (sprite >= SPRITE_TABLE_SIZE) {
        sprite_batch_flush();
        runtime_set_error(ERR_OUT_OF_MEMORY);
        return;
    }
    if (sprite < 0) sprite = -1;
    // Binding again what is bound, untouched, would change nothing but end the batch.
    if (sprite < 0 || !sprite_batch_polygon_binding_kept(renderer, sprite)) {
        renderer_bind_sprite_texture(renderer, sprite, -1, 0, nullptr);
        if (bound_sprite >= 0) sprite_batch_mark_polygon_binding(renderer, bound_sprite);
    }
    PolygonBatch& b = polygon_batch;
    b.vertices.count = 0;
    grow_array_reserve(&b.vertices, 2);
    b.repeat_next_vertex = 0;
    b.mode = mode;
    if (sprite >= 0) {
        const SpriteRecord& s = renderer->sprites[sprite];
        b.inverse_texture_width = float(1.0 / double(s.texture_width));
        b.inverse_texture_height = float(1.0 / double(s.texture_height));
    }
    b.vertex_colours_used = 0;
}

void polygon_add_vertex(OpenGLVeviveve* renderer, float x, float y, float u, float v,
                        int32_t colour) {
    PolygonBatch& b = polygon_batch;
    GrowArray<PolygonVertex>& list = b.vertices;
    const int32_t first = list.count;
    const int32_t n = first + 1 + (b.repeat_next_vertex ? 1 : 0);
    if (!grow_array_reserve(&list, n)) return;  // the emptied batch draws nothing
    list.count = n;
    PolygonVertex& p = list.data[first];
    p.x = x;
    p.y = y;
    if (bound_sprite >= 0) {
        p.u = u * b.inverse_texture_width;
        p.v = (float(renderer->sprites[bound_sprite].image_height) - v) * b.inverse_texture_height;
    }
    if (colour == 0xFFFFFF) {
        p.red = p.green = p.blue = 255;
    } else {
        b.vertex_colours_used = 1;
        p.red = uint8_t(colour & 0xFF);
        p.green = uint8_t((colour >> 8) & 0xFF);
        p.blue = uint8_t((colour >> 16) & 0xFF);
    }
    if (colour == renderer->colour_key) {
        p.alpha = 0;
    } else if (renderer->global_alpha == 1.0f) {
        p.alpha = 255;
    } else {
        p.alpha = uint8_t(int32_t(renderer->global_alpha * 255.0f));
    }
    if (b.repeat_next_vertex) {
        list.data[first + 1] = p;
        b.repeat_next_vertex = 0;
    }
}

void polygon_next_strip() {
    PolygonBatch& b = polygon_batch;
    if (b.vertices.count == 0 || b.repeat_next_vertex) return;
    b.repeat_next_vertex = 1;
    // grow_array_append copies the value before growth can free it.
    grow_array_append(&b.vertices, b.vertices.data[b.vertices.count - 1]);
}

namespace {

// A textured four-corner fan in the current colour, drawn on the binding polygon_begin made:
// the sprite batch draws it as the same two triangles, with the same texture state.
bool polygon_joins_sprite_batch(OpenGLVeviveve* renderer) {
    const PolygonBatch& b = polygon_batch;
    if (b.mode != POLYGON_TRIANGLE_FAN || b.vertices.count != 4 || !b.vertices.data) return false;
    if (b.vertex_colours_used || renderer->global_alpha != 1.0f || bound_sprite < 0) return false;
    if (!sprite_batch_polygon_binding_kept(renderer, bound_sprite)) return false;
    QuadVertex q[4];
    for (int i = 0; i < 4; ++i) {
        const PolygonVertex& p = b.vertices.data[i];
        q[i] = QuadVertex{p.x, p.y, p.u, p.v};
    }
    sprite_batch_add(renderer, bound_sprite, SpriteBatchForm::polygons, q);
    return true;
}

}  // namespace

void polygon_draw(OpenGLVeviveve* renderer) {
    if (polygon_joins_sprite_batch(renderer)) return;
    sprite_batch_flush();
    PolygonBatch& b = polygon_batch;
    const PolygonVertex* data = b.vertices.data;
    const bool have_vertices = data && b.vertices.count > 0;
    glEnableClientState(GL_VERTEX_ARRAY);
    if (have_vertices) glVertexPointer(2, GL_FLOAT, sizeof(PolygonVertex), &data[0].x);
    const bool textured = bound_sprite >= 0;
    if (textured) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        if (have_vertices) glTexCoordPointer(2, GL_FLOAT, sizeof(PolygonVertex), &data[0].u);
    }
    if (b.vertex_colours_used || renderer->global_alpha != 1.0f) {
        b.vertex_colours_used = 1;
        gl_state_enable(GL_CAP_DITHER);
        glShadeModel(GL_SMOOTH);
        glEnableClientState(GL_COLOR_ARRAY);
        if (have_vertices) glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(PolygonVertex), &data[0].red);
    }
    renderer_apply_texture_filter(renderer);
    if (have_vertices) {
        switch (b.mode) {
        case POLYGON_TRIANGLE_FAN: glDrawArrays(GL_TRIANGLE_FAN, 0, b.vertices.count); break;
        case POLYGON_TRIANGLES: glDrawArrays(GL_TRIANGLES, 0, b.vertices.count); break;
        case POLYGON_TRIANGLE_STRIP: glDrawArrays(GL_TRIANGLE_STRIP, 0, b.vertices.count); break;
        default: break;
        }
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (b.vertex_colours_used) {
        gl_colour_set_after_colour_array(1.0f, 1.0f, 1.0f, renderer->global_alpha);
        glDisableClientState(GL_COLOR_ARRAY);
        glShadeModel(GL_FLAT);
        gl_state_disable(GL_CAP_DITHER);
    }
}
