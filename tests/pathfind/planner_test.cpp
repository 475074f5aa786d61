// The planner used directly: grid load and its refusals, hand-checked searches (diagonals, ties,
// weights), pool limits, reuse after a clear, and costs against a reference Dijkstra on random
// grids.
#include "pathfind/planner.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <queue>
#include <random>
#include <utility>
#include <vector>

namespace {

using Cell = std::pair<int32_t, int32_t>;

struct Grid {
    int32_t width, height;
    std::vector<double> costs;
};

PlanRequest make_request(const Grid& grid, Cell start, Cell goal, float weight = 0.5f) {
    PlanRequest r{};
    r.start_x = start.first;
    r.start_y = start.second;
    r.goal_x = goal.first;
    r.goal_y = goal.second;
    r.diagonal_cost = 1;
    r.hash_bits = 8;
    r.weight = weight;
    r.width = grid.width;
    r.height = grid.height;
    r.costs = grid.costs.data();
    return r;
}

std::vector<Cell> path_of(const Planner& p) {
    std::vector<Cell> cells;
    for (const Node* n = p.result; n; n = n->parent) cells.insert(cells.begin(), {n->x, n->y});
    return cells;
}

// Loads, starts and searches; true when a path was found.
bool run(AStarPlanner* p, const PlanRequest& r) {
    if (!planner_load_grid(p, r)) return false;
    p->start();
    EXPECT_EQ(p->search(), 1);
    return p->result != nullptr;
}

float diagonal_factor() {
    const uint32_t bits = 0x3FB504F4u;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

TEST(Planner, ConstructionAndStateFlags) {
    AStarPlanner p;
    EXPECT_EQ(p.finished, 1);
    EXPECT_EQ(p.grid, nullptr);
    EXPECT_EQ(p.result, nullptr);
    EXPECT_EQ(p.open_list.capacity, 0u);
    EXPECT_EQ(p.closed_set.bits, 0u);
    EXPECT_EQ(p.pool.count, 0);
    // Never loaded: nothing to start from, and a search finds nothing.
    EXPECT_EQ(p.start(), 0);
    EXPECT_EQ(p.finished, 0);
    EXPECT_EQ(p.search(), 1);
    EXPECT_EQ(p.finished, 1);
    EXPECT_EQ(p.result, nullptr);
    EXPECT_EQ(planner_path_cost(p), -1.0);
    EXPECT_EQ(planner_path_length(p), 0);
}

TEST(Planner, ThreeCellCorridorNormalisesToTwo) {
    const Grid g{3, 1, {1, 1, 1}};
    AStarPlanner p;
    ASSERT_EQ(planner_load_grid(&p, make_request(g, {0, 0}, {2, 0})), 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p.grid[i], 2.0f);
    EXPECT_EQ(p.pool.count, 3);
    EXPECT_EQ(p.open_list.capacity, 3u);
    EXPECT_EQ(p.closed_set.bits, 8u);
    ASSERT_EQ(p.start(), 1);
    EXPECT_EQ(p.finished, 0);
    EXPECT_EQ(planner_open_size(p), 1u);
    EXPECT_EQ(p.search(), 1);
    EXPECT_EQ(p.finished, 1);
    EXPECT_EQ(p.search_calls, 1);
    EXPECT_EQ(path_of(p), (std::vector<Cell>{{0, 0}, {1, 0}, {2, 0}}));
    EXPECT_EQ(planner_path_cost(p), 4.0);
    EXPECT_EQ(planner_path_length(p), 3);
    EXPECT_EQ(planner_closed_size(p), 3);
}

TEST(Planner, GridLoadNormalisesAndWallsOffNonPositiveCosts) {
    const Grid g{6, 1, {4, 0, -3, 1e-50, 1e-30, 2}};
    AStarPlanner p;
    ASSERT_EQ(planner_load_grid(&p, make_request(g, {0, 0}, {5, 0})), 1);
    EXPECT_EQ(p.grid[0], 2.0f);
    EXPECT_EQ(p.grid[1], -1.0f);
    EXPECT_EQ(p.grid[2], -1.0f);
    EXPECT_EQ(p.grid[3], -1.0f);  // 0 as a float
    EXPECT_EQ(p.grid[4], 1.0f);   // tiny but positive: open, as cheap as a cell gets
    EXPECT_EQ(p.grid[5], 1.5f);
}

TEST(Planner, NonFiniteCostsAreWallsAndHugeOnesStayUsable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Grid g{6, 1, {1, nan, 1e300, inf, -1e300, -inf}};
    AStarPlanner p;
    ASSERT_EQ(planner_load_grid(&p, make_request(g, {0, 0}, {2, 0})), 1);
    EXPECT_EQ(p.grid[1], -1.0f);  // NaN is a wall
    EXPECT_EQ(p.grid[2], 2.0f);   // beyond the float range: the most expensive cell
    EXPECT_EQ(p.grid[3], -1.0f);  // so are both infinities
    EXPECT_EQ(p.grid[4], -1.0f);
    EXPECT_EQ(p.grid[5], -1.0f);
    EXPECT_EQ(p.grid[0], 1.0f);   // 1 / FLT_MAX + 1 rounds to 1

    // No finite positive cost at all: nothing to search.
    for (const double wall : {nan, inf, -inf}) {
        const Grid only{2, 1, {wall, wall}};
        AStarPlanner q;
        EXPECT_EQ(planner_load_grid(&q, make_request(only, {0, 0}, {1, 0})), 0);
    }
    const Grid mixed{3, 1, {inf, nan, -inf}};
    AStarPlanner q;
    EXPECT_EQ(planner_load_grid(&q, make_request(mixed, {0, 0}, {2, 0})), 0);
}

TEST(Planner, LoadRefusals) {
    const Grid g{4, 3, std::vector<double>(12, 1.0)};
    struct Case {
        const char* what;
        PlanRequest request;
    };
    std::vector<Case> cases;
    auto with = [&](const char* what, auto change) {
        PlanRequest r = make_request(g, {1, 1}, {3, 2});
        change(r);
        cases.push_back({what, r});
    };
    with("start x negative", [](PlanRequest& r) { r.start_x = -1; });
    with("start x = width", [](PlanRequest& r) { r.start_x = 4; });
    with("start y = height", [](PlanRequest& r) { r.start_y = 3; });
    with("goal x negative", [](PlanRequest& r) { r.goal_x = -1; });
    with("goal y negative", [](PlanRequest& r) { r.goal_y = INT32_MIN; });
    with("goal x = width", [](PlanRequest& r) { r.goal_x = 4; });
    with("start = goal", [](PlanRequest& r) { r.goal_x = 1, r.goal_y = 1; });
    with("height 0", [](PlanRequest& r) { r.height = 0, r.start_y = 0, r.goal_y = 0; });
    with("no costs", [](PlanRequest& r) { r.costs = nullptr; });
    with("negative pool", [](PlanRequest& r) { r.pool_size = -1; });
    with("negative open", [](PlanRequest& r) { r.open_capacity = -5; });
    with("too many cells", [](PlanRequest& r) { r.width = 70000, r.height = 70000; });

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AStarPlanner p;
        ASSERT_EQ(run(&p, make_request(g, {0, 0}, {3, 0})), true);
        float* grid = p.grid;
        const int32_t next_free = p.pool.next_free;
        EXPECT_EQ(planner_load_grid(&p, c.request), 0);
        // Nothing changed: grid, request, pool and result are as before.
        EXPECT_EQ(p.grid, grid);
        EXPECT_EQ(p.request.goal_x, 3);
        EXPECT_EQ(p.pool.next_free, next_free);
        EXPECT_NE(p.result, nullptr);
    }
}

TEST(Planner, LoadWithoutPositiveCostKeepsTheNewGridOnly) {
    const Grid good{3, 1, {1, 1, 1}};
    const Grid walls{3, 1, {0, -1, 0}};
    AStarPlanner p;
    ASSERT_TRUE(run(&p, make_request(good, {0, 0}, {2, 0})));
    p.clear();
    EXPECT_EQ(planner_load_grid(&p, make_request(walls, {0, 0}, {2, 0})), 0);
    EXPECT_NE(p.grid, nullptr);
    EXPECT_EQ(p.request.width, 0);  // the old request is gone
    EXPECT_EQ(p.result, nullptr);
    // Such a planner has no start cell: it neither starts nor finds anything.
    EXPECT_EQ(p.start(), 0);
    EXPECT_EQ(p.search(), 1);
    EXPECT_EQ(p.result, nullptr);
    p.clear();
    EXPECT_EQ(p.pool.next_free, 0);
    planner_free_grid(&p);
    EXPECT_EQ(p.grid, nullptr);
}

TEST(Planner, WeightIsClampedAtLoad) {
    const Grid g{3, 1, {1, 1, 1}};
    const std::pair<float, float> cases[] = {{-3.0f, 0.0f}, {0.0f, 0.0f}, {0.25f, 0.25f},
                                             {1.0f, 1.0f},  {7.0f, 1.0f}};
    for (auto [given, kept] : cases) {
        AStarPlanner p;
        ASSERT_EQ(planner_load_grid(&p, make_request(g, {0, 0}, {2, 0}, given)), 1);
        EXPECT_EQ(p.request.weight, kept);
    }
}

TEST(Planner, DiagonalStepBetweenTwoWalls) {
    const Grid g{2, 2, {1, 0, 0, 1}};
    struct Case {
        uint8_t diagonals, diagonal_cost;
        bool found;
        float cost;
    };
    const Case cases[] = {
        {0, 1, false, -1.0f},
        {1, 1, true, static_cast<float>(2.0 * static_cast<double>(diagonal_factor()))},
        {1, 0, true, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.diagonals) * 10 + c.diagonal_cost);
        PlanRequest r = make_request(g, {0, 0}, {1, 1});
        r.diagonals = c.diagonals;
        r.diagonal_cost = c.diagonal_cost;
        AStarPlanner p;
        EXPECT_EQ(run(&p, r), c.found);
        EXPECT_EQ(planner_path_cost(p), c.cost);
        if (c.found) {
            EXPECT_EQ(path_of(p), (std::vector<Cell>{{0, 0}, {1, 1}}));
        }
    }
    EXPECT_EQ(diagonal_factor(), 1.4142137f);
}

