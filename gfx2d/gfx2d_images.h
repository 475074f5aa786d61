// What the rest of the engine may call for pictures as data, without a renderer: the RGBA image
// buffer, the BMP, PNG and JPEG readers and their table, the image writers and the changes made
// in place.
#pragma once

#include "gfx2d/image_bmp.h"
#include "gfx2d/image_buffer.h"
#include "gfx2d/image_jpeg.h"
#include "gfx2d/image_ops.h"
#include "gfx2d/image_png.h"
#include "gfx2d/image_readers.h"
#include "gfx2d/image_writers.h"
