// Grids for tests that run one search two ways and compare: mazes, open fields (with and
// without ties), scattered walls, a barrier with one gap, and a goal walled in.
#pragma once

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "pathfind/planner.h"

struct SearchGrid {
    const char* what;
    int32_t width, height;
    std::vector<double> costs;  // cell (x, y) at x + width * y; 0 is a wall
    int32_t start_x, start_y, goal_x, goal_y;
};

namespace search_grids_detail {

inline double step_cost(std::mt19937& rng) { return 1.0 + static_cast<double>(rng() % 9); }

// Passages carved from (1, 1) by a depth-first walk over odd cells; width and height odd.
inline SearchGrid maze(const char* what, int32_t w, int32_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    SearchGrid g{what, w, h, std::vector<double>(static_cast<size_t>(w) * h, 0.0), 1, 1, w - 2,
                 h - 2};
    std::vector<std::pair<int32_t, int32_t>> stack{{1, 1}};
    g.costs[1 + w] = step_cost(rng);
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        const int32_t dirs[4][2] = {{2, 0}, {-2, 0}, {0, 2}, {0, -2}};
        std::vector<int> open;
        for (int d = 0; d < 4; ++d) {
            const int32_t nx = x + dirs[d][0], ny = y + dirs[d][1];
            if (nx > 0 && nx < w - 1 && ny > 0 && ny < h - 1 && g.costs[nx + w * ny] == 0.0) {
                open.push_back(d);
            }
        }
        if (open.empty()) {
            stack.pop_back();
            continue;
        }
        const int d = open[rng() % open.size()];
        const int32_t nx = x + dirs[d][0], ny = y + dirs[d][1];
        g.costs[(x + nx) / 2 + w * ((y + ny) / 2)] = step_cost(rng);
        g.costs[nx + w * ny] = step_cost(rng);
        stack.push_back({nx, ny});
    }
    // A few extra openings make loops, so cells are reached more than one way.
    for (int k = 0; k < (w * h) / 40; ++k) {
        const int32_t x = 1 + static_cast<int32_t>(rng() % (w - 2));
        const int32_t y = 1 + static_cast<int32_t>(rng() % (h - 2));
        g.costs[x + w * y] = step_cost(rng);
    }
    return g;
}

// Costs 1 to 9 (or all 1 when uniform), a share of walls in percent.
inline SearchGrid field(const char* what, int32_t w, int32_t h, uint32_t seed, int walls,
                        bool uniform) {
    std::mt19937 rng(seed);
    SearchGrid g{what, w, h, {}, 0, 0, w - 1, h - 1};
    for (int32_t i = 0; i < w * h; ++i) {
        const bool wall = static_cast<int>(rng() % 100) < walls;
        g.costs.push_back(wall ? 0.0 : uniform ? 1.0 : step_cost(rng));
    }
    g.start_x = static_cast<int32_t>(rng() % (w / 3));
    g.start_y = static_cast<int32_t>(rng() % h);
    g.goal_x = w - 1 - static_cast<int32_t>(rng() % (w / 3));
    g.goal_y = static_cast<int32_t>(rng() % h);
    g.costs[g.start_x + w * g.start_y] = 1.0;
    g.costs[g.goal_x + w * g.goal_y] = 1.0;
    return g;
}

}  // namespace search_grids_detail

inline std::vector<SearchGrid> search_grids() {
    using namespace search_grids_detail;
    std::vector<SearchGrid> grids;
    grids.push_back(maze("maze 31 x 31", 31, 31, 5));
    grids.push_back(maze("maze 41 x 17", 41, 17, 6));
    grids.push_back(field("open field, costs 1 to 9", 48, 40, 7, 0, false));
    grids.push_back(field("open field, all ties", 40, 30, 8, 0, true));
    grids.push_back(field("scattered walls", 60, 45, 9, 30, false));
    grids.push_back(field("scattered walls, ties", 33, 50, 10, 25, true));

    SearchGrid barrier = field("barrier with one gap", 64, 20, 11, 0, false);
    for (int32_t y = 0; y < 20; ++y) barrier.costs[32 + 64 * y] = y == 17 ? 2.0 : 0.0;
    grids.push_back(barrier);

    SearchGrid boxed = field("goal walled in", 37, 29, 12, 15, false);
    for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t x = boxed.goal_x + dx, y = boxed.goal_y + dy;
            if ((dx || dy) && x >= 0 && x < 37 && y >= 0 && y < 29) boxed.costs[x + 37 * y] = 0.0;
        }
    }
    grids.push_back(boxed);
    return grids;
}

// A request over width x height costs: four neighbours, diagonal-cost flag set, the closed
// table and limits left to the caller.
inline PlanRequest search_request(int32_t width, int32_t height, const double* costs,
                                  int32_t start_x, int32_t start_y, int32_t goal_x,
                                  int32_t goal_y, float weight) {
    // Fields in order: start, goal, diagonal-cost flag, diagonals, pool, open, hash bits.
    return PlanRequest{start_x, start_y, goal_x, goal_y, 1, 0, 0, 0, 0, weight, width, height,
                       costs};
}

// The same for a grid's own start and goal.
inline PlanRequest search_request(const SearchGrid& g, float weight) {
    return search_request(g.width, g.height, g.costs.data(), g.start_x, g.start_y, g.goal_x,
                          g.goal_y, weight);
}
