// Pixel checks as a table of points: each point read through the suite's own reader, and a
// failure names the point it was found at.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

namespace qx_test {

struct PixelAt {
    int x;
    int y;
    uint32_t colour;
};

template <class Read>
void expect_pixels(Read read, std::initializer_list<PixelAt> points) {
    for (const PixelAt& p : points) {
        EXPECT_EQ(read(p.x, p.y), p.colour) << "at (" << p.x << ", " << p.y << ")";
    }
}

}  // namespace qx_test
