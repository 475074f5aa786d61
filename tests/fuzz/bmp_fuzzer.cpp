// Fuzzes the BMP reader: the input as a memory block and as a disk file, with and without a
// colour key. Both sources give the same result, and a failed read leaves the image empty.
#include <cstddef>
#include <cstdint>

#include "gfx2d/gfx2d_images.h"
#include "system/error_log.h"
#include "tests/fuzz/fuzz_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static unsigned runs = 0;
    if (runs++ % 4096 == 0) error_log_delete();  // every refusal is logged; keep the file small
    const int32_t key = size > 0 && (data[0] & 1) ? 0x8000ff : -1;
    FuzzMemoryFile memory(data, size);
    RgbaImage from_memory;
    FUZZ_CHECK(image_resize(&from_memory, 3, 2));
    const uint8_t memory_result = image_read_bmp(&from_memory, memory.name(), key);
    fuzz_check_image(from_memory, memory_result);
    FUZZ_CHECK(memory_result ? from_memory.has_alpha == 0
                             : !from_memory.pixels && from_memory.width == 0 &&
                                   from_memory.capacity == 0 && from_memory.has_alpha == 1);

    static const std::string path = fuzz_temp_path("qx_bmp_fuzz.bmp");
    if (!fuzz_write_file(path, data, size)) return 0;
    RgbaImage from_disk;
    const uint8_t disk_result = image_read_bmp(&from_disk, path.c_str(), key);
    FUZZ_CHECK(disk_result == memory_result);
    FUZZ_CHECK(!disk_result || fuzz_same_pixels(from_disk, from_memory));
    return 0;
}
