// The model-set loader: textures first, then the meshes with their texture indices.
#include "gfx3d/model_set.h"

#include <cstdio>
#include <cstring>

#include "gfx2d/gfx2d.h"
#include "gfx2d/gfx2d_images.h"
#include "gfx3d/engine3d.h"
#include "gfx3d/mesh_finish.h"
#include "gfx3d/model_binary.h"
#include "runtime/string_compare.h"
#include "system/archive_finder.h"
#include "system/error_log.h"
#include "system/file_channel.h"
#include "system/ini_store.h"

namespace {

// The set's folder: its name up to and including the last '/' or '\'. A set read from memory
// has the folder "mem://", which no lookup accepts: its files are then looked up by the values
// alone, which finds them in the packed archive by their file-name parts as well.
size_t folder_length(const char* name) {
    if (std::strncmp(name, "mem://", 6) == 0) return 0;
    size_t length = 0;
    for (size_t i = 0; name[i]; ++i) {
        if (name[i] == '/' || name[i] == '\\') length = i + 1;
    }
    return length;
}

int32_t number_under(const IniStore& store, const char* section, const char* key) {
    RtString value = ini_store_get(&store, RtString(section), RtString(key), RtString("0"));
    return string_to_int(value);
}

int32_t clamp_count(int32_t n) {
    if (n < 0) return 0;
    return n > VXW_MAX_ENTRIES ? VXW_MAX_ENTRIES : n;
}

// Texture numbers count from 1; 0 and below stay as they are.
int32_t texture_index(int32_t number) { return number >= 1 ? number - 1 : number; }

// Resolves folder + the value under (section, key) through the media finder into out; out is
// empty when the file is found nowhere.
void resolve_entry(const IniStore& store, const char* folder, size_t folder_size,
                   const char* section, const char* key, char out[ARCHIVE_NAME_MAX]) {
    out[0] = '\0';
    RtString value = ini_store_get(&store, RtString(section), RtString(key), RtString("0"));
    char full[ARCHIVE_NAME_MAX];
    int written = std::snprintf(full, sizeof full, "%.*s%s", int(folder_size), folder, value.text);
    if (written < 0 || size_t(written) >= sizeof full) return;
    if (!archive_finder_lookup(media_finder, full, out, true)) out[0] = '\0';
}

void log_set_refusal(const char* name, const char* why) {
    char line[400];
    std::snprintf(line, sizeof line, "Model set %.200s: %.160s\n", name, why);
    error_log_append(line);
}

// The bytes of a resolved file, as a reader would find them; 0 for a name that opens nothing.
int64_t file_bytes(const char* name) {
    if (!name[0]) return 0;
    FileChannel channel;
    const int64_t size = file_channel_open(&channel, name) ? channel.size : 0;
    file_channel_close(&channel);
    return size;
}

// What is left of the set's allowances as its files are read. Every file is charged before it
// is read, whether it then loads or not, so the slot depends on the files alone.
struct SetReading {
    const char* set_name;
    const VxwAllowances& allowed;
    int64_t bytes_left = allowed.bytes;
    int64_t texels_left = allowed.texels;
    int64_t vertices_left = allowed.vertices;
    bool bytes_spent = false;

    // Charges the file's bytes; false, logged once, when they would pass what is left, and for
    // every file after that.
    bool take_bytes(const char* file) {
        if (bytes_spent) return false;
        const int64_t bytes = file_bytes(file);
        if (bytes <= bytes_left) {
            bytes_left -= bytes;
            return true;
        }
        bytes_spent = true;
        refuse("its files hold more than %lld bytes; the rest are left out", allowed.bytes);
        return false;
    }

