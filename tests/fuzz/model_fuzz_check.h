// What the model readers promise about a mesh they loaded, checked by the model fuzz targets;
// and the memory-file name under which a target hands its input to them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gfx3d/mesh.h"
#include "gfx3d/mesh_finish.h"
#include "system/memory_file_name.h"

// Frames of one length, every colour the palette entry its index names, triangle lists of
// whole triangles within the vertex allowance, the draw buffer frame 0's list.
inline void model_fuzz_check(const MeshObjectX& mesh) {
    if (mesh.frames.count <= 0) return;
    const int32_t first = mesh.frames.data[0].stream.count;
    for (int32_t f = 0; f < mesh.frames.count; ++f) {
        const AnimFrame& frame = mesh.frames.data[f];
        if (frame.stream.count != first || frame.triangles.count % 3 != 0) std::abort();
        for (int32_t i = 0; i < frame.stream.count; ++i) {
            const MeshVertex& v = frame.stream.data[i];
            if (v.palette_index >= mesh.colour_palette.count) std::abort();
            if (mesh.colour_palette.count <= 256 &&
                mesh.colour_palette.data[v.palette_index] != v.colour) {
                std::abort();
            }
        }
    }
    if (mesh_load_size(&mesh) > MESH_MAX_LOADED_VERTICES) std::abort();
    if (mesh.draw_buffer.count != mesh.frames.data[0].triangles.count) std::abort();
}

// The bytes (after prefix, when given) as a published memory block, named for the readers.
class ModelFuzzMemory {
public:
    ModelFuzzMemory(const uint8_t* data, size_t size, const uint8_t* prefix, size_t prefix_size) {
        block_ = memory_block_create(static_cast<int64_t>(size + prefix_size));
        if (prefix_size) std::memcpy(block_->data, prefix, prefix_size);
        if (size) std::memcpy(block_->data + prefix_size, data, size);
        memory_block_publish(block_);
        memory_file_name_make(block_, name_, sizeof name_);
    }
    ~ModelFuzzMemory() {
        memory_block_withdraw(block_);
        memory_block_release(block_);
    }
    ModelFuzzMemory(const ModelFuzzMemory&) = delete;
    ModelFuzzMemory& operator=(const ModelFuzzMemory&) = delete;
    const char* name() const { return name_; }

private:
    MemoryBlock* block_;
    char name_[64];
};
