// Background tiles and screen grabs: slots of square tiles loaded from images or copied from the
// window, drawn opaque, and rectangles of the picture copied into sprites.
#include "gfx2d/background.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "gfx2d/gl_state_cache.h"
#include "gfx2d/image_readers.h"
#include "gfx2d/primitives.h"
#include "gfx2d/render_state.h"
#include "gfx2d/sprite_batch.h"
#include "gfx2d/sprite_load.h"
#include "gfx2d/texture_upload.h"
#include "platform/gl_entry_points.h"
#include "runtime/runtime_error.h"

namespace {

// Keeps background pictures as grids of equal square textures, filled either from an image or from
// the window, and copies window rectangles into sprite textures. Tiles are indexed column first, c
// * 8 + r, and a slot's column and row counts decide how much of it is drawn. Each public drawing
// or grabbing call first flushes the sprite batch, so that queued sprites reach the window before
// it is read or drawn over. OpenGL counts window rows from the bottom while callers count from the
// top, which is why heights are subtracted throughout.
constexpr int32_t SLOT_SIDE_TILES = 8;

// Reused by every grab that reads pixels back; grown when too small, zeroed before each use.
RgbaImage background_scratch;
RgbaImage grab_scratch;
// Receives each quarter turn and then trades places with grab_scratch, so both keep their memory
// between grabs.
RgbaImage grab_turn_scratch;

int32_t max_texture_size() {
    // Starts at 0 so that a query that writes nothing yields 0, which background_load_file treats
    // as failure.
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

void unpack_state_set() {
    // Uploads obey whatever pixel-store state was set last; a leftover row length or skip would
    // shear or shift the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
}

GLenum pixel_format(const OpenGLVeviveve* renderer) {
    // Reads and uploads share this choice, so pixels go back in the byte order they came in.
    return renderer->bgra_supported ? GL_BGRA : GL_RGBA;
}

// A fresh texture name bound, GL_REPEAT, linear filters, w x h of undefined content.
void texture_make_empty(const OpenGLVeviveve* renderer, uint32_t* name, int32_t w, int32_t h) {
    unpack_state_set();
    glGenTextures(1, name);
    glBindTexture(GL_TEXTURE_2D, *name);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The default minifying filter expects mipmaps; with only level 0 present the texture would
    // count as incomplete and not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, pixel_format(renderer), GL_UNSIGNED_BYTE,
                 nullptr);
}

// Reads w x h window pixels at (x, y) into the rows of a buffer `stride` pixels wide.
void read_block(GLenum format, int32_t x, int32_t y, int32_t w, int32_t h, int32_t stride,
                uint8_t* out) {
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // A row length of the full buffer lets a narrower block land in the buffer's left part,
    // leaving the remaining pixels as they were.
    glPixelStorei(GL_PACK_ROW_LENGTH, stride);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glReadPixels(x, y, w, h, format, GL_UNSIGNED_BYTE, out);
    // Put back so that later reads elsewhere use tightly packed rows again.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
}

// One quarter turn of an n-wide, m-high buffer into an m-wide, n-high one: the pixel in column
// i and row j lands in column m - 1 - j and row i.
void quarter_turn(const RgbaImage& from, RgbaImage* to) {
    const int32_t n = from.width, m = from.height;
    const uint32_t* src = reinterpret_cast<const uint32_t*>(from.pixels);
    uint32_t* dst = reinterpret_cast<uint32_t*>(to->pixels);
    for (int32_t j = 0; j < m; ++j) {
        for (int32_t i = 0; i < n; ++i) {
            // In a 3 x 2 buffer the pixel at i = 2, j = 0 goes to column 1, row 2: source index 2,
            // target index 2 * 2 + 1 = 5. The target must already be m x n and must not be the
            // source.
            dst[int64_t(i) * m + (m - 1 - j)] = src[int64_t(j) * n + i];
        }
    }
}

// Frame-start hook: the frame background is drawn where the colour buffer would be cleared.
void frame_background_draw(OpenGLVeviveve* renderer, int32_t slot) {
    background_draw(renderer, slot);
}

void frame_background_install() {
    // Set by loading and grabbing, so the renderer gets the hook once a background is first asked
    // for; setting it again changes nothing.
    renderer_frame_background_draw = frame_background_draw;
}

// -1 means not asked yet; 0 is a real answer, a framebuffer without alpha.
int32_t kept_alpha_bits = -1;

int32_t framebuffer_alpha_bits() {
    if (kept_alpha_bits < 0) {
        GLint value = 0;
        glGetIntegerv(GL_ALPHA_BITS, &value);
        kept_alpha_bits = value > 0 ? value : 0;
    }
    return kept_alpha_bits;
}

// Transparent where red, green and blue equal the displayed key; pixels are in read format.
void key_out_displayed_colour(const OpenGLVeviveve* renderer, RgbaImage* image, int32_t key) {
    // The key carries red in its top byte, then green, then blue; the lowest byte is ignored.
    // 0xFF00FF00 means red 255, green 0, blue 255.
    const uint8_t r = uint8_t(key >> 24), g = uint8_t(key >> 16), b = uint8_t(key >> 8);
    // In BGRA order byte 0 is blue and byte 2 red, so the two trade places.
    const uint8_t first = renderer->bgra_supported ? b : r;
    const uint8_t third = renderer->bgra_supported ? r : b;
    uint8_t* p = image->pixels;
    const int64_t count = int64_t(image->width) * image->height;
    for (int64_t i = 0; i < count; ++i, p += 4) {
        if (p[0] == first && p[1] == g && p[2] == third) p[3] = 0;
    }
}

}  // namespace

