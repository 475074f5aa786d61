// Puzzle files: "gridmaven" + N + ".dat" in the current folder, one signed byte per value, no
// header beyond the sizes:
//   W, H, T, the palette index of tiers 1..7 (always seven),
//   the solution for y = 0..H, x = 0..W (x fastest),
//   then for t = 1..T the clues of tier t in the same order.
// That is 10 + (H + 1)(W + 1)(1 + T) bytes. Values go into the grids unchecked except by the
// arrays' own bounds checks.
#pragma once

#include <cstdint>

#include "runtime/string_value.h"

// "gridmaven" + n + ".dat".
RtString puzzle_file_name(int32_t n);

// "a W x H puzzle of T tiers" ("1 tier"), as the error log names a puzzle's sizes.
RtString puzzle_size_text(int32_t cols, int32_t rows, int32_t tiers);

// Reads puzzle file n into the sizes, tier count, palette indices and colours of tiers 1..7,
// the solution and the clues of tiers 1..T. A file missing from disk changes nothing; a short
// file ends the program (error 3), a value outside an array ends it too (error 9).
void puzzle_load(int32_t n);

// Writes the current puzzle as file puzzle_number.
void puzzle_save();

// Zeroes the solution, the painted cells and the clues of tiers 0..6 over x = 0..grid_cols,
// y = 0..grid_rows.
void puzzle_clear();
