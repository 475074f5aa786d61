// The path commands over language arrays: hand-checked grids, refusals that keep or empty the
// result, and the double-result and int-cost variants.
#include "pathfind/path_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "runtime/runtime_error.h"
#include "tests/pathfind/search_grids.h"

namespace {

using Cell = std::pair<int32_t, int32_t>;

// Rows of a picture: '#' wall (0), '.' cost 1, a digit that cost.
struct Costs {
    RtArray array{};
    // Rows must not be empty and must be as long as the first, which sets the width. The array is
    // indexed (x, y), so its first size is the width.
    explicit Costs(const std::vector<std::string>& rows) {
        const int32_t h = static_cast<int32_t>(rows.size());
        const int32_t w = static_cast<int32_t>(rows[0].size());
        array_dim_float(&array, w, h);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                // A digit gives its own value, so '0' is a wall just like '#', and '9' costs 9.
                const char c = rows[y][x];
                *array_element_float(&array, x, y) = c == '#' ? 0.0 : c == '.' ? 1.0 : c - '0';
            }
        }
    }
    ~Costs() { array_release_float(&array); }
};

// Owns a result array, so it is released even when a failing ASSERT leaves the test early.
struct IntArray {
    RtArray array{};
    ~IntArray() { array_release_int(&array); }
};

// A path has one row per cell, with x in column 0 and y in column 1. An emptied result has d0 = 0
// and gives no cells.
std::vector<Cell> cells_of(RtArray* path) {
    std::vector<Cell> cells;
    for (int32_t k = 0; k < path->d0; ++k) {
        cells.push_back({*array_element_int(path, k, 0), *array_element_int(path, k, 1)});
    }
    return cells;
}

// Gives the result one dimension of three elements, a shape no path has because paths have two
// columns. A kept result can thus be told from one that was written or emptied.
void fill_marker(RtArray* result) {
    array_dim_int(result, 3);
    *array_element_int(result, 0) = 99;
}

// The sizes are tested first, so the element is not read from an array that has been emptied.
bool untouched(RtArray* result) {
    return result->d0 == 3 && result->d1 == 0 && *array_element_int(result, 0) == 99;
}