int32_t background_load_file(OpenGLVeviveve* renderer, int32_t k, const char* name) {
    sprite_batch_flush();
    frame_background_install();
    if (k < 0 || k >= BACKGROUND_SLOT_COUNT || !name) return 0;
    RgbaImage image;
    // Read before the slot is cleared, so an unreadable image leaves the old background in place.
    if (!image_read_first(&image, name, -1, IMAGE_READERS_PICTURE)) return 0;
    if (image.width <= 0 || image.height <= 0) return 0;
    // Tiles are at most 512 wide: a 1300 x 700 image takes 3 columns and 2 rows. Eight tiles a
    // side cover 4096 pixels, and anything beyond that is left out.
    const int32_t side = std::min(max_texture_size(), 512);
    if (side <= 0) return 0;
    background_clear(renderer, k);
    BackgroundSlot& slot = renderer->backgrounds[k];
    int32_t rows = 0;
    for (int32_t r = 0; r < SLOT_SIDE_TILES && int64_t(r) * side < image.height; ++r) {
        int32_t columns = 0;
        for (int32_t c = 0; c < SLOT_SIDE_TILES && int64_t(c) * side < image.width; ++c) {
            const int32_t t = c * SLOT_SIDE_TILES + r;
            if (!image_upload_texture(&image, c * side, r * side, side, side,
                                      &slot.tile_textures[t], nullptr, 0, 0)) {
                return 0;
            }
            slot.tile_texture_widths[t] = int16_t(side);
            slot.tile_texture_heights[t] = int16_t(side);
            slot.tile_used_widths[t] = int16_t(side);
            slot.tile_used_heights[t] = int16_t(side);
            columns = c + 1;
            // The counts grow as tiles are made, so a failed upload does not leave them claiming
            // tiles further on.
            slot.columns = int8_t(std::max<int32_t>(slot.columns, columns));
        }
        rows = r + 1;
        slot.rows = int8_t(rows);
    }
    return 1;
}

