// ";VXW" model sets: an INI file that puts several meshes and their texture images into one
// object slot; each mesh takes its two textures from the slot's own texture list.
#pragma once

#include <cstdint>

struct ObjectSlot;

// The most textures and the most meshes a set may put into a slot.
constexpr int32_t VXW_MAX_ENTRIES = 4096;
// The most image pixels a set may upload; its meshes together get the vertex allowance of one
// model file (MESH_MAX_LOADED_VERTICES).
constexpr int64_t VXW_MAX_TEXTURE_PIXELS = int64_t(1) << 25;

// Fills an emptied slot from the set name (a path or a memory-file name): its images become the
// slot's textures (0 where an image cannot be read), its model files the slot's meshes (empty
// where a model cannot be read). colour_key goes to the BMP and PNG readers. Images past the
// pixel allowance stay 0 and meshes past the vertex allowance stay empty, with a line in the
// error log. Always 1.
int32_t vxw_load(const char* name, ObjectSlot* slot, int32_t colour_key);
// vxw_load with other allowances of image pixels and mesh vertices.
int32_t vxw_load_within(const char* name, ObjectSlot* slot, int32_t colour_key,
                        int64_t most_pixels, int64_t most_vertices);