TEST(PathFind, HandCheckedGrids) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        Cell start, goal;
        double weight;
        std::vector<Cell> path;
    };
    // In "around a wall" the left and right ways are equally long, so the expected path also pins
    // which tie wins. In "expensive cell" the straight way enters cells costing 9 + 1 = 10 and the
    // detour four cells costing 4, yet the straight one is expected: the plain sum of cell costs
    // does not decide alone. "blocked start" shows that a search may begin on a wall.
    const Case cases[] = {
        {"corridor", {"..."}, {0, 0}, {2, 0}, 0.5, {{0, 0}, {1, 0}, {2, 0}}},
        {"backwards", {"..."}, {2, 0}, {0, 0}, 0.5, {{2, 0}, {1, 0}, {0, 0}}},
        {"around a wall", {"...", ".#.", "..."}, {1, 0}, {1, 2}, 0.0,
         {{1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}}},
        {"cheap row below", {"199", "111"}, {0, 0}, {2, 1}, 0.0,
         {{0, 0}, {0, 1}, {1, 1}, {2, 1}}},
        {"cheap row above", {"111", "991"}, {0, 1}, {2, 0}, 0.0,
         {{0, 1}, {0, 0}, {1, 0}, {2, 0}}},
        {"expensive cell beats a detour", {".9.", "..."}, {0, 0}, {2, 0}, 0.0,
         {{0, 0}, {1, 0}, {2, 0}}},
        {"maze", {"....#", ".##.#", ".#..#", ".#.##", "...#."}, {0, 0}, {2, 2}, 0.5,
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {2, 2}}},
        {"blocked start", {"#.."}, {0, 0}, {2, 0}, 0.5, {{0, 0}, {1, 0}, {2, 0}}},
        {"greedy weight", {"..."}, {0, 0}, {2, 0}, 1.0, {{0, 0}, {1, 0}, {2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Costs costs(c.rows);
        IntArray result;
        const int32_t n = path_find(&costs.array, &result.array, c.weight, c.start.first,
                                    c.start.second, c.goal.first, c.goal.second);
        // The return value counts cells and not steps, with both ends included: the corridor from
        // x 0 to 2 gives 3.
        EXPECT_EQ(n, static_cast<int32_t>(c.path.size()));
        EXPECT_EQ(result.array.d0, n);
        EXPECT_EQ(result.array.d1, 2);
        EXPECT_EQ(cells_of(&result.array), c.path);
    }
}

TEST(PathFind, NonFiniteCostsBlock) {
    const double inf = std::numeric_limits<double>::infinity();
    // NaN fails every ordered comparison, so a test such as cost <= 0 would let it through; it
    // needs a check of its own.
    const double walls[] = {inf, -inf, std::numeric_limits<double>::quiet_NaN()};
    for (const double wall : walls) {
        SCOPED_TRACE(wall);
        // Alone in the only row: no way past it.
        Costs row({"..."});
        *array_element_float(&row.array, 1, 0) = wall;
        IntArray result;
        fill_marker(&result.array);
        // The request is valid but no path exists, so the marker is wiped, unlike after a refusal,
        // which keeps it.
        EXPECT_EQ(path_find(&row.array, &result.array, 0.5, 0, 0, 2, 0), 0);
        EXPECT_EQ(result.array.count, 0);
        // With a row beside it the path goes round, and the other costs keep their scale.
        Costs two({"...", "..."});
        *array_element_float(&two.array, 1, 0) = wall;
        EXPECT_EQ(path_find(&two.array, &result.array, 0.0, 0, 0, 2, 0), 5);
        EXPECT_EQ(cells_of(&result.array),
                  (std::vector<Cell>{{0, 0}, {0, 1}, {1, 1}, {2, 1}, {2, 0}}));
    }
}

TEST(PathFind, TinyCostsAreWallsOnlyWhenTheyVanishAsFloats) {
    Costs costs({"..."});
    IntArray result;
    *array_element_float(&costs.array, 1, 0) = 1e-50;
    // 1e-50 is below the smallest positive float, about 1.4e-45, and becomes 0 when narrowed,
    // which makes the cell a wall. 1e-30 is still a normal float and stays passable, however
    // cheap.
    EXPECT_EQ(path_find(&costs.array, &result.array, 0.5, 0, 0, 2, 0), 0);
    EXPECT_EQ(result.array.count, 0);
    *array_element_float(&costs.array, 1, 0) = 1e-30;
    EXPECT_EQ(path_find(&costs.array, &result.array, 0.5, 0, 0, 2, 0), 3);
}

TEST(PathFind, RefusalsLeaveTheResultAsItWas) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        Cell start, goal;
    };
    // With width 3 the valid x run from 0 to 2, so 3 is the first one refused; a y equal to the
    // height is refused in the same way. Start equal to goal counts as a refusal, not as a path of
    // one cell.
    const Case cases[] = {
        {"start = goal", {"..."}, {1, 0}, {1, 0}},
        {"start x negative", {"..."}, {-1, 0}, {2, 0}},
        {"start x = width", {"..."}, {3, 0}, {2, 0}},
        {"goal y = height", {"...", "..."}, {0, 0}, {0, 2}},
        {"goal y negative", {"...", "..."}, {0, 0}, {0, -1}},
        {"no positive cost", {"#0#", "000"}, {0, 0}, {2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Costs costs(c.rows);
        IntArray result;
        // Set anew for each case, so that one case cannot lean on what another left behind.
        fill_marker(&result.array);
        EXPECT_EQ(path_find(&costs.array, &result.array, 0.5, c.start.first, c.start.second,
                            c.goal.first, c.goal.second),
                  0);
        // The caller's array must keep both shape and value, so these checks have to run before
        // the result is dimensioned.
        EXPECT_TRUE(untouched(&result.array));
    }
}

TEST(PathFind, ShapesWithoutTwoSizesAreRefused) {
    IntArray result;
    // A single dimension leaves the second size at 0. The costs are all positive, so the refusal
    // comes from the shape and not from a lack of passable cells.
    RtArray one_dim{};
    array_dim_float(&one_dim, 5);
    for (int32_t i = 0; i < 5; ++i) *array_element_float(&one_dim, i) = 1.0;
    RtArray never{};
    RtArray negative{};
    array_dim_float(&negative, 4, -2);
    // The three are an array with one size, one that was never dimensioned and one with a negative
    // second size. The start and goal stay the same for all.
    for (RtArray* costs : {&one_dim, &never, &negative}) {
        fill_marker(&result.array);
        EXPECT_EQ(path_find(costs, &result.array, 0.5, 0, 0, 1, 0), 0);
        EXPECT_TRUE(untouched(&result.array));
    }
    array_release_float(&one_dim);
    array_release_float(&negative);
}

TEST(PathFind, WalledInGoalEmptiesTheResult) {
    // Column 3 is wall in every row, so the goal at x = 4 is on the grid but cut off. The search
    // runs and fails, which empties the result instead of keeping it.
    Costs costs({"...#.", "...#.", "...#."});
    IntArray result;
    fill_marker(&result.array);
    EXPECT_EQ(path_find(&costs.array, &result.array, 0.5, 0, 0, 4, 2), 0);
    EXPECT_EQ(result.array.count, 0);
    EXPECT_EQ(result.array.d0, 0);
    EXPECT_EQ(result.array.d1, 0);
}

TEST(PathFind, WeightsOutsideZeroToOneActAsTheirLimits) {
    Costs costs({"......", ".####.", ".#3...", ".#.##.", "...#..", "2...#."});
    std::vector<Cell> paths[2];
    // Below 0 acts as 0 and above 1 as 1. NaN ends up at 1, so a clamp rewritten with its
    // comparisons the other way round could change this case.
    const std::pair<double, double> pairs[] = {{-5.0, 0.0}, {7.0, 1.0}, {NAN, 1.0}};
    for (auto [outside, limit] : pairs) {
        for (int i = 0; i < 2; ++i) {
            IntArray result;
            // Needs a path from both runs, since two empty results would also compare equal.
            EXPECT_GT(path_find(&costs.array, &result.array, i == 0 ? outside : limit, 0, 5, 5,
                                0),
                      0);
            paths[i] = cells_of(&result.array);
        }
        // Compares the cells and not just the lengths, because different weights can give
        // different paths of the same length.
        EXPECT_EQ(paths[0], paths[1]);
    }
}

TEST(PathFindRealPath, CopiesThePathAsDoubles) {
    Costs costs({"...", ".#.", "..."});
    RtArray result{};
    // The ways over row 0 and row 2 are both five cells long; the expected table fixes the one
    // over row 0.
    EXPECT_EQ(path_find_real_path(&costs.array, &result, 0.0, 0, 1, 2, 1), 5);
    // ASSERT and not EXPECT, because the loop below indexes by these sizes.
    ASSERT_EQ(result.d0, 5);
    ASSERT_EQ(result.d1, 2);
    const double expected[5][2] = {{0, 1}, {0, 0}, {1, 0}, {2, 0}, {2, 1}};
    for (int32_t k = 0; k < 5; ++k) {
        // Cell numbers are small integers, which a double holds exactly, so plain equality is
        // enough.
        EXPECT_EQ(*array_element_float(&result, k, 0), expected[k][0]);
        EXPECT_EQ(*array_element_float(&result, k, 1), expected[k][1]);
    }
    array_release_float(&result);
}

TEST(PathFindRealPath, RefusalAndNoPathBothEmptyTheResult) {
    // The first grid has no positive cost, which path_find refuses while keeping the result. The
    // second is a valid request whose middle cell is blocked. This variant empties the result for
    // both, so a caller cannot tell them apart by it.
    Costs walls({"#0#"});
    Costs blocked({".#."});
    for (RtArray* costs : {&walls.array, &blocked.array}) {
        RtArray result{};
        // Starts with a 4 by 2 array, so a count of 0 shows that the call emptied it.
        array_dim_float(&result, 4, 2);
        EXPECT_EQ(path_find_real_path(costs, &result, 0.5, 0, 0, 2, 0), 0);
        EXPECT_EQ(result.count, 0);
        array_release_float(&result);
    }
}

TEST(PathFindIntCosts, IntCostsGiveTheSamePath) {
    const std::vector<std::string> rows = {"11111", "19091", "11011", "50111"};
    Costs real(rows);
    RtArray ints{};
    array_dim_int(&ints, 5, 4);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 5; ++x) {
            // The costs are whole digits, so the cast loses nothing and both commands see the same
            // grid.
            const double cost = *array_element_float(&real.array, x, y);
            *array_element_int(&ints, x, y) = static_cast<int32_t>(cost);
        }
    }
    for (double weight : {0.0, 0.5, 1.0}) {
        IntArray from_real, from_int;
        const int32_t n = path_find(&real.array, &from_real.array, weight, 0, 3, 4, 0);
        // Makes sure there is a path, so the comparison below is not between two failures.
        EXPECT_GT(n, 0);
        EXPECT_EQ(path_find_int_costs(&ints, &from_int.array, weight, 0, 3, 4, 0), n);
        EXPECT_EQ(cells_of(&from_int.array), cells_of(&from_real.array));
    }
    IntArray result;
    fill_marker(&result.array);
    // Unlike the double-result variant, this one keeps the result on a refusal, both for start
    // equal to goal and for a cost array without sizes.
    EXPECT_EQ(path_find_int_costs(&ints, &result.array, 0.5, 2, 2, 2, 2), 0);
    EXPECT_TRUE(untouched(&result.array));

    RtArray empty{};
    EXPECT_EQ(path_find_int_costs(&empty, &result.array, 0.5, 0, 0, 1, 0), 0);
    EXPECT_TRUE(untouched(&result.array));
    array_release_int(&ints);
}

