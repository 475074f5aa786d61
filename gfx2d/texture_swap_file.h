// The texture swap file: every sprite image moved out to one file in the temporary folder and
// brought back later, for programs that must survive the loss of their GL textures.
#pragma once

#include <cstdint>
#include <string>

#include "gfx2d/renderer.h"

// "%sqrxtxs%x.bin": the temporary folder and an id made once per process.
std::string texture_swap_file_name(const OpenGLVeviveve* renderer);
// Deletes the swap file, or an empty folder of that name.
void texture_swap_file_remove(const OpenGLVeviveve* renderer);

// restore 0: writes every sprite with an image (fonts included), in rising number, as records
// {int32 number, int32 width, int32 height, width * height RGBA pixels from the top row}; the
// file is made new and private (an entry already under the name is removed first, and a link
// planted in between is refused). 0 when it cannot be made or a write fails (the partial file
// is removed). Any other restore value: reads the records back into their sprites (fresh
// textures and mip-mapped copies) and deletes the file; 0 when it cannot be opened. A record
// that cannot be valid (number outside 0..0xFFFF, negative or oversized side) ends the reading.
uint8_t renderer_swap_textures_file(OpenGLVeviveve* renderer, uint8_t restore);
