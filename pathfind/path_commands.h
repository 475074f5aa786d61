// The dialect's path commands: one complete four-neighbour search over a language array of cell
// costs [width][height] each, with the path handed back as an array of cells [n][2] from the
// start ([0]) to the goal ([n-1]). A cost at or below 0 is a wall, and so is one that is not a
// finite number.
#pragma once

#include <cstdint>

#include "runtime/language_array.h"

// Costs as doubles, path as ints. Returns the cells on the path, 0 without one. A refused
// request (start or goal outside the grid, start equal to goal, no positive cost) leaves the
// result array as it was; no path leaves it with no elements.
int32_t path_find(RtArray* costs, RtArray* result, double weight, int32_t start_x,
                  int32_t start_y, int32_t goal_x, int32_t goal_y);

// The same with the path as doubles; the result array is emptied also on a refusal.
int32_t path_find_real_path(RtArray* costs, RtArray* result, double weight, int32_t start_x,
                            int32_t start_y, int32_t goal_x, int32_t goal_y);

// The same with int costs (path as ints).
int32_t path_find_int_costs(RtArray* costs, RtArray* result, double weight, int32_t start_x,
                            int32_t start_y, int32_t goal_x, int32_t goal_y);
