// The name of the process's texture swap file and its removal.
#pragma once

#include <string>

#include "gfx2d/renderer.h"

// "%sqrxtxs%x.bin": the temporary folder and an id made once per process.
std::string texture_swap_file_name(const OpenGLVeviveve* renderer);
// Deletes the swap file, or an empty folder of that name.
void texture_swap_file_remove(const OpenGLVeviveve* renderer);
