// ";VXW" model sets: an INI file that puts several meshes and their texture images into one
// object slot; each mesh takes its two textures from the slot's own texture list.
#pragma once

#include <cstdint>

struct ObjectSlot;

// The most textures and the most meshes a set may put into a slot.
constexpr int32_t VXW_MAX_ENTRIES = 4096;
// The most image pixels a set may upload; its meshes together get the allowance of one model
// file (MESH_MAX_LOADED_VERTICES, counted as mesh_load_size counts), which failed loads use up
// too by what they had built. Reading the set's files stops after VXW_MAX_READ_MILLISECONDS, so
// that a short set naming slow files many times ends soon.
constexpr int64_t VXW_MAX_TEXTURE_PIXELS = int64_t(1) << 25;
constexpr int64_t VXW_MAX_READ_MILLISECONDS = 2000;

// Fills an emptied slot from the set name (a path or a memory-file name): its images become the
// slot's textures (0 where an image cannot be read), its model files the slot's meshes (empty
// where a model cannot be read). colour_key goes to the BMP and PNG readers. Images past the
// pixel allowance stay 0, meshes past the vertex allowance stay empty, and files after the time
// allowance are not read, each with a line in the error log. Always 1.
int32_t vxw_load(const char* name, ObjectSlot* slot, int32_t colour_key);
// vxw_load with other allowances of image pixels, mesh load size and reading time.
int32_t vxw_load_within(const char* name, ObjectSlot* slot, int32_t colour_key,
                        int64_t most_pixels, int64_t most_vertices,
                        int64_t most_milliseconds = VXW_MAX_READ_MILLISECONDS);
