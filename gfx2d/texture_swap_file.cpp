// The texture swap file's name (one id per process) and its removal.
#include "gfx2d/texture_swap_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/log_file.h"
#include "platform/temp_folder.h"

namespace {

bool id_made = false;
uint32_t swap_file_id = 0;

uint32_t swap_id(const OpenGLVeviveve* renderer) {
    if (!id_made) {
        swap_file_id = uint32_t(std::rand()) + uint32_t(reinterpret_cast<uintptr_t>(renderer));
        id_made = true;
    }
    return swap_file_id;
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