TEST(Planner, EqualKeysLeaveInArrivalOrderAndKeepTheFirstParent) {
    // Both two-step paths cost the same; of the start's neighbours, searched in the order
    // (x, y-1), (x+1, y), (x-1, y), (x, y+1), the first is expanded first and stays the goal's
    // parent.
    const Grid g{2, 2, {1, 1, 1, 1}};
    const std::pair<Cell, Cell> ends[] = {{{0, 0}, {1, 1}}, {{1, 1}, {0, 0}}, {{1, 0}, {0, 1}}};
    const std::vector<Cell> paths[] = {{{0, 0}, {1, 0}, {1, 1}},
                                       {{1, 1}, {1, 0}, {0, 0}},
                                       {{1, 0}, {0, 0}, {0, 1}}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        AStarPlanner p;
        ASSERT_TRUE(run(&p, make_request(g, ends[i].first, ends[i].second, 0.0f)));
        EXPECT_EQ(path_of(p), paths[i]);
        EXPECT_EQ(planner_path_cost(p), 4.0);
    }
}

TEST(Planner, BlockedStartStillSearchesAndBlockedGoalIsNeverReached) {
    const Grid g{3, 1, {0, 1, 1}};
    AStarPlanner p;
    EXPECT_TRUE(run(&p, make_request(g, {0, 0}, {2, 0})));
    EXPECT_EQ(planner_path_length(p), 3);
    AStarPlanner q;
    EXPECT_FALSE(run(&q, make_request(g, {2, 0}, {0, 0})));
    EXPECT_EQ(q.finished, 1);
}

