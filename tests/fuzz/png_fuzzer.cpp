// Fuzzes the PNG reader: the input as a memory block and as a disk file, with and without a
// colour key. Both sources give the same result; a picture read into an image that already
// holds a buffer matches the one read into an empty image.
#include <cstddef>
#include <cstdint>

#include "gfx2d/gfx2d_images.h"
#include "tests/fuzz/fuzz_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const int32_t key = size > 0 && (data[0] & 1) ? 0x8000ff : -1;
    FuzzMemoryFile memory(data, size);
    RgbaImage from_memory;
    const uint8_t memory_result = image_read_png(&from_memory, memory.name(), key);
    fuzz_check_image(from_memory, memory_result);
    FUZZ_CHECK(!memory_result || from_memory.has_alpha <= 1);
    // Large pictures are checked only once, so the run spends its time on the file's structure.
    if (int64_t(from_memory.width) * from_memory.height > (int64_t(1) << 20)) return 0;

    static const std::string path = fuzz_temp_path("qx_png_fuzz.png");
    if (!fuzz_write_file(path, data, size)) return 0;
    RgbaImage from_disk;
    const uint8_t disk_result = image_read_png(&from_disk, path.c_str(), key);
    FUZZ_CHECK(disk_result == memory_result);
    FUZZ_CHECK(!disk_result || (fuzz_same_pixels(from_disk, from_memory) &&
                                from_disk.has_alpha == from_memory.has_alpha));
    fuzz_check_reuse(from_memory, memory_result,
                     [&](RgbaImage* image) { return image_read_png(image, memory.name(), key); });
    return 0;
}
