// The game's 35 tier colours (0xBBGGRR, red in the low byte), shared by the game, which copies
// them into its palette array, and the media generator, which picks tier colours among them.
#pragma once

#include <cstdint>

constexpr int32_t GAME_PALETTE_COUNT = 35;

// Entry i - 1 holds palette index i. 1..7 are a grey ramp; 34 is 0x7D00FF rather than
// 0x8000FF, which is the renderer's colour key and would fill with alpha 0.
constexpr int32_t game_palette_colours[GAME_PALETTE_COUNT] = {
    0x000000, 0x333333, 0x666666, 0x999999, 0xB3B3B3, 0xE6E6E6, 0xFFFFFF, 0x804000, 0x800000,
    0xFF0000, 0xFF8000, 0xFFCC66, 0xFFFF66, 0xFFFF00, 0x808000, 0x408000, 0x008040, 0x008000,
    0x00FF00, 0x00FF80, 0x80FF00, 0x004080, 0x000080, 0x0000FF, 0x6666FF, 0x0080FF, 0x00FFFF,
    0x66FFFF, 0x66CCFF, 0x800040, 0x800080, 0x400080, 0xFF00FF, 0x7D00FF, 0xFF66CC,
};
