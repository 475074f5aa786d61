// Sprite and screen saves: pixels read back from the sprite's texture, then one image writer.
#include "gfx2d/picture_save.h"

#include "gfx2d/background.h"
#include "gfx2d/image_writers.h"
#include "gfx2d/sprite_load.h"

uint8_t sprite_save_file(OpenGLVeviveve* renderer, int32_t n, const char* name) {
    RgbaImage image;
    if (!sprite_read_pixels(renderer, n, &image)) return 0;
    return image_write_file(name, &image);
}

uint8_t screen_save_file(OpenGLVeviveve* renderer, const char* name) {
    const int32_t n = sprite_free_number(renderer);
    if (n < 0) return 0;
    // The drawing area as the program sees it: turned orientations exchange the sides.
    const bool turned = renderer->orientation == 1 || renderer->orientation == 3;
    const int32_t w = turned ? renderer->height : renderer->width;
    const int32_t h = turned ? renderer->width : renderer->height;
    if (!sprite_from_screen_rect(renderer, n, 0, 0, w, h)) return 0;
    RgbaImage image;
    uint8_t result = 0;
    if (sprite_read_pixels(renderer, n, &image)) result = image_write_file(name, &image);
    sprite_delete(renderer, n);
    return result;
}
