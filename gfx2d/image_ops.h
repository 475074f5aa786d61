// Changes to an RgbaImage made in place before it becomes a texture.
#pragma once

#include "gfx2d/image_buffer.h"

// Gives every pixel of alpha 0 the rounded-down mean colour of its opaque neighbours among the
// eight around it, counting only neighbours inside the image's inner area (never the outermost
// rows and columns); with none, the colour becomes black. Alpha stays 0, so the result does not
// depend on the order of the visits.
void image_fill_transparent_rgb(RgbaImage* image);

// Replaces the pixels by a normal map of the height held in each pixel's blue byte, neighbours
// wrapping round the edges as on a tiled texture; alpha is kept. Leaves an empty image, or one
// for which memory cannot be had, unchanged.
void image_height_to_normal_map(RgbaImage* image);

// Makes the image twice as wide and twice as high, each pixel becoming a 2 x 2 block. An empty
// image stays empty; one whose double would be too large is left unchanged.
void image_double_size(RgbaImage* image);
