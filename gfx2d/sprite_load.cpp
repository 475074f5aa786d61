// Sprite loading: reading image files, filling a sprite record from an upload, and reading a
// sprite's pixels back through a temporary framebuffer.
#include "gfx2d/image_readers.h"
#include "gfx2d/sprite_load.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>

#include "gfx2d/image_ops.h"
#include "gfx2d/screen_target.h"
#include "gfx2d/sprite_batch.h"
#include "gfx2d/texture_upload.h"
#include "runtime/engine_limits.h"
#include "runtime/runtime_error.h"

namespace {

// Fills sprite records from images or files and reads their pixels back. Both ways of loading look
// up the off-screen target attached to the sprite, delete the old sprite, upload, and record the
// sizes and texture extents; on success the target gets a framebuffer on the new texture. Files
// end in the same set_image as images in memory, but hand over their decoded picture. Reading back
// uses a temporary framebuffer or the texture itself; both deliver the bottom row first, so the
// rows are flipped last.
ScreenTarget* target_drawing_into(OpenGLVeviveve* renderer, int32_t n) {
    for (ScreenTarget& t : renderer->targets) {
        if (t.sprite == n) return &t;
    }
    return nullptr;
}

// target->sprite becomes n only once the framebuffer exists; sprite_load_file relies on this to
// see whether set_image has already done the rebuild.
void target_rebuild(OpenGLVeviveve* renderer, ScreenTarget* target, int32_t n) {
    const SpriteRecord& s = renderer->sprites[n];
    if (screen_target_create_fbo(target, s.texture_width, s.texture_height, s.texture, true)) {
        target->sprite = n;
    }
}

// GL reads obey whatever pack state was set last, so a leftover row length or skip would misplace
// rows or write past the buffer. RGBA rows are multiples of 4 bytes, so alignment 4 adds no
// padding.
void pack_state_set() {
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
}

// Without a framebuffer the texture itself is read; its rows start at the image's bottom row.
void read_texture_directly(const SpriteRecord& s, RgbaImage* image) {
    RgbaImage whole;
    if (!texture_read_level(s.texture, 0, &whole)) return;
    const int32_t w = std::min<int32_t>(image->width, whole.width);
    // The strides differ because the texture is padded to a power of two: for an image 100 pixels
    // wide, each step copies 400 bytes out of a 512-byte texture row.
    for (int32_t row = 0; row < image->height && row < whole.height; ++row) {
        std::memcpy(image->pixels + int64_t(row) * image->width * 4,
                    whole.pixels + int64_t(row) * whole.width * 4, size_t(w) * 4);
    }
}

void flip_rows(RgbaImage* image) {
    const int64_t stride = int64_t(image->width) * 4;
    // With an odd height the middle row stays put: height 5 swaps rows 0 and 4, then 1 and 3.
    for (int32_t i = 0; i < image->height / 2; ++i) {
        uint8_t* a = image->pixels + i * stride;
        uint8_t* b = image->pixels + (image->height - 1 - i) * stride;
        std::swap_ranges(a, a + stride, b);
    }
}

}  // namespace

int32_t sprite_max_side() {
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    return std::max<int32_t>(16, std::min<int32_t>(max_size, SPRITE_SIDE_MAX));
}

