// The published initial Blowfish P-array and S-boxes that every key schedule starts from.
#pragma once

#include <cstdint>

extern const uint32_t blowfish_initial_p[18];
extern const uint32_t blowfish_initial_s[4 * 256];  // box k at words 256k .. 256k + 255