void background_grab_screen(OpenGLVeviveve* renderer, int32_t k) {
    sprite_batch_flush();
    frame_background_install();
    if (k < 0 || k >= BACKGROUND_SLOT_COUNT) return;
    const int32_t W = renderer->width, H = renderer->height;
    const int32_t limit = max_texture_size();
    // Doubles from 128 until one tile covers the longer side or the limit is met. An 800 x 480
    // window gives 1024 and a single tile; with a limit of 512 it gives two columns and one row.
    int32_t side = 128;
    while (side < std::max(W, H) && side < limit) side *= 2;
    BackgroundSlot& slot = renderer->backgrounds[k];
    int32_t columns = 0, rows = 0;
    for (int32_t r = 0; r < SLOT_SIDE_TILES && int64_t(r) * side < H; ++r) {
        const int32_t y = r * side;
        for (int32_t c = 0; c < SLOT_SIDE_TILES && int64_t(c) * side < W; ++c) {
            const int32_t x = c * side;
            const int32_t t = c * SLOT_SIDE_TILES + r;
            if (slot.tile_textures[t] && slot.tile_texture_widths[t] == side &&
                slot.tile_texture_heights[t] == side) {
                // A texture of the right size is reused, so grabbing every frame does not allocate
                // anew.
                glBindTexture(GL_TEXTURE_2D, slot.tile_textures[t]);
            } else {
                if (slot.tile_textures[t]) glDeleteTextures(1, &slot.tile_textures[t]);
                slot.tile_textures[t] = 0;
                texture_make_empty(renderer, &slot.tile_textures[t], side, side);
            }
            // Tiles at the right and bottom edges are only partly used; the draw takes its texture
            // extents from these sizes.
            const int32_t tw = std::min(side, W - x), th = std::min(side, H - y);
            if (renderer->bgra_supported) {
                // Turns a row counted from the top into one counted from the bottom: with a height
                // of 480 and tiles of 256, the upper tile starts at 480 - 0 - 256 = 224 and the
                // lower one, 224 high, at 0.
                glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, H - y - th, tw, th);
            } else if (image_resize(&background_scratch, side, side)) {
                // Lower-left aligned in a side x side buffer of transparent black.
                read_block(GL_RGBA, x, H - y - th, tw, th, side, background_scratch.pixels);
                // read_block changed only the pack state; the upload has its own.
                unpack_state_set();
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                             background_scratch.pixels);
            }
            slot.tile_texture_widths[t] = int16_t(side);
            slot.tile_texture_heights[t] = int16_t(side);
            slot.tile_used_widths[t] = int16_t(tw);
            slot.tile_used_heights[t] = int16_t(th);
            columns = std::max(columns, c + 1);
        }
        rows = r + 1;
    }
    // Tiles beyond the new counts keep their textures for a later grab, but are not drawn.
    slot.columns = int8_t(columns);
    slot.rows = int8_t(rows);
}