// A 20 x 20 open field: the greedy weight expands far fewer cells than the cost-only one, and
// plain A* is as cheap as the cost-only search.
TEST(Planner, WeightTradesExpansionsForCost) {
    const Grid g{20, 20, std::vector<double>(400, 1.0)};
    double cost[3];
    int32_t closed[3];
    const float weights[3] = {0.0f, 0.5f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        AStarPlanner p;
        ASSERT_TRUE(run(&p, make_request(g, {0, 0}, {19, 19}, weights[i])));
        cost[i] = planner_path_cost(p);
        closed[i] = planner_closed_size(p);
        EXPECT_EQ(planner_path_length(p), 39);
    }
    EXPECT_EQ(cost[0], 76.0);
    EXPECT_EQ(cost[1], 76.0);
    EXPECT_LE(closed[2], 39);
    EXPECT_GT(closed[0], 300);
}

TEST(Planner, PoolComesBackWholeAfterEverySearch) {
    // A small maze with a dead end; searched with generous and with tight limits.
    const Grid g{5, 4, {1, 1, 1, 1, 1,  //
                        1, 0, 0, 1, 0,  //
                        1, 0, 1, 1, 1,  //
                        1, 0, 1, 0, 1}};
    struct Case {
        int32_t pool, open;
        bool found;
    };
    const Case cases[] = {{0, 0, true}, {20, 20, true}, {40, 100, true}, {3, 0, false},
                          {0, 1, false}, {1, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pool * 1000 + c.open);
        PlanRequest r = make_request(g, {0, 3}, {4, 3});
        r.pool_size = c.pool;
        r.open_capacity = c.open;
        AStarPlanner p;
        ASSERT_EQ(planner_load_grid(&p, r), 1);
        EXPECT_LE(p.pool.count, 20);
        EXPECT_LE(p.open_list.capacity, 20u);
        for (int round = 0; round < 3; ++round) {
            ASSERT_EQ(p.start(), 1);
            EXPECT_EQ(p.search(), 1);
            EXPECT_EQ(p.finished, 1);
            EXPECT_EQ(p.result != nullptr, c.found);
            EXPECT_EQ(p.pool.next_free,
                      static_cast<int32_t>(planner_open_size(p)) + planner_closed_size(p));
            p.clear();
            EXPECT_EQ(p.pool.next_free, 0);
            EXPECT_EQ(planner_open_size(p), 0u);
            EXPECT_EQ(planner_closed_size(p), 0);
        }
    }
}

