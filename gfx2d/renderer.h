// The 2D renderer and window owner, OpenGLVeviveve, with its sprite table: the layout of the
// one renderer object and the small operations on the table of 65537 sprite records.
#pragma once

#include <cstdint>

#include "platform/gl_context.h"
#include "platform/window.h"
#include "system/grow_array.h"

struct Veviveve3D;

constexpr int32_t SPRITE_TABLE_SIZE = 65537;
constexpr int32_t SPRITE_NUMBER_COUNT = 0x10000;     // numbers 0..0xFFFF are addressed
constexpr int32_t SPRITE_LAST_PROGRAM = 0xFFDF;     // highest program sprite (also FBO scratch)
constexpr int32_t SPRITE_FONT_BASE = 0xFFE0;        // + n: texture of font slot n
constexpr int32_t FONT_SLOT_COUNT = 32;
constexpr int32_t SCREEN_TARGET_COUNT = 32;
constexpr int32_t BACKGROUND_SLOT_COUNT = 8;
constexpr int32_t BACKGROUND_TILE_COUNT = 64;        // 8 x 8 tiles, entry column * 8 + row
constexpr int32_t DEFAULT_COLOUR_KEY = 0x8000ff;

struct SpriteRecord {
    uint32_t texture;           // GL texture name, 0 = none
    uint32_t mipmap_texture;    // mip-mapped copy, 0 = none
    float u_extent;             // image width / texture width
    float v_extent;             // image height / texture height
    int16_t texture_width;
    int16_t texture_height;
    int16_t image_width;        // 0 = the number is free
    int16_t image_height;
    int16_t frame_width;        // animation frame size; survives deletes and reloads
    int16_t frame_height;
};

// One vertex of the text vertex buffer.
struct TextVertex {
    float x, y, z, u, v;
};

struct FontGlyph {
    uint8_t left;   // first column with ink
    uint8_t width;  // advance in pixels
    float u0, u1;
};

struct ScreenTarget {
    uint32_t framebuffer;    // 0 = none
    uint32_t depth_buffer;   // renderbuffer, 0 = none
    int32_t saved_binding;   // -1 = not bound
    int32_t width;           // 0 = no target
    int32_t height;
    int32_t sprite;          // -1 = none
};

struct BackgroundSlot {
    uint32_t tile_textures[BACKGROUND_TILE_COUNT];
    int16_t tile_texture_widths[BACKGROUND_TILE_COUNT];
    int16_t tile_texture_heights[BACKGROUND_TILE_COUNT];
    int16_t tile_used_widths[BACKGROUND_TILE_COUNT];
    int16_t tile_used_heights[BACKGROUND_TILE_COUNT];
    int8_t columns;  // empty when <= 0
    int8_t rows;
};

struct ViewportRecord {
    int32_t x, y, w, h;
};

class OpenGLVeviveve {
public:
    OpenGLVeviveve();
    virtual ~OpenGLVeviveve();
    OpenGLVeviveve(const OpenGLVeviveve&) = delete;
    OpenGLVeviveve& operator=(const OpenGLVeviveve&) = delete;

    GrowArray<TextVertex> text_vertices;
    FontGlyph glyphs[FONT_SLOT_COUNT][256];
    float font_size_factors[FONT_SLOT_COUNT];
    SpriteRecord* sprites = nullptr;                 // SPRITE_TABLE_SIZE records
    float global_alpha = 0.0f;
    uint8_t clear_each_frame = 1;
    uint8_t clear_depth_once = 1;
    uint8_t bgra_supported = 0;
    ScreenTarget targets[SCREEN_TARGET_COUNT];
    int32_t current_target = -1;
    uint8_t* alpha_masks[SPRITE_TABLE_SIZE];         // new[]-allocated blocks, owned here
    BackgroundSlot backgrounds[BACKGROUND_SLOT_COUNT];
    uint8_t smoothing = 1;
    WindowHandle window = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t colour_bits = 0;
    uint8_t fullscreen = 0;
    int32_t multisample_request = 0;
    ViewportRecord viewport = {0, 0, 0, 0};
    int32_t orientation = 0;
    int32_t colour_key = DEFAULT_COLOUR_KEY;
    int32_t font_colour_key = 0;
    Veviveve3D* engine3d = nullptr;
    double next_frame_time = 0.0;
    double frame_period = 0.0;
    void* instance = nullptr;
    GlContextHandle gl_context = nullptr;
    // How the window is closed when the renderer goes: the window creation that made it sets
    // this to its own closing step, which goes back to windowed mode first. Without one, the
    // textures are freed and the window destroyed as it is.
    void (*window_closer)(OpenGLVeviveve* renderer) = nullptr;
    // The pixel format the context was made for; every later window of this renderer uses it,
    // so the one context stays usable on each of them.
    int32_t pixel_format = 0;
    float alpha_test_threshold = 1.0f;
    // The 3D engine's projection and view matrices (16 floats each, column-major), read by the
    // 3D labels and billboards; the 3D engine points them at its own when it is constructed
    // (renderer_link_3d_matrices). Null until then.
    const float* camera_projection = nullptr;
    const float* camera_view = nullptr;
};

// True while the renderer's context is current on this thread, so GL objects may be touched;
// then the pending sprite blits are drawn first.
bool renderer_gl_ready(const OpenGLVeviveve* renderer);

// Sprite numbers outside the table (n < 0 or n >= SPRITE_TABLE_SIZE) are error 7 and change
// nothing in every operation below, except that sprite_delete of a negative number quietly
// does nothing.
void sprite_size(const OpenGLVeviveve* renderer, int32_t n, int32_t* width, int32_t* height);
void sprite_set_frame_size(OpenGLVeviveve* renderer, int32_t n, int32_t width, int32_t height);
int32_t colour_key_set(OpenGLVeviveve* renderer, int32_t colour);
void sprite_delete(OpenGLVeviveve* renderer, int32_t n);
void sprites_free_all(OpenGLVeviveve* renderer);
// The highest free number from 0xFFDF down to 0, -1 when all are in use.
int32_t sprite_free_number(const OpenGLVeviveve* renderer);
// True for a number inside the table.
bool sprite_number_valid(int32_t n);

// Deletes a background slot's tile textures (GL only while the context is current) and zeroes
// the slot.
void background_slot_release(OpenGLVeviveve* renderer, BackgroundSlot* slot);
