// Fuzzes the texture swap-file restore without GL: the sprite calls it makes are replaced at link
// time by ones that keep the images in memory (with a small texture size limit). The input is
// the swap file; every record handed over must be a valid sprite image, and saving what was
// restored and restoring that again gives the same sprites.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "gfx2d/gfx2d.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

constexpr int32_t kMaxSide = 256;

struct Kept {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    bool operator==(const Kept& o) const {
        return width == o.width && height == o.height && pixels == o.pixels;
    }
};

std::map<int32_t, Kept> sprites;
OpenGLVeviveve* renderer = nullptr;

}  // namespace

int32_t sprite_max_side() { return kMaxSide; }

uint8_t sprite_set_image(OpenGLVeviveve* r, int32_t n, const RgbaImage* image, uint8_t) {
    FUZZ_CHECK(r == renderer && n >= 0 && n < SPRITE_NUMBER_COUNT);
    FUZZ_CHECK(image->width >= 0 && image->height >= 0);
    FUZZ_CHECK(image->width <= kMaxSide && image->height <= kMaxSide);
    sprites.erase(n);
    r->sprites[n].image_width = 0;
    if (image->width == 0 || image->height == 0) return 0;
    const size_t bytes = size_t(image->width) * size_t(image->height) * 4;
    FUZZ_CHECK(image->pixels && int64_t(bytes) <= image->capacity);
    Kept& k = sprites[n];
    k.width = image->width;
    k.height = image->height;
    k.pixels.assign(image->pixels, image->pixels + bytes);
    r->sprites[n].image_width = int16_t(image->width);
    r->sprites[n].image_height = int16_t(image->height);
    return 1;
}

uint8_t sprite_read_pixels(OpenGLVeviveve*, int32_t n, RgbaImage* image) {
    auto it = sprites.find(n);
    if (it == sprites.end()) return 0;
    if (!image_resize(image, it->second.width, it->second.height)) return 0;
    std::memcpy(image->pixels, it->second.pixels.data(), it->second.pixels.size());
    return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    if (!renderer) renderer = new OpenGLVeviveve();
    for (const auto& entry : sprites) renderer->sprites[entry.first].image_width = 0;
    sprites.clear();
    const std::string name = texture_swap_file_name(renderer);
    if (!fuzz_write_file(name, data, size)) return 0;
    FUZZ_CHECK(renderer_swap_textures_file(renderer, 1) == 1);
    FUZZ_CHECK(!platform_path_is_file(name.c_str()));

    const std::map<int32_t, Kept> restored = sprites;
    FUZZ_CHECK(renderer_swap_textures_file(renderer, 0) == 1);
    for (const auto& entry : sprites) renderer->sprites[entry.first].image_width = 0;
    sprites.clear();
    FUZZ_CHECK(renderer_swap_textures_file(renderer, 1) == 1);
    FUZZ_CHECK(sprites == restored);
    return 0;
}
