// The polygon buffer: one process-wide batch of coloured, optionally textured vertices that the
// program builds vertex by vertex and draws in one call.
#pragma once

#include <cstdint>

#include "gfx2d/renderer.h"
#include "system/grow_array.h"

// One vertex: position in pixels, texture coordinates already scaled to the texture, colour.
struct PolygonVertex {
    float x, y;
    float u, v;
    uint8_t red, green, blue, alpha;
};

enum PolygonMode : int32_t {
    POLYGON_TRIANGLE_FAN = 0,
    POLYGON_TRIANGLES = 1,
    POLYGON_TRIANGLE_STRIP = 2,
};

struct PolygonBatch {
    GrowArray<PolygonVertex> vertices;
    int32_t mode = POLYGON_TRIANGLE_FAN;
    float inverse_texture_width = 0.0f;
    float inverse_texture_height = 0.0f;
    uint8_t vertex_colours_used = 0;  // some vertex is not white
    uint8_t repeat_next_vertex = 0;   // set by polygon_next_strip
};
extern PolygonBatch polygon_batch;

// Binds sprite s (-1: untextured), empties the batch and keeps mode (0 fan, 1 triangles,
// 2 strip). A sprite number above the table is error 7 and changes nothing.
void polygon_begin(OpenGLVeviveve* renderer, int32_t sprite, int32_t mode);
// u and v in pixels of the sprite's image, v = 0 at its top row. colour 0xBBGGRR; the colour key
// gives a fully transparent vertex, any other colour the renderer's global alpha.
void polygon_add_vertex(OpenGLVeviveve* renderer, float x, float y, float u, float v,
                        int32_t colour);
// Starts a new strip joined to the previous one by zero-area triangles: repeats the last vertex
// now and the next one when it is added.
void polygon_next_strip();
// Draws the batch in one call; it stays filled, so drawing again repeats it.
void polygon_draw(OpenGLVeviveve* renderer);
