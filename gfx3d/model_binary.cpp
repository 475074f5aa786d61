// The ".vxk" reader and writer, read and written field by field in little-endian order, and the
// slot operations that load and save whole objects.
#include "gfx3d/model_binary.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "gfx2d/gfx2d.h"
#include "gfx3d/engine3d.h"
#include "gfx3d/mesh_finish.h"
#include "gfx3d/model_normals.h"
#include "gfx3d/model_set.h"
#include "gfx3d/model_text.h"
#include "platform/file_io.h"
#include "runtime/byte_order.h"
#include "system/error_log.h"
#include "system/file_channel.h"
#include "system/file_save.h"

namespace {

constexpr int64_t HEADER_BYTES = 24;
constexpr int64_t V2_FRAME_HEAD = 4;
constexpr int64_t V2_VERTEX_BYTES = 14;
constexpr int64_t V1_FRAME_HEAD = 28;
constexpr int64_t V1_VERTEX_BYTES = 5;

uint8_t* put_u32(uint8_t* p, uint32_t v) {
    store_le32(p, v);
    return p + 4;
}

uint8_t* put_f32(uint8_t* p, float f) {
    store_le_float(p, f);
    return p + 4;
}

uint8_t* put_f64(uint8_t* p, double d) {
    store_le_double(p, d);
    return p + 8;
}

enum class Failure { NONE, READ, MEMORY, TOO_LARGE };

// Reads from a channel only what its data still holds, so that a short file fails instead of
// leaving bytes unset. Small reads (the frame counts and headers) come out of a block read
// ahead, so a file of many short frames costs one platform read per block, not per field.
struct Reader {
    explicit Reader(FileChannel* from) : channel(from) {}

    FileChannel* channel;
    uint8_t ahead[4096];
    int64_t ahead_size = 0;  // bytes of ahead read from the channel
    int64_t ahead_used = 0;  // of them, bytes handed out

    int64_t left() const {
        int64_t n = channel->size - channel->position;
        return (n > 0 ? n : 0) + ahead_size - ahead_used;
    }
    bool read(void* destination, int64_t n) {
        if (n < 0 || n > left()) return false;
        auto* out = static_cast<uint8_t*>(destination);
        const int64_t from_ahead = std::min(n, ahead_size - ahead_used);
        if (from_ahead > 0) std::memcpy(out, ahead + ahead_used, size_t(from_ahead));
        ahead_used += from_ahead;
        out += from_ahead;
        n -= from_ahead;
        if (n == 0) return true;
        if (n >= int64_t(sizeof ahead)) return file_channel_read(channel, out, n);
        const int64_t refill = std::min<int64_t>(sizeof ahead, left());
        if (!file_channel_read(channel, ahead, refill)) return false;
        ahead_size = refill;
        std::memcpy(out, ahead, size_t(n));
        ahead_used = n;
        return true;
    }
    bool read_u32(uint32_t* value) {
        uint8_t b[4];
        if (!read(b, 4)) return false;
        *value = load_le32(b);
        return true;
    }
    bool read_count(int32_t* count) {
        uint32_t v;
        if (!read_u32(&v)) return false;
        *count = int32_t(v);
        return *count >= 0;
    }
};

// A block of bytes owned for one call.
struct Bytes {
    uint8_t* data = nullptr;
    int64_t size = 0;
    ~Bytes() { delete[] data; }
    bool reserve(int64_t n) {
        if (n <= size) return true;
        delete[] data;
        data = new (std::nothrow) uint8_t[size_t(n)];
        size = data ? n : 0;
        return data != nullptr;
    }
};

struct Texcoords {
    float* u = nullptr;
    float* v = nullptr;
    ~Texcoords() {
        delete[] u;
        delete[] v;
    }
};

void report_failure(const char* name, Failure failure, int64_t most_vertices = 0) {
    if (failure == Failure::TOO_LARGE) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "Model too large: over %lld vertices with its triangle lists, "
                      "counting %d for each frame\n",
                      static_cast<long long>(most_vertices), int(MESH_FRAME_LOAD_SIZE));
        error_log_append(line);
    }
    error_log_append(failure == Failure::MEMORY ? "# malloc error\n" : "# read error\n");
    error_log_append(name);
    error_log_append("\n");
}

void fill_loaded_colour(MeshVertex* v, const GrowArray<uint32_t>& palette, uint8_t index) {
    v->palette_index = index;
    v->colour = palette.data[index];
    if (v->colour > 0xFFFFFFFBu) {
        v->rgba[0] = v->rgba[1] = v->rgba[2] = v->rgba[3] = 1.0f;
    } else {
        v->rgba[0] = float(v->colour & 255) / 255.0f;
        v->rgba[1] = float((v->colour >> 8) & 255) / 255.0f;
        v->rgba[2] = float((v->colour >> 16) & 255) / 255.0f;
        v->rgba[3] = 1.0f;
    }
}