TEST(Planner, ReloadWithAnotherGrid) {
    const Grid a{3, 1, {1, 1, 1}};
    const Grid b{2, 3, {1, 0, 1, 0, 1, 1}};
    AStarPlanner p;
    ASSERT_TRUE(run(&p, make_request(a, {2, 0}, {0, 0})));
    // Loaded again in the middle of a finished search, without a clear.
    ASSERT_TRUE(run(&p, make_request(b, {0, 0}, {1, 2})));
    EXPECT_EQ(path_of(p), (std::vector<Cell>{{0, 0}, {0, 1}, {0, 2}, {1, 2}}));
    EXPECT_EQ(p.pool.count, 6);
}

// Reference: Dijkstra over the planner's own normalised grid (cost of entering a cell, times
// the diagonal factor for a diagonal step).
double reference_cost(const Planner& p, Cell start, Cell goal, bool diagonals) {
    const int32_t w = p.request.width, h = p.request.height;
    std::vector<double> dist(static_cast<size_t>(w) * h, INFINITY);
    using Item = std::pair<double, int32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    const int32_t s = start.first + w * start.second;
    dist[s] = 0;
    queue.push({0, s});
    while (!queue.empty()) {
        auto [d, at] = queue.top();
        queue.pop();
        if (d > dist[at]) continue;
        const int32_t x = at % w, y = at / w;
        for (int32_t dy = -1; dy <= 1; ++dy) {
            for (int32_t dx = -1; dx <= 1; ++dx) {
                const bool diagonal = dx != 0 && dy != 0;
                if ((dx == 0 && dy == 0) || (diagonal && !diagonals)) continue;
                const int32_t nx = x + dx, ny = y + dy;
                if (nx < 0 || nx >= w || ny < 0 || ny >= h) continue;
                const int32_t n = nx + w * ny;
                if (p.grid[n] == -1.0f) continue;
                const double step = diagonal ? p.grid[n] * static_cast<double>(diagonal_factor())
                                             : p.grid[n];
                if (d + step < dist[n]) {
                    dist[n] = d + step;
                    queue.push({dist[n], n});
                }
            }
        }
    }
    const double d = dist[goal.first + w * goal.second];
    return std::isinf(d) ? -1.0 : d;
}

