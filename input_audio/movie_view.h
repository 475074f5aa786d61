// Draws the pictures of a playing movie into the window with GL: each picture stretched to its
// place, the rest of the window black. Every GL state it touches is restored afterwards, so the
// renderer's state cache stays true.
#pragma once

#include <cstdint>

struct MovieRect {
    int32_t left, top, right, bottom;  // client coordinates, y down
};

struct MovieView {
    uint32_t texture;  // 0 until the first picture
    int32_t texture_width, texture_height;
    int32_t picture_width, picture_height;
};

void movie_view_init(MovieView* view);
// Needs a current GL context. Uploads the picture (RGBA rows, top first) when rgba is given,
// then clears the client_width x client_height window to black and draws the last picture into
// dest. The caller swaps the buffers.
void movie_view_draw(MovieView* view, const uint8_t* rgba, int32_t width, int32_t height,
                     const MovieRect& dest, int32_t client_width, int32_t client_height);
// Deletes the texture (the context must be current when one exists).
void movie_view_release(MovieView* view);