// Frames are meant to match: every one holds as many entries as frame 0.
bool frame_matches(int32_t f, int32_t n, int32_t first) {
    if (f == 0 || n == first) return true;
    char line[160];
    std::snprintf(line, sizeof line, "Frame %d has %d nodes, but must have (like frame 0) %d nodes\n",
                  int(f), int(n), int(first));
    error_log_append(line);
    return false;
}

// What a read costs of the allowance: built, what the frames read so far count against
// most_vertices (a frame's vertices from when they are read); tables, the colour and
// texture-coordinate entries, which a refused read costs as well.
struct ReadCost {
    int64_t built = 0;
    int64_t tables = 0;
};

Failure read_binary(MeshObject* mesh, Reader* in, int64_t most_vertices, ReadCost* cost) {
    uint8_t b8[8];
    if (!in->read(b8, 8)) return Failure::READ;
    double version = load_le_double(b8);
    int32_t frame_count = 0, colour_count = 0, texcoord_count = 0;
    if (!in->read_count(&frame_count) || !in->read_count(&colour_count) ||
        !in->read_count(&texcoord_count)) {
        return Failure::READ;
    }
    if (!(version >= VXK_VERSION_MIN && version <= VXK_VERSION_MAX)) {
        char line[128];
        std::snprintf(line, sizeof line, "Wrong .vxk version: %.2f. Can use 1.02-%.2f\n", version,
                      VXK_VERSION_MAX);
        error_log_append(line);
        return Failure::READ;
    }
    const bool v2 = version == VXK_VERSION_MAX;
    const int64_t frame_head = v2 ? V2_FRAME_HEAD : V1_FRAME_HEAD;
    const int64_t vertex_bytes = v2 ? V2_VERTEX_BYTES : V1_VERTEX_BYTES;
    // The tables and the frame headers must fit the file before anything is allocated.
    int64_t fixed = 4 * int64_t(colour_count) + 8 * int64_t(texcoord_count) +
                    frame_head * int64_t(frame_count);
    if (fixed > in->left()) return Failure::READ;
    // Frames cost their lists even when they hold no vertex.
    if (MESH_FRAME_LOAD_SIZE * int64_t(frame_count) > most_vertices) return Failure::TOO_LARGE;

    Bytes bytes;
    GrowArray<uint32_t>* palette = &mesh->colour_palette;
    if (!grow_array_reserve(palette, colour_count)) return Failure::MEMORY;
    if (!bytes.reserve(4 * int64_t(colour_count))) return Failure::MEMORY;
    if (!in->read(bytes.data, 4 * int64_t(colour_count))) return Failure::READ;
    for (int32_t i = 0; i < colour_count; ++i) palette->data[i] = load_le32(bytes.data + 4 * i);
    palette->count = colour_count;
    cost->tables += colour_count;

    Texcoords tex;
    if (texcoord_count > 0) {
        tex.u = new (std::nothrow) float[size_t(texcoord_count)];
        tex.v = new (std::nothrow) float[size_t(texcoord_count)];
        if (!tex.u || !tex.v) return Failure::MEMORY;
        if (!bytes.reserve(8 * int64_t(texcoord_count))) return Failure::MEMORY;
        if (!in->read(bytes.data, 8 * int64_t(texcoord_count))) return Failure::READ;
        for (int32_t i = 0; i < texcoord_count; ++i) {
            tex.u[i] = load_le_float(bytes.data + 8 * i);
            tex.v[i] = load_le_float(bytes.data + 8 * i + 4);
        }
        cost->tables += texcoord_count;
    }

    // One reserve for every frame, so that version 1 frames appended one by one are never
    // carried over.
    if (!grow_array_reserve(&mesh->frames, frame_count)) return Failure::MEMORY;
    if (v2) mesh->frames.count = frame_count;
    AnimFrame scratch;
    int32_t first_count = 0;
    for (int32_t f = 0; f < frame_count; ++f) {
        int32_t n = 0;
        if (!in->read_count(&n) || n > texcoord_count) return Failure::READ;
        if (f == 0) first_count = n;
        if (!frame_matches(f, n, first_count)) return Failure::READ;
        cost->built += MESH_FRAME_LOAD_SIZE;
        if (cost->built + n > most_vertices) return Failure::TOO_LARGE;
        float offset[3] = {0, 0, 0}, scale[3] = {0, 0, 0};
        if (!v2) {
            uint8_t head[24];
            if (!in->read(head, 24)) return Failure::READ;
            for (int c = 0; c < 3; ++c) {
                offset[c] = load_le_float(head + 4 * c);
                scale[c] = load_le_float(head + 12 + 4 * c);
            }
        }
        if (vertex_bytes * n > in->left()) return Failure::READ;
        if (!bytes.reserve(vertex_bytes * n)) return Failure::MEMORY;
        if (!in->read(bytes.data, vertex_bytes * n)) return Failure::READ;
        cost->built += n;
        AnimFrame* frame = v2 ? &mesh->frames.data[f] : &scratch;
        // A frame kept from an earlier load reads as a new one.
        frame->radius = 0.0f;
        frame->centre[0] = frame->centre[1] = frame->centre[2] = 0.0f;
        frame->triangles.count = 0;
        GrowArray<MeshVertex>* stream = &frame->stream;
        stream->count = 0;
        if (!grow_array_reserve(stream, n)) return Failure::MEMORY;
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* r = bytes.data + vertex_bytes * i;
            uint8_t normal_index, colour_index;
            MeshVertex v{};
            if (v2) {
                for (int c = 0; c < 3; ++c) v.pos[c] = load_le_float(r + 4 * c);
                normal_index = r[12];
                colour_index = r[13];
                v.tex_v = tex.v[i];
            } else {
                for (int c = 0; c < 3; ++c) v.pos[c] = (float(r[c]) - offset[c]) * scale[c];
                normal_index = r[3];
                colour_index = r[4];
                v.tex_v = -tex.v[i];
                std::memcpy(v.tangent, vxk_normal_table[0], sizeof v.tangent);
                std::memcpy(v.binormal, vxk_normal_table[0], sizeof v.binormal);
            }
            if (normal_index >= VXK_NORMAL_COUNT || colour_index >= colour_count) {
                return Failure::READ;
            }
            std::memcpy(v.normal, vxk_normal_table[normal_index], sizeof v.normal);
            v.tex_u = tex.u[i];
            fill_loaded_colour(&v, *palette, colour_index);
            stream->data[i] = v;
        }
        stream->count = n;
        cost->built += mesh_stream_triangle_vertices(*stream);
        if (cost->built > most_vertices) return Failure::TOO_LARGE;
        if (!v2) {
            int32_t before = mesh->frames.count;
            grow_array_append(&mesh->frames, scratch);
            if (mesh->frames.count != before + 1 ||
                mesh->frames.data[before].stream.count != n) {
                return Failure::MEMORY;
            }
        }
    }
    return Failure::NONE;
}

}  // namespace

