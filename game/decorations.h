// What the screens share besides the board: rising blocks behind the play screen, confetti for a
// solved puzzle, and the game's text writer over the font strip.
#pragma once

#include <cstdint>

#include "runtime/string_value.h"

// Sprite-table numbers of the strips and sprites game_main loads.
constexpr int32_t STRIP_CONFETTI = 17;  // "ticker.png", 12 x 12, 5 frames per colour
constexpr int32_t STRIP_BLOCKS = 100;   // "blocks.PNG", 32 x 32
constexpr int32_t STRIP_EDITOR = 200;   // "colours.PNG", 32 x 32
constexpr int32_t STRIP_FONT = 1000;    // "font.png", 18 x 22, 96 glyphs per colour set
constexpr int32_t STRIP_BUTTONS = 50;   // "tab.png", 60 x 60
constexpr int32_t SPRITE_PHOTO = 1;
constexpr int32_t SPRITE_CROSS = 10;         // "cross.png"
constexpr int32_t SPRITE_PLAYER_CROSS = 11;  // "cross2.png"
constexpr int32_t SPRITE_TICK = 300;         // "tick.png"
constexpr int32_t SPRITE_EDITOR_PHOTO = 500;
constexpr int32_t SPRITE_BLOCK = 501;  // "block.png"

// Appends one block at a random place with a random size divisor (1..5) and speed (1..4).
void rising_block_spawn();
// Moves every block up by its speed, restarts those gone above y = -64 at y = 500, draws them.
void rising_blocks_update();

// Appends one piece at a random place with random frame, fall, spin and colour.
void confetti_spawn();
// Jitters, drops, spins and animates every piece, recycles those below the screen, draws them.
void confetti_update();

// Draws text with the font strip in colour set colour_set, the first glyph's top-left corner at
// (x, y), 8 pixels a character, narrow letters pulling the rest left. Nothing when hidden is
// nonzero. Returns 0.
int32_t game_text_draw(double x, double y, const RtString& text, int32_t colour_set,
                       int32_t hidden);
