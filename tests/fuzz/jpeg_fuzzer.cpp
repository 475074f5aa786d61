// Fuzzes the JPEG reader from a disk file (a memory block always fails). The picture matches the
// decoded buffer of the glue widened pixel by pixel, and a picture read into an image that
// already holds a buffer matches the one read into an empty image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gfx2d/gfx2d_images.h"
#include "tests/fuzz/fuzz_image.h"

namespace {

// The picture the decoded buffer stands for: grey widened to (g, g, g, 255), three components
// with alpha 255, four copied.
bool matches_buffer(const RgbaImage& image, const uint8_t* in, int32_t components) {
    const uint8_t* out = image.pixels;
    const int64_t count = int64_t(image.width) * image.height;
    for (int64_t i = 0; i < count; ++i, in += components, out += 4) {
        const uint8_t want[4] = {in[0], components == 1 ? in[0] : in[1],
                                 components == 1 ? in[0] : in[2],
                                 components == 4 ? in[3] : uint8_t(255)};
        if (std::memcmp(out, want, 4) != 0) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    FuzzMemoryFile memory(data, size);
    RgbaImage unread;
    FUZZ_CHECK(image_read_jpeg(&unread, memory.name()) == 0);

    static const std::string path = fuzz_temp_path("qx_jpeg_fuzz.jpg");
    if (!fuzz_write_file(path, data, size)) return 0;
    RgbaImage image;
    const uint8_t result = image_read_jpeg(&image, path.c_str());
    fuzz_check_image(image, result);
    // Short data still decodes as a whole picture; large ones are checked only once, so the
    // run spends its time on the file's structure rather than on filler rows.
    if (int64_t(image.width) * image.height > (int64_t(1) << 20)) return 0;

    int32_t w = 0, h = 0, n = 0;
    uint8_t* decoded = nullptr;
    const int glue = jpeg_read_file(path.c_str(), &w, &h, &n, &decoded);
    FUZZ_CHECK(!result || glue);
    if (glue) {
        FUZZ_CHECK(w >= 1 && h >= 1 && n >= 1);
        fuzz_touch(decoded, size_t(w) * size_t(h) * size_t(n));
        const bool supported = n == 1 || n == 3 || n == 4;
        FUZZ_CHECK(bool(result) == supported);
        FUZZ_CHECK(!result || (image.width == w && image.height == h &&
                               image.has_alpha == (n == 4 ? 1 : 0) &&
                               matches_buffer(image, decoded, n)));
        std::free(decoded);
    }
    fuzz_check_reuse(image, result,
                     [&](RgbaImage* into) { return image_read_jpeg(into, path.c_str()); });
    return 0;
}