bool vxk_read(MeshObject* mesh, const char* name) {
    return vxk_read_within(mesh, name, MESH_MAX_LOADED_VERTICES);
}

bool vxk_read_within(MeshObject* mesh, const char* name, int64_t most_vertices, int64_t* spent) {
    int64_t spent_here = 0;
    if (!spent) spent = &spent_here;
    *spent = 0;
    // Storage kept for the reading to reuse; a failure frees it.
    mesh_clear(mesh, false);
    FileChannel channel;
    if (!name || !*name || !file_channel_open(&channel, name)) {
        mesh_clear(mesh, true);
        return false;
    }
    Reader in(&channel);
    uint32_t magic = 0;
    if (!in.read_u32(&magic) || magic != uint32_t(VXK_MAGIC)) {
        file_channel_close(&channel);
        VxkAsciiModel* model = new (std::nothrow) VxkAsciiModel;
        if (!model) {
            mesh_clear(mesh, true);
            report_failure(name, Failure::MEMORY);
            return false;
        }
        VxkaResult result = vxka_read_result(model, name);
        // A parse that is refused has still held its lists.
        *spent = vxka_parsed_entries(*model);
        if (result == VXKA_OK) result = vxka_build_frames(model, mesh, most_vertices);
        delete model;
        if (result == VXKA_OK) {
            *spent = mesh_load_size(mesh);
            return true;
        }
        mesh_clear(mesh, true);
        Failure failure = result == VXKA_OUT_OF_MEMORY ? Failure::MEMORY
                          : result == VXKA_TOO_LARGE   ? Failure::TOO_LARGE
                                                       : Failure::READ;
        report_failure(name, failure, most_vertices);
        return false;
    }
    ReadCost cost;
    Failure failure = read_binary(mesh, &in, most_vertices, &cost);
    file_channel_close(&channel);
    *spent = cost.built;
    if (failure != Failure::NONE) {
        // A refused model costs what it read, so that one failing file named many times in a
        // set uses up the set's allowance as an honest one would.
        *spent = cost.built + cost.tables;
        report_failure(name, failure, most_vertices);
        mesh_clear(mesh, true);
        return false;
    }
    mesh->normals_done = 1;
    return true;
}

