// What the X server shows: screen pixels read back from a connection of the test's own, as
// another client (a screen grabber) would see them.
#pragma once

#include <cstdint>
#include <vector>

// The w x h screen pixels from (x, y), rows from the top, each 0xRRGGBB; empty without a
// display or outside the screen.
std::vector<uint32_t> screen_pixels_read(int x, int y, int w, int h);
