// The fixed table of unit normals through which model files store vertex normals.
#pragma once

#include <cstdint>

constexpr int VXK_NORMAL_COUNT = 162;
extern const float vxk_normal_table[VXK_NORMAL_COUNT][3];

// Index of the table entry nearest a normal (normalised first when it is not tiny); 0 for a zero
// normal or one that is not a number.
uint8_t vxk_nearest_normal(const float normal[3]);