TEST(PathFind, LargeOpenGridFindsTheDirectDistance) {
    RtArray costs{};
    const int32_t w = 64, h = 48;
    array_dim_float(&costs, w, h);
    for (int32_t y = 0; y < h; ++y) {
        // Costs run through 1, 2 and 3, so no cell is a wall and the costs still differ between
        // neighbours.
        for (int32_t x = 0; x < w; ++x) *array_element_float(&costs, x, y) = 1.0 + (x + y) % 3;
    }
    IntArray result;
    // From x 3 to 60 is 57 steps and from y 40 to 2 is 38; one more counts the start. Moves go
    // between cells that share a side, so no path has fewer cells.
    EXPECT_EQ(path_find(&costs, &result.array, 0.5, 3, 40, 60, 2), 57 + 38 + 1);
    array_release_float(&costs);
}

// The kept planner goes from large grids to small ones and back as the sizes alternate, and each
// path is the one a fresh planner finds on the sorted list, which keeps no storage between
// searches.
TEST(PathFind, LargeAndSmallGridsInTurnFindWhatAFreshSortedListFinds) {
    using namespace search_grids_detail;
    struct Case {
        SearchGrid grid;
        double weight;
    };
    // The order matters: the kept planner meets a small grid after a large one and the other way
    // round. The last case repeats the first, so anything left over from the searches between
    // would show as a different path.
    const Case cases[] = {
        {field("field 512 x 512, walls", 512, 512, 21, 25, false), 1.0},
        {maze("maze 31 x 31", 31, 31, 22), 0.0},
        {maze("maze 201 x 201", 201, 201, 23), 1.0},
        {field("field 300 x 200, ties", 300, 200, 24, 20, true), 1.0},
        {field("field 40 x 30", 40, 30, 25, 10, false), 0.5},
        {maze("maze 513 x 257", 513, 257, 26), 1.0},
        {field("field 512 x 512, walls", 512, 512, 21, 25, false), 1.0},
    };
    for (const Case& c : cases) {
        const SearchGrid& g = c.grid;
        SCOPED_TRACE(g.what);
        AStarPlanner fresh;
        // The grid must be loaded before start, and start must run before the search. The weights
        // 0, 0.5 and 1 are exact as floats, so narrowing does not make the two searches differ.
        ASSERT_EQ(planner_load_grid(&fresh, search_request(g, static_cast<float>(c.weight))), 1);
        fresh.start();
        astar_search_sorted_list(&fresh);
        std::vector<Cell> want;
        // result is the goal's Node and the parent links lead back to the start, so each cell goes
        // in at the front to get start-to-goal order.
        for (const Node* n = fresh.result; n; n = n->parent) {
            want.insert(want.begin(), {n->x, n->y});
        }
        // path_find returns 0 when it finds nothing, which would match an empty list, so a path is
        // required here.
        ASSERT_FALSE(want.empty());

        RtArray costs{};
        array_dim_float(&costs, g.width, g.height);
        // The grid is one flat list, row after row, and cell (x, y) is at x + width * y. Copying
        // by coordinates keeps the test independent of how the language array lays out its
        // elements.
        for (int32_t y = 0; y < g.height; ++y) {
            for (int32_t x = 0; x < g.width; ++x) {
                *array_element_float(&costs, x, y) = g.costs[x + g.width * y];
            }
        }
        IntArray result;
        EXPECT_EQ(path_find(&costs, &result.array, c.weight, g.start_x, g.start_y, g.goal_x,
                            g.goal_y),
                  static_cast<int32_t>(want.size()));
        // Equal counts are not enough: the cells must match one by one, so ties have to be broken
        // as on the sorted list.
        EXPECT_EQ(cells_of(&result.array), want);
        array_release_float(&costs);
    }
}

}  // namespace