void background_draw_tiles(OpenGLVeviveve* renderer, int32_t k) {
    sprite_batch_flush();
    if (k < 0 || k >= BACKGROUND_SLOT_COUNT) return;
    const BackgroundSlot& slot = renderer->backgrounds[k];
    // Zero columns marks an empty slot, and leaving here keeps the GL state untouched.
    if (slot.columns <= 0) return;
    // The entry point is null without multitexturing. Where it exists, unit 1 is switched off so
    // it cannot blend into the tiles, and unit 0 is made active again for the binds below.
    if (gl_entry.glActiveTextureARB) {
        gl_entry.glActiveTextureARB(GL_TEXTURE1_ARB);
        glDisable(GL_TEXTURE_2D);
        gl_entry.glActiveTextureARB(GL_TEXTURE0_ARB);
    }
    glEnable(GL_TEXTURE_2D);
    // The binds below bypass the record of the bound sprite, which would otherwise go on naming a
    // texture that is no longer bound.
    bound_sprite = 0;
    const int32_t columns = std::min<int32_t>(slot.columns, SLOT_SIDE_TILES);
    const int32_t rows = std::min<int32_t>(slot.rows, SLOT_SIDE_TILES);
    for (int32_t c = 0; c < columns; ++c) {
        for (int32_t r = 0; r < rows; ++r) {
            const int32_t t = c * SLOT_SIDE_TILES + r;
            const float A = slot.tile_texture_widths[t], B = slot.tile_texture_heights[t];
            const float C = slot.tile_used_widths[t], D = slot.tile_used_heights[t];
            // Skips tiles without a size, which would also divide by zero below.
            if (A <= 0.0f || B <= 0.0f) continue;
            // Tiles share one side, so the first tile's size places them all.
            const float x = float(c) * slot.tile_texture_widths[0];
            const float y = float(r) * slot.tile_texture_heights[0];
            glBindTexture(GL_TEXTURE_2D, slot.tile_textures[t]);
            // Tiles are drawn one texel to a pixel, so nearest filtering keeps them sharp and
            // stops tile edges from blending with the unused part of the texture.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            // Texture row 0 is the bottom of the picture, so the lower edge gets v = 0. An 800 x
            // 480 picture in a 1024 tile ends at u = 0.78125 and v = 0.46875.
            const QuadVertex quad[4] = {
                {x, y + D, 0.0f, 0.0f},
                {x + C, y + D, C / A, 0.0f},
                {x + C, y, C / A, D / B},
                {x, y, 0.0f, D / B},
            };
            renderer_draw_quad(quad);
        }
    }
    // Drops the tile texture, and the filter set for the tiles is then replaced by the renderer's
    // own.
    renderer_bind_sprite_texture(renderer, -1, -1, 0, nullptr);
    renderer_apply_texture_filter(renderer);
}

void background_draw(OpenGLVeviveve* renderer, int32_t k) {
    sprite_batch_flush();
    if (k < 0 || k >= BACKGROUND_SLOT_COUNT || renderer->backgrounds[k].columns <= 0) return;
    // Blending off, full alpha and white colour make the tiles replace what lies beneath without
    // tint. An empty slot has already returned, leaving this state alone.
    gl_state_disable(GL_CAP_BLEND);
    renderer->global_alpha = 1.0f;
    gl_colour_set(1.0f, 1.0f, 1.0f, 1.0f);
    renderer_set_alpha_test(renderer, 1.0f);
    background_draw_tiles(renderer, k);
    gl_state_disable(GL_CAP_BLEND);
    renderer->global_alpha = 1.0f;
    gl_colour_set(1.0f, 1.0f, 1.0f, 1.0f);
}

void background_clear(OpenGLVeviveve* renderer, int32_t k) {
    if (k < 0 || k >= BACKGROUND_SLOT_COUNT) return;
    background_slot_release(renderer, &renderer->backgrounds[k]);
}