    void refuse(const char* why_format, int64_t allowance) const {
        char why[160];
        std::snprintf(why, sizeof why, why_format, static_cast<long long>(allowance));
        log_set_refusal(set_name, why);
    }
};

// The set's textures: each image charged for its bytes and, while it decodes, its decoding
// work; its texels as uploaded checked before the upload.
void read_textures(const IniStore& store, const char* name, size_t folder_size,
                   int32_t colour_key, SetReading* reading, ObjectSlot* slot) {
    ImageDecodeAllowance decoding(reading->allowed.decode_work);
    char key[32];
    char resolved[ARCHIVE_NAME_MAX];
    for (int32_t i = 0; i < slot->textures.count; ++i) {
        std::snprintf(key, sizeof key, "%d", int(i + 1));
        resolve_entry(store, name, folder_size, "textures", key, resolved);
        if (!reading->take_bytes(resolved)) return;
        RgbaImage image;
        if (!image_read_first(&image, resolved, colour_key, IMAGE_READERS_PICTURE)) {
            if (!decoding.refused()) continue;
            reading->refuse("its images need more than %lld units of decoding; the rest are "
                            "left out",
                            reading->allowed.decode_work);
            return;
        }
        const int64_t texels = texture_texels_for(image.width, image.height, false);
        if (texels > reading->texels_left) {
            reading->refuse("its textures hold more than %lld texels as uploaded; the rest are "
                            "left out",
                            reading->allowed.texels);
            return;
        }
        reading->texels_left -= texels;
        if (!image.has_alpha) image_fill_transparent_rgb(&image);
        uint32_t texture = 0;
        if (image_upload_texture_taking(&image, 0, 0, &texture, nullptr, 0, 0)) {
            slot->textures.data[i] = texture;
        }
    }
}

}  // namespace

int32_t vxw_load(const char* name, ObjectSlot* slot, int32_t colour_key) {
    return vxw_load_within(name, slot, colour_key, VxwAllowances());
}

int32_t vxw_load_within(const char* name, ObjectSlot* slot, int32_t colour_key,
                        const VxwAllowances& allowances) {
    slot->in_use = 1;
    slot->model_set = 1;
    // The set's images and meshes share one allowance of each kind, so that a short set naming
    // one file many times cannot make the slot grow or its reading last without bound.
    SetReading reading{name, allowances};
    IniStore store;
    if (reading.take_bytes(name)) ini_load(&store, RtString(name));
    const size_t folder_size = folder_length(name);

    int32_t texture_count = clamp_count(number_under(store, "textures", "count"));
    if (grow_array_reserve(&slot->textures, texture_count)) {
        for (int32_t i = 0; i < texture_count; ++i) slot->textures.data[i] = 0;
        slot->textures.count = texture_count;
    }
    read_textures(store, name, folder_size, colour_key, &reading, slot);

    char key[32];
    char resolved[ARCHIVE_NAME_MAX];
    bool meshes_cut = false;
    int32_t mesh_count = clamp_count(number_under(store, "objects", "count"));
    mesh_array_resize(&slot->meshes, mesh_count);
    for (int32_t k = 1; k <= slot->meshes.count; ++k) {
        MeshObjectX* mesh = &slot->meshes.data[k - 1];
        std::snprintf(key, sizeof key, "%d", int(k));
        if (reading.vertices_left > 0) {
            resolve_entry(store, name, folder_size, "objects", key, resolved);
            if (reading.take_bytes(resolved)) {
                int64_t spent = 0;
                vxk_read_within(mesh, resolved, reading.vertices_left, &spent);
                reading.vertices_left -= spent;
            }
        } else if (!meshes_cut) {
            log_set_refusal(name, "its meshes hold too many vertices; the rest are left empty");
            meshes_cut = true;
        }
        std::snprintf(key, sizeof key, "%dta", int(k));
        mesh->texture_a = texture_index(number_under(store, "objects", key));
        std::snprintf(key, sizeof key, "%dtb", int(k));
        mesh->texture_b = texture_index(number_under(store, "objects", key));
        mesh_finish(mesh);
        mesh_compute_bounds(mesh);
    }
    return 1;
}