// The chain is a real path from start to goal over open cells whose steps add up to its g.
void expect_valid_path(const Planner& p, Cell start, Cell goal) {
    const std::vector<Cell> path = path_of(p);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), start);
    EXPECT_EQ(path.back(), goal);
    double sum = 0;
    for (size_t k = 1; k < path.size(); ++k) {
        const int32_t ax = std::abs(path[k].first - path[k - 1].first);
        const int32_t ay = std::abs(path[k].second - path[k - 1].second);
        ASSERT_TRUE(ax <= 1 && ay <= 1 && ax + ay >= 1);
        ASSERT_TRUE(p.request.diagonals || ax + ay == 1);
        const float c = p.grid[path[k].first + p.request.width * path[k].second];
        ASSERT_NE(c, -1.0f);
        sum += ax + ay == 2 ? c * static_cast<double>(diagonal_factor()) : c;
    }
    EXPECT_NEAR(sum, planner_path_cost(p), 1e-3);
}

TEST(Planner, RandomGridsMatchDijkstraAndSurviveTightLimits) {
    std::mt19937 rng(77);
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(trial);
        const int32_t w = 3 + static_cast<int32_t>(rng() % 12);
        const int32_t h = 3 + static_cast<int32_t>(rng() % 12);
        Grid g{w, h, {}};
        for (int32_t i = 0; i < w * h; ++i) {
            g.costs.push_back(rng() % 10 < 3 ? 0.0 : 1.0 + rng() % 9);
        }
        const Cell start{static_cast<int32_t>(rng() % w), static_cast<int32_t>(rng() % h)};
        Cell goal{static_cast<int32_t>(rng() % w), static_cast<int32_t>(rng() % h)};
        if (goal == start) goal = {(start.first + 1) % w, start.second};

        // Cost only, and plain A* with its admissible Manhattan heuristic, are optimal; with
        // diagonals only the cost-only order is.
        struct Variant {
            uint8_t diagonals;
            float weight;
        };
        for (const Variant v : {Variant{0, 0.0f}, Variant{0, 0.5f}, Variant{1, 0.0f}}) {
            SCOPED_TRACE(int(v.diagonals) * 10 + v.weight);
            PlanRequest r = make_request(g, start, goal, v.weight);
            r.diagonals = v.diagonals;
            AStarPlanner p;
            ASSERT_EQ(planner_load_grid(&p, r), 1);
            p.start();
            p.search();
            const double expected = reference_cost(p, start, goal, v.diagonals);
            if (expected < 0) {
                EXPECT_EQ(planner_path_cost(p), -1.0);
            } else {
                EXPECT_NEAR(planner_path_cost(p), expected, 1e-3);
                expect_valid_path(p, start, goal);
            }
            p.clear();
            EXPECT_EQ(p.pool.next_free, 0);
        }

        // Small pools and open lists end searches early; whatever is found is still a path and
        // every Node comes back.
        PlanRequest r = make_request(g, start, goal, static_cast<float>(rng() % 101) / 100.0f);
        r.diagonals = rng() % 2;
        r.pool_size = 1 + static_cast<int32_t>(rng() % (w * h));
        r.open_capacity = 1 + static_cast<int32_t>(rng() % (w * h));
        AStarPlanner p;
        ASSERT_EQ(planner_load_grid(&p, r), 1);
        p.start();
        p.search();
        if (p.result) expect_valid_path(p, start, goal);
        EXPECT_EQ(p.pool.next_free,
                  static_cast<int32_t>(planner_open_size(p)) + planner_closed_size(p));
        p.clear();
        EXPECT_EQ(p.pool.next_free, 0);
    }
}

}  // namespace
