// The texture swap file: its name (one id per process), its removal, and saving and restoring
// every sprite image through it, one sprite at a time through one reused image.
#include "gfx2d/texture_swap_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "gfx2d/image_buffer.h"
#include "gfx2d/sprite_load.h"
#include "platform/log_file.h"
#include "platform/private_file.h"
#include "platform/temp_folder.h"
#include "runtime/byte_order.h"
#include "system/error_log.h"
#include "system/file_channel.h"

namespace {

constexpr int64_t kPageBytes = 4096;

bool id_made = false;
uint32_t swap_file_id = 0;

uint32_t swap_id(const OpenGLVeviveve* renderer) {
    if (!id_made) {
        swap_file_id = uint32_t(std::rand()) + uint32_t(reinterpret_cast<uintptr_t>(renderer));
        id_made = true;
    }
    return swap_file_id;
}

bool write_all(PlatformFile file, const void* bytes, int64_t count) {
    return count == 0 || platform_file_write(file, bytes, count) == count;
}

uint8_t swap_save(OpenGLVeviveve* renderer) {
    const std::string name = texture_swap_file_name(renderer);
    std::string line = "move textures from mem to temp file\n   \"" + name + "\"\n";
    error_log_append(line.c_str());
    log_file_remove(name.c_str());
    PlatformFile file = platform_file_create_private(name.c_str());
    if (file == PLATFORM_FILE_NONE) return 0;
    RgbaImage image;
    bool ok = true;
    for (int32_t k = 0; k < SPRITE_NUMBER_COUNT && ok; ++k) {
        if (renderer->sprites[k].image_width <= 0) continue;
        // A sprite that cannot be read back is left out rather than written as garbage.
        if (!sprite_read_pixels(renderer, k, &image)) continue;
        uint8_t header[12];
        store_le32(header, uint32_t(k));
        store_le32(header + 4, uint32_t(image.width));
        store_le32(header + 8, uint32_t(image.height));
        ok = write_all(file, header, sizeof header) &&
             write_all(file, image.pixels, int64_t(image.width) * image.height * 4);
    }
    platform_file_close(file);
    if (!ok) {
        // A file missing sprites would later restore as if it were whole.
        error_log_append("   ...write failed\n");
        log_file_remove(name.c_str());
        return 0;
    }
    error_log_append("   ...done\n");
    return 1;
}

// One 32-bit field; 0 when the file delivers nothing for it.
bool read_i32(FileChannel* channel, int32_t* value) {
    uint32_t v = 0;
    bool ok = file_channel_read_u32(channel, &v);
    *value = ok ? int32_t(v) : 0;
    return ok;
}

uint8_t swap_restore(OpenGLVeviveve* renderer) {
    error_log_append("restoring textures from temp file\n");
    const std::string name = texture_swap_file_name(renderer);
    FileChannel channel;
    if (!file_channel_open(&channel, name.c_str())) return 0;
    RgbaImage image;
    const int32_t max_side = sprite_max_side();
    for (int32_t count = 0; count < SPRITE_NUMBER_COUNT && channel.position < channel.size;
         ++count) {
        int32_t number = 0, width = 0, height = 0;
        if (!read_i32(&channel, &number)) break;
        read_i32(&channel, &width);
        read_i32(&channel, &height);
        // The engine never writes such records; past one, the rest cannot be trusted.
        if (number < 0 || number >= SPRITE_NUMBER_COUNT || width < 0 || height < 0 ||
            width > max_side || height > max_side) {
            break;
        }
        // A record's picture is held to the budget of every image reader.
        if (width > 0 && height > 0 &&
            !image_read_size_allowed("Swap file", name.c_str(), width, height)) {
            break;
        }
        // A record cut short keeps what is there and zero for the rest; one whose pixels are
        // missing entirely past a page would only make a blank picture of the size it claims.
        const int64_t bytes = int64_t(width) * height * 4;
        const int64_t present = channel.size - channel.position;
        if (bytes > kPageBytes && present <= kPageBytes) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "   ...sprite %d: %d x %d pixels, %lld bytes of them in the file\n",
                          int(number), int(width), int(height),
                          static_cast<long long>(present < 0 ? 0 : present));
            error_log_append(line);
            break;
        }
        if (!image_resize(&image, width, height)) break;
        if (bytes > 0) file_channel_read(&channel, image.pixels, bytes);  // short: rest stays 0
        sprite_set_image(renderer, number, &image, 0);
    }
    file_channel_close(&channel);
    log_file_remove(name.c_str());
    error_log_append("   ...done\n");
    return 1;
}

}  // namespace

std::string texture_swap_file_name(const OpenGLVeviveve* renderer) {
    char id[16];
    std::snprintf(id, sizeof id, "%x", unsigned(swap_id(renderer)));
    return platform_temp_folder() + "qrxtxs" + id + ".bin";
}

void texture_swap_file_remove(const OpenGLVeviveve* renderer) {
    log_file_remove(texture_swap_file_name(renderer).c_str());
}

uint8_t renderer_swap_textures_file(OpenGLVeviveve* renderer, uint8_t restore) {
    return restore ? swap_restore(renderer) : swap_save(renderer);
}
