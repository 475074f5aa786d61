// Pixel arrays: RGBA bytes of an RgbaImage packed into 32-bit ints and back.
#include "gfx2d/commands_pixel_arrays.h"

#include "globals/engine_globals.h"
#include "gfx2d/image_buffer.h"
#include "gfx2d/image_ops.h"
#include "gfx2d/image_readers.h"
#include "gfx2d/media_lookup.h"
#include "gfx2d/renderer.h"
#include "gfx2d/sprite_load.h"
#include "runtime/byte_order.h"
#include "runtime/runtime_error.h"

namespace {

// The pixels move over a stretch at a time, from the last ones back.
constexpr int64_t kStretchPixels = int64_t(1) << 18;

// a becomes the image's pixels, one int each, and the image is used up: each stretch moved is
// given back at once, so the picture and the array together hold little more than one copy.
void image_move_to_int_array(RgbaImage* image, int32_t n, RtArray* a) {
    array_dim_int_exact(a, n);
    int32_t* out = static_cast<int32_t*>(a->data);
    if (out && a->count == n) {
        for (int64_t end = n; end > 0;) {
            const int64_t start = end > kStretchPixels ? end - kStretchPixels : 0;
            for (int64_t i = start; i < end; ++i) {
                out[i] = int32_t(load_le32(image->pixels + i * 4));
            }
            image_release_tail(image, start * 4);
            end = start;
        }
    }
    image_destroy(image);
}

}  // namespace

int32_t cmd_sprite_from_array(RtArray* a, int32_t s, int32_t w, int32_t h) {
    OpenGLVeviveve* r = engine_renderer;
    if (!r || !a) return 0;
    const int64_t n = int64_t(w) * int64_t(h);
    if (int64_t(a->count) != n) return 0;
    if (n == 0) {
        // The checked access of the first element is what ends the program here.
        array_element_int(a, 0);
        return 0;
    }
    if (w <= 0 || h <= 0) return 0;
    RgbaImage image;
    if (!image_resize(&image, w, h)) return 0;
    image.has_alpha = 1;
    const int32_t* in = static_cast<const int32_t*>(a->data);
    for (int64_t i = 0; i < n; ++i) store_le32(image.pixels + i * 4, uint32_t(in[i]));
    return sprite_set_image(r, s, &image, 0) ? 1 : 0;
}

int32_t cmd_sprite_to_array(RtArray* a, int32_t s) {
    OpenGLVeviveve* r = engine_renderer;
    if (!r || !a) return 0;
    int32_t w = 0, h = 0;
    sprite_size(r, s, &w, &h);
    const int64_t n = int64_t(w) * int64_t(h);
    if (w <= 0 || h <= 0 || n > INT32_MAX) return 0;
    RgbaImage image;
    if (!sprite_read_pixels(r, s, &image)) return 0;
    if (int64_t(image.width) * image.height != n) return 0;
    image_move_to_int_array(&image, int32_t(n), a);
    return 1;
}

int32_t cmd_image_to_array(const RtString& name, int32_t* width, int32_t* height, RtArray* a) {
    OpenGLVeviveve* r = engine_renderer;
    if (!r || !a) return 0;
    char resolved[ARCHIVE_NAME_MAX];
    if (!media_name_resolve(name, resolved)) {
        runtime_set_error(ERR_NO_SUCH_FILE);
        return 0;
    }
    RgbaImage image;
    if (!image_read_first(&image, resolved, r->colour_key, IMAGE_READERS_PICTURE)) return 0;
    if (!image.has_alpha) image_fill_transparent_rgb(&image);
    if (width) *width = image.width;
    if (height) *height = image.height;
    const int64_t n = int64_t(image.width) * image.height;
    if (n <= 0 || n > INT32_MAX) return 0;
    image_move_to_int_array(&image, int32_t(n), a);
    return 1;
}
