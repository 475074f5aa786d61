// ";VXW" model sets: an INI file that puts several meshes and their texture images into one
// object slot; each mesh takes its two textures from the slot's own texture list.
#pragma once

#include <cstdint>

#include "gfx3d/mesh_finish.h"
#include "runtime/engine_limits.h"

struct ObjectSlot;

// What one set may cost, each counted, never timed, so that the same set gives the same slot on
// every machine: its entries (VXW_MAX_ENTRIES textures and meshes), the texels its textures
// hold as uploaded, the load size of its meshes together (the allowance of one model file,
// MESH_MAX_LOADED_VERTICES, counted as mesh_load_size counts; failed loads use it up too by what
// they had built), the bytes of every file it opens and the decoding work of its pictures
// (engine_limits.h).
struct VxwAllowances {
    int64_t texels = VXW_MAX_TEXTURE_TEXELS;
    int64_t vertices = MESH_MAX_LOADED_VERTICES;
    int64_t bytes = VXW_MAX_READ_BYTES;
    int64_t decode_work = VXW_MAX_DECODE_WORK;
};

// Fills an emptied slot from the set name (a path or a memory-file name): its images become the
// slot's textures (0 where an image cannot be read), its model files the slot's meshes (empty
// where a model cannot be read). colour_key goes to the BMP and PNG readers. An image past the
// texel or decoding allowance stays 0 and so do the images after it; a mesh past the vertex
// allowance stays empty; once a file would pass the bytes allowance no further file is read;
// each with a line in the error log. Always 1.
int32_t vxw_load(const char* name, ObjectSlot* slot, int32_t colour_key);
// vxw_load with other allowances.
int32_t vxw_load_within(const char* name, ObjectSlot* slot, int32_t colour_key,
                        const VxwAllowances& allowances);