int32_t sprite_from_screen_rect(OpenGLVeviveve* renderer, int32_t s, int32_t x, int32_t y,
                                int32_t w, int32_t h) {
    sprite_batch_flush();
    if (!sprite_number_valid(s)) {
        runtime_set_error(ERR_OUT_OF_MEMORY);
        return 1;
    }
    SpriteRecord& rec = renderer->sprites[s];
    // Frame sizes and alpha mask belong to the old picture, so they go before any of the exits
    // below.
    rec.frame_width = 0;
    rec.frame_height = 0;
    delete[] renderer->alpha_masks[s];
    renderer->alpha_masks[s] = nullptr;
    // An empty rectangle deletes the sprite rather than leaving its old picture.
    if (w <= 0 || h <= 0) {
        sprite_delete(renderer, s);
        return 1;
    }
    const int32_t side_limit = sprite_max_side();
    w = std::min(w, side_limit);
    h = std::min(h, side_limit);
    const int32_t TW = int32_t(texture_side_for(w)), TH = int32_t(texture_side_for(h));
    // A texture of matching size is kept and overwritten, which spares repeated grabs of one size
    // a new allocation.
    if (rec.texture && rec.texture_width == TW && rec.texture_height == TH) {
        glBindTexture(GL_TEXTURE_2D, rec.texture);
    } else {
        if (rec.texture) glDeleteTextures(1, &rec.texture);
        if (rec.mipmap_texture) glDeleteTextures(1, &rec.mipmap_texture);
        rec.texture = 0;
        rec.mipmap_texture = 0;
        texture_make_empty(renderer, &rec.texture, TW, TH);
    }
    rec.texture_width = int16_t(TW);
    rec.texture_height = int16_t(TH);
    rec.image_width = int16_t(w);
    rec.image_height = int16_t(h);
    // The picture fills only part of its texture: 100 pixels in a texture 128 wide give an extent
    // of 0.78125.
    rec.u_extent = float(w) / float(TW);
    rec.v_extent = float(h) / float(TH);

    const int32_t W = renderer->width, H = renderer->height;
    const int32_t alpha_bits = framebuffer_alpha_bits();
    const int32_t orientation = renderer->orientation;
    // The direct copy works only when the framebuffer stores alpha and is not turned; the other
    // cases go through memory to be keyed or rotated.
    if (alpha_bits > 0 && orientation == 0) {
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, H - y - h, w, h);
        return 1;
    }

    // The block in window coordinates; for the turned orientations it is texture-sized and
    // placed so that turning it back brings the rectangle to the texture's lower left.
    int32_t bx = x, by = H - y - h, bw = w, bh = h;
    // Example for orientation 2: W = 800, x = 50, w = 100, TW = 128 gives bx = 622. The rectangle
    // then lies at 650 to 749, the right end of the block, and the half turn brings it to the
    // left.
    switch (orientation) {
        case 1: bx = W - y - h; by = H - x - TW; bw = TH; bh = TW; break;
        case 2: bx = W - x - TW; by = y + h - TH; bw = TW; bh = TH; break;
        case 3: bx = y + h - TH; by = x; bw = TH; bh = TW; break;
        default: break;
    }
    const GLenum format = pixel_format(renderer);
    const bool turned = orientation == 1 || orientation == 3;
    // For odd orientations the buffer has width and height swapped, so that an odd number of
    // quarter turns ends at TW x TH.
    if (!image_resize(&grab_scratch, turned ? TH : TW, turned ? TW : TH)) return 1;
    // Orientation 0 reads the rectangle into the lower left of transparent black.
    read_block(format, bx, by, bw, bh, grab_scratch.width, grab_scratch.pixels);
    // Without framebuffer alpha every pixel reads opaque; the colour key, as the framebuffer
    // stores it, marks what is transparent. The key -1 is switched off: nothing is keyed.
    if (alpha_bits == 0 && renderer->colour_key != -1) {
        key_out_displayed_colour(renderer, &grab_scratch, colour_key_displayed(renderer));
    }
    // The orientation is the number of quarter turns needed. Each turn sizes the second buffer
    // with the sides exchanged, and the swap makes the result the next turn's source.
    for (int32_t turn = 0; turn < orientation; ++turn) {
        if (!image_resize(&grab_turn_scratch, grab_scratch.height, grab_scratch.width)) return 1;
        quarter_turn(grab_scratch, &grab_turn_scratch);
        std::swap(grab_scratch, grab_turn_scratch);
    }
    glBindTexture(GL_TEXTURE_2D, rec.texture);
    unpack_state_set();
    // Replaces the whole texture, unused margin included, in the format the pixels were read in.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, TW, TH, 0, format, GL_UNSIGNED_BYTE,
                 grab_scratch.pixels);
    return 1;
}

void screen_grab_set_alpha_bits(int32_t bits) {
    // Overrides the cached answer; any negative value makes the next framebuffer_alpha_bits call
    // ask OpenGL again.
    kept_alpha_bits = bits < 0 ? -1 : bits;
}