namespace {

// sprite_set_image's work. With taken (the image itself), the upload uses the image up and
// leaves it empty, so the picture and the staging buffer never both exist whole.
uint8_t set_image(OpenGLVeviveve* renderer, int32_t n, const RgbaImage* image, RgbaImage* taken,
                  uint8_t normal_map) {
    if (!sprite_number_valid(n)) {
        runtime_set_error(ERR_OUT_OF_MEMORY);
        return 0;
    }
    // Looked up before sprite_delete, which may detach the target from n and leave nothing to
    // find.
    ScreenTarget* target = target_drawing_into(renderer, n);
    sprite_delete(renderer, n);
    if (image->width <= 0 || image->height <= 0 || !image->pixels) return 0;
    // The record must describe what the texture really holds, so an oversized image is cut to
    // the part the upload keeps.
    const int32_t limit = sprite_max_side();
    // Sizes are taken before the upload, because a taking upload empties the image they come from.
    const int32_t w = std::min(image->width, limit);
    const int32_t h = std::min(image->height, limit);
    const int32_t tex_w = int32_t(texture_side_for(w));
    const int32_t tex_h = int32_t(texture_side_for(h));
    SpriteRecord& s = renderer->sprites[n];
    const bool font = n >= SPRITE_FONT_BASE;
    uint32_t* mipmap = font ? nullptr : &s.mipmap_texture;
    const uint8_t normal = font ? 0 : normal_map;
    const uint8_t nearest = font ? 1 : 0;
    uint8_t ok =
        taken ? image_upload_texture_taking(taken, w, h, &s.texture, mipmap, normal, nearest)
              : image_upload_texture(image, 0, 0, w, h, &s.texture, mipmap, normal, nearest);
    s.texture_height = int16_t(tex_h);
    s.texture_width = int16_t(tex_w);
    s.image_width = int16_t(w);
    s.image_height = int16_t(h);
    // The extents are the share of the padded texture the image covers: 100 x 40 in 128 x 64 gives
    // 0.78125 and 0.625.
    s.u_extent = float(s.image_width) / float(tex_w);
    s.v_extent = float(s.image_height) / float(tex_h);
    if (!ok) {
        sprite_delete(renderer, n);
        return 0;
    }
    if (target) target_rebuild(renderer, target, n);
    return 1;
}

}  // namespace

uint8_t sprite_set_image(OpenGLVeviveve* renderer, int32_t n, const RgbaImage* image,
                         uint8_t normal_map) {
    return set_image(renderer, n, image, nullptr, normal_map);
}

uint8_t sprite_load_file(OpenGLVeviveve* renderer, int32_t n, const char* name,
                         int32_t colour_key, uint8_t normal_map) {
    if (!sprite_number_valid(n)) {
        runtime_set_error(ERR_OUT_OF_MEMORY);
        return 0;
    }
    ScreenTarget* target = target_drawing_into(renderer, n);
    sprite_delete(renderer, n);
    if (!name || !*name) return 0;
    RgbaImage image;
    if (!image_read_first(&image, name, colour_key, IMAGE_READERS_PICTURE)) return 0;
    // Keyed pixels take their neighbours' colour so linear filtering does not bleed the key.
    if (!image.has_alpha) image_fill_transparent_rgb(&image);
    uint8_t ok = set_image(renderer, n, &image, &image, normal_map);
    // The sprite_delete above may have detached the target before set_image searched for it, so
    // the rebuild happens here unless target->sprite is already n.
    if (ok && target && target->sprite != n) target_rebuild(renderer, target, n);
    return ok;
}

uint8_t sprite_read_pixels(OpenGLVeviveve* renderer, int32_t n, RgbaImage* image) {
    // Queued sprites are drawn first, so the pixels read back include them.
    sprite_batch_flush();
    if (!sprite_number_valid(n)) {
        runtime_set_error(ERR_OUT_OF_MEMORY);
        return 0;
    }
    const SpriteRecord& s = renderer->sprites[n];
    if (s.image_width <= 0 || s.image_height <= 0) return 0;
    if (!image_resize(image, s.image_width, s.image_height)) return 0;
    if (renderer->current_target >= 0) screen_target_end(renderer);
    ScreenTarget temporary{0, 0, -1, 0, 0, -1};
    if (screen_target_create_fbo(&temporary, s.texture_width, s.texture_height, s.texture,
                                 false) &&
        screen_target_bind(&temporary)) {
        pack_state_set();
        // The image's bottom row is texture row 0, so reading from (0, 0) at image size leaves out
        // the padding.
        glReadPixels(0, 0, s.image_width, s.image_height, GL_RGBA, GL_UNSIGNED_BYTE,
                     image->pixels);
        screen_target_unbind(&temporary);
    } else {
        read_texture_directly(s, image);
    }
    screen_target_delete(renderer, &temporary);
    flip_rows(image);
    return 1;
}
