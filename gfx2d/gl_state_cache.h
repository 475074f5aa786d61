// The process-wide record of GL enable states and the current colour: the 2D and 3D renderers
// switch state through it so that only real changes reach the driver.
#pragma once

#include <cstdint>

// The cached capabilities, by their GL enum values (usable without GL headers).
constexpr uint32_t GL_CAP_BLEND = 0x0BE2;
constexpr uint32_t GL_CAP_ALPHA_TEST = 0x0BC0;
constexpr uint32_t GL_CAP_COLOR_MATERIAL = 0x0B57;
constexpr uint32_t GL_CAP_CULL_FACE = 0x0B44;
constexpr uint32_t GL_CAP_LIGHTING = 0x0B50;
constexpr uint32_t GL_CAP_STENCIL_TEST = 0x0B90;
constexpr uint32_t GL_CAP_DEPTH_TEST = 0x0B71;
constexpr uint32_t GL_CAP_FOG = 0x0B60;
constexpr uint32_t GL_CAP_DITHER = 0x0BD0;
constexpr uint32_t GL_CAP_LINE_SMOOTH = 0x0B20;
constexpr uint32_t GL_CAP_POINT_SMOOTH = 0x0B10;
constexpr uint32_t GL_CAP_NORMALIZE = 0x0BA1;
constexpr uint32_t GL_CAP_POLYGON_SMOOTH = 0x0B41;
constexpr uint32_t GL_CAP_POLYGON_OFFSET_POINT = 0x2A01;
constexpr uint32_t GL_CAP_AUTO_NORMAL = 0x0D80;
constexpr uint32_t GL_CAP_TEXTURE_GEN_S = 0x0C60;
constexpr uint32_t GL_CAP_TEXTURE_GEN_T = 0x0C61;

constexpr int GL_STATE_CACHE_ENTRIES = 17;
constexpr int32_t GL_STATE_UNKNOWN = 0x7F7F7F7F;  // every byte 0x7F; any value but 0 and 1

struct GlStateCache {
    int32_t states[GL_STATE_CACHE_ENTRIES];  // in the order of gl_state_cached_capabilities
    float colour[4];                         // last glColor4f; (-1, -1, -1, -1) at start
};
extern GlStateCache gl_state_cache;
extern const uint32_t gl_state_cached_capabilities[GL_STATE_CACHE_ENTRIES];

// The GL calls the cache makes; tests put recording functions here.
struct GlStateCalls {
    void (*enable)(uint32_t capability);
    void (*disable)(uint32_t capability);
    void (*colour4f)(float red, float green, float blue, float alpha);
};
extern GlStateCalls gl_state_calls;

// Index of a cached capability, -1 for one outside the list (switched directly, uncached).
int gl_state_cache_index(uint32_t capability);
void gl_state_enable(uint32_t capability);
void gl_state_disable(uint32_t capability);
void gl_colour_set(float red, float green, float blue, float alpha);
// gl_colour_set after a draw from a colour array, which leaves GL's current colour undefined (in
// practice the last vertex's): the colour reaches GL whatever the record says.
void gl_colour_set_after_colour_array(float red, float green, float blue, float alpha);
// Every enable entry unknown; the colour record is kept.
void gl_state_cache_reset();