int32_t vxk_write(const MeshObject* mesh, const char* name) {
    if (!mesh || mesh->frames.count <= 0 || !name || !*name) return 0;
    if (std::strncmp(name, "mem://", 6) == 0) return 0;
    if (mesh->colour_palette.count > VXK_MAX_COLOURS) {
        // A colour index is one byte: the vertices past the 256th colour would read back wrong.
        char line[320];
        std::snprintf(line, sizeof line, "Cannot write %.200s: %d colours, a .vxk file holds %d\n",
                      name, int(mesh->colour_palette.count), int(VXK_MAX_COLOURS));
        error_log_append(line);
        return 0;
    }
    const int32_t frame_count = mesh->frames.count;
    const int32_t colour_count = mesh->colour_palette.count > 0 ? mesh->colour_palette.count : 0;
    const GrowArray<MeshVertex>& first = mesh->frames.data[0].stream;
    const int32_t texcoord_count = first.count > 0 ? first.count : 0;
    int64_t size = HEADER_BYTES + 4 * int64_t(colour_count) + 8 * int64_t(texcoord_count);
    for (int32_t f = 0; f < frame_count; ++f) {
        int32_t n = mesh->frames.data[f].stream.count;
        size += V2_FRAME_HEAD + V2_VERTEX_BYTES * int64_t(n > 0 ? n : 0);
    }
    Bytes bytes;
    if (!bytes.reserve(size)) return 0;
    uint8_t* p = bytes.data;
    p = put_u32(p, uint32_t(VXK_MAGIC));
    p = put_f64(p, VXK_VERSION_MAX);
    p = put_u32(p, uint32_t(frame_count));
    p = put_u32(p, uint32_t(colour_count));
    p = put_u32(p, uint32_t(texcoord_count));
    for (int32_t i = 0; i < colour_count; ++i) p = put_u32(p, mesh->colour_palette.data[i]);
    for (int32_t i = 0; i < texcoord_count; ++i) {
        p = put_f32(p, first.data[i].tex_u);
        p = put_f32(p, first.data[i].tex_v);
    }
    for (int32_t f = 0; f < frame_count; ++f) {
        const GrowArray<MeshVertex>& stream = mesh->frames.data[f].stream;
        int32_t n = stream.count > 0 ? stream.count : 0;
        p = put_u32(p, uint32_t(n));
        for (int32_t i = 0; i < n; ++i) {
            const MeshVertex& v = stream.data[i];
            for (int c = 0; c < 3; ++c) p = put_f32(p, v.pos[c]);
            *p++ = vxk_nearest_normal(v.normal);
            *p++ = v.palette_index;
        }
    }
    // Written beside the old model and renamed over it once whole, so a failed save keeps it.
    const std::string path = platform_path_normalised(name);
    if (path.size() + 1 > PLATFORM_PATH_MAX) return 0;
    return file_save_bytes(path.c_str(), bytes.data, size_t(size)) ? 1 : 0;
}

int32_t engine3d_load_object(Veviveve3D* engine, const char* name, int32_t n) {
    ObjectSlot* slot = engine3d_slot(engine, n);
    if (!slot) return 0;
    // The slot's lists stay for the new model to fill, so that a reload costs no more than a
    // first load; whatever the load does not use goes afterwards, and all of it when it fails.
    object_slot_clear_for_load(slot);
    FileChannel channel;
    if (!name || !*name || !file_channel_open(&channel, name)) {
        object_slot_clear(slot, true);
        return 0;
    }
    uint8_t head[4] = {0, 0, 0, 0};
    Reader in(&channel);
    bool four = in.read(head, 4);
    file_channel_close(&channel);
    if (four && std::memcmp(head, ";VXW", 4) == 0) {
        int32_t key = engine->renderer ? engine->renderer->colour_key : DEFAULT_COLOUR_KEY;
        const int32_t loaded = vxw_load(name, slot, key);
        object_slot_trim(slot);
        return loaded;
    }
    mesh_array_resize(&slot->meshes, 1);
    if (slot->meshes.count == 1) {
        MeshObjectX* mesh = &slot->meshes.data[0];
        if (vxk_read(mesh, name) && mesh->frames.count >= 1 &&
            mesh->frames.data[0].stream.count > 0) {
            slot->in_use = 1;
            slot->model_set = 0;
            mesh_finish(mesh);
            mesh_compute_bounds(mesh);
            object_slot_trim(slot);
            return 1;
        }
    }
    object_slot_clear(slot, true);
    return 0;
}

int32_t engine3d_save_object(Veviveve3D* engine, const char* name, int32_t n) {
    ObjectSlot* slot = engine3d_slot(engine, n);
    if (slot && slot->meshes.count >= 1) vxk_write(&slot->meshes.data[0], name);
    return 1;
}
