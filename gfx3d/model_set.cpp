// The model-set loader: textures first, then the meshes with their texture indices.
#include "gfx3d/model_set.h"

#include <cstdio>
#include <cstring>

#include "gfx2d/gfx2d.h"
#include "gfx2d/gfx2d_images.h"
#include "gfx3d/engine3d.h"
#include "gfx3d/mesh_finish.h"
#include "gfx3d/model_binary.h"
#include "platform/clock.h"
#include "runtime/string_compare.h"
#include "system/archive_finder.h"
#include "system/error_log.h"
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
    char line[320];
    std::snprintf(line, sizeof line, "Model set %.200s: %s\n", name, why);
    error_log_append(line);
}

// Milliseconds since start on the monotonic clock.
int64_t milliseconds_since(int64_t start) {
    const int64_t frequency = platform_clock_frequency();
    if (frequency <= 0) return 0;
    return (platform_clock_counter() - start) * 1000 / frequency;
}

// The set's reading time: once it is spent, no further file is read.
struct ReadingTime {
    const char* set_name;
    int64_t start;
    int64_t most_milliseconds;
    bool spent = false;

    bool left() {
        if (!spent && milliseconds_since(start) >= most_milliseconds) {
            spent = true;
            char why[96];
            std::snprintf(why, sizeof why,
                          "reading its files took over %lld ms; the rest are left out",
                          static_cast<long long>(most_milliseconds));
            log_set_refusal(set_name, why);
        }
        return !spent;
    }
};

bool read_image(RgbaImage* image, const char* name, int32_t colour_key) {
    if (!name[0]) return false;
    return image_read_bmp(image, name, colour_key) || image_read_png(image, name, colour_key) ||
           image_read_jpeg(image, name);
}

}  // namespace

int32_t vxw_load(const char* name, ObjectSlot* slot, int32_t colour_key) {
    return vxw_load_within(name, slot, colour_key, VXW_MAX_TEXTURE_PIXELS,
                           MESH_MAX_LOADED_VERTICES);
}

int32_t vxw_load_within(const char* name, ObjectSlot* slot, int32_t colour_key,
                        int64_t most_pixels, int64_t most_vertices, int64_t most_milliseconds) {
    ReadingTime time{name, platform_clock_counter(), most_milliseconds};
    slot->in_use = 1;
    slot->model_set = 1;
    IniStore store;
    ini_load(&store, RtString(name));
    const size_t folder_size = folder_length(name);
    char key[32];
    char resolved[ARCHIVE_NAME_MAX];

    // The set's images and meshes share one allowance each, so that a short set naming one
    // file many times cannot make the slot grow without bound; the reading time bounds the
    // files that fail.
    int64_t pixels_left = most_pixels;
    int64_t vertices_left = most_vertices;
    bool meshes_cut = false;

    int32_t texture_count = clamp_count(number_under(store, "textures", "count"));
    if (grow_array_reserve(&slot->textures, texture_count)) {
        for (int32_t i = 0; i < texture_count; ++i) slot->textures.data[i] = 0;
        slot->textures.count = texture_count;
    }
    for (int32_t i = 0; i < slot->textures.count; ++i) {
        std::snprintf(key, sizeof key, "%d", int(i + 1));
        if (!time.left()) break;
        resolve_entry(store, name, folder_size, "textures", key, resolved);
        RgbaImage image;
        if (!read_image(&image, resolved, colour_key)) continue;
        pixels_left -= int64_t(image.width) * image.height;
        if (pixels_left < 0) {
            log_set_refusal(name, "its images hold too many pixels; the rest are left out");
            image_destroy(&image);
            break;
        }
        if (!image.has_alpha) image_fill_transparent_rgb(&image);
        uint32_t texture = 0;
        if (image_upload_texture(&image, 0, 0, 0, 0, &texture, nullptr, 0, 0)) {
            slot->textures.data[i] = texture;
        }
        image_destroy(&image);
    }

    int32_t mesh_count = clamp_count(number_under(store, "objects", "count"));
    mesh_array_resize(&slot->meshes, mesh_count);
    for (int32_t k = 1; k <= slot->meshes.count; ++k) {
        MeshObjectX* mesh = &slot->meshes.data[k - 1];
        std::snprintf(key, sizeof key, "%d", int(k));
        if (vertices_left > 0 && time.left()) {
            resolve_entry(store, name, folder_size, "objects", key, resolved);
            int64_t spent = 0;
            vxk_read_within(mesh, resolved, vertices_left, &spent);
            vertices_left -= spent;
        } else if (vertices_left <= 0 && !meshes_cut) {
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
