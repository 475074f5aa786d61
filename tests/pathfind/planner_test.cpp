// The planner used directly: grid load and its refusals, hand-checked searches (diagonals, ties,
// weights), pool limits, reuse after a clear, and costs against a reference Dijkstra on random
// grids.
#include "pathfind/planner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <queue>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/pathfind/search_grids.h"

namespace {

using Cell = std::pair<int32_t, int32_t>;

struct Grid {
    int32_t width, height;
    std::vector<double> costs;
};

PlanRequest make_request(const Grid& grid, Cell start, Cell goal, float weight = 0.5f) {
    PlanRequest r = search_request(grid.width, grid.height, grid.costs.data(), start.first,
                                   start.second, goal.first, goal.second, weight);
    r.hash_bits = 8;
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
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p.grid[i].cost, 2.0f);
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
    EXPECT_EQ(p.grid[0].cost, 2.0f);
    EXPECT_EQ(p.grid[1].cost, -1.0f);
    EXPECT_EQ(p.grid[2].cost, -1.0f);
    EXPECT_EQ(p.grid[3].cost, -1.0f);  // 0 as a float
    EXPECT_EQ(p.grid[4].cost, 1.0f);   // tiny but positive: open, as cheap as a cell gets
    EXPECT_EQ(p.grid[5].cost, 1.5f);
}

TEST(Planner, NonFiniteCostsAreWallsAndHugeOnesStayUsable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Grid g{6, 1, {1, nan, 1e300, inf, -1e300, -inf}};
    AStarPlanner p;
    ASSERT_EQ(planner_load_grid(&p, make_request(g, {0, 0}, {2, 0})), 1);
    EXPECT_EQ(p.grid[1].cost, -1.0f);  // NaN is a wall
    EXPECT_EQ(p.grid[2].cost, 2.0f);   // beyond the float range: the most expensive cell
    EXPECT_EQ(p.grid[3].cost, -1.0f);  // so are both infinities
    EXPECT_EQ(p.grid[4].cost, -1.0f);
    EXPECT_EQ(p.grid[5].cost, -1.0f);
    EXPECT_EQ(p.grid[0].cost, 1.0f);   // 1 / FLT_MAX + 1 rounds to 1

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
        const PlanCell* grid = p.grid;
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
                if (p.grid[n].cost == -1.0f) continue;
                const double cost = p.grid[n].cost;
                const double step =
                    diagonal ? cost * static_cast<double>(diagonal_factor()) : cost;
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
        const float c = p.grid[path[k].first + p.request.width * path[k].second].cost;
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

// Everything a search leaves behind, with Nodes named by their index in the pool so that two
// planners compare: the result and its chain, the open list front to back, the closed Nodes by
// index, both sizes and the pool's use.
struct Snapshot {
    using NodeView = std::tuple<int32_t, int32_t, int32_t, float, float, int32_t>;
    int32_t finished, search_calls, next_free;
    int32_t result;
    std::vector<NodeView> chain, open, closed;
    double cost;
    uint32_t open_size;
    int32_t closed_size;
    bool operator==(const Snapshot& o) const {
        return std::tie(finished, search_calls, next_free, result, chain, open, closed, cost,
                        open_size, closed_size) ==
               std::tie(o.finished, o.search_calls, o.next_free, o.result, o.chain, o.open,
                        o.closed, o.cost, o.open_size, o.closed_size);
    }
};

std::string describe(const std::vector<Snapshot::NodeView>& nodes, size_t from) {
    std::string out = "from " + std::to_string(from) + " of " + std::to_string(nodes.size());
    for (size_t k = from; k < nodes.size(); ++k) {
        const auto& [i, x, y, f, g, parent] = nodes[k];
        out += " #" + std::to_string(i) + "(" + std::to_string(x) + "," + std::to_string(y) +
               " f " + std::to_string(f) + " g " + std::to_string(g) + " p " +
               std::to_string(parent) + ")";
        if (out.size() > 400) return out + " ...";
    }
    return out;
}

// What two snapshots differ in, for the failure message.
std::string difference(const Snapshot& a, const Snapshot& b) {
    std::string out;
    auto field = [&](const char* name, double x, double y) {
        if (x != y) out += std::string(name) + " " + std::to_string(x) + " / " +
                           std::to_string(y) + "\n";
    };
    field("finished", a.finished, b.finished);
    field("search calls", a.search_calls, b.search_calls);
    field("next free", a.next_free, b.next_free);
    field("result", a.result, b.result);
    field("cost", a.cost, b.cost);
    field("open size", a.open_size, b.open_size);
    field("closed size", a.closed_size, b.closed_size);
    auto nodes = [&](const char* name, const auto& x, const auto& y) {
        if (x == y) return;
        size_t from = 0;
        while (from < x.size() && from < y.size() && x[from] == y[from]) ++from;
        out += std::string(name) + ":\n " + describe(x, from) + "\n " + describe(y, from) + "\n";
    };
    nodes("chain", a.chain, b.chain);
    nodes("open", a.open, b.open);
    nodes("closed", a.closed, b.closed);
    return out;
}

int32_t index_of(const Planner& p, const Node* node) {
    return node ? node_factory_index(p.pool, node) : -1;
}

// The start Node's f is never set (nor read): it shows as 0.
Snapshot::NodeView view_of(const Planner& p, const Node* n) {
    return {index_of(p, n), n->x, n->y, n->parent ? n->f : 0.0f, n->g, index_of(p, n->parent)};
}

// Reads the closed Nodes from the closed set, after moving there those a search on the heap
// left in its slots (the sizes are taken before).
Snapshot snapshot(AStarPlanner* p) {
    Snapshot s{p->finished, p->search_calls, p->pool.next_free, index_of(*p, p->result), {},
               {}, {}, planner_path_cost(*p), planner_open_size(*p), planner_closed_size(*p)};
    for (const Node* n = p->result; n; n = n->parent) s.chain.push_back(view_of(*p, n));
    for (uint32_t i = 0; i < planner_open_size(*p); ++i) {
        s.open.push_back(view_of(*p, fixed_deque_at(p->open_list, i)));
    }
    planner_closed_to_table(p);
    EXPECT_EQ(planner_closed_size(*p), s.closed_size);
    NodeHashIterator it;
    node_hash_iter_init(&it, &p->closed_set);
    for (Node* n = node_hash_iter_first(&it); n; n = node_hash_iter_next(&it)) {
        s.closed.push_back(view_of(*p, n));
    }
    std::sort(s.closed.begin(), s.closed.end());
    return s;
}

// Runs astar_search and asserts that it took the open heap (which numbers every arrival).
void search_on_heap(AStarPlanner* p) {
    p->open_heap.arrivals = 0;
    EXPECT_EQ(astar_search(p), 1);
    EXPECT_GT(p->open_heap.arrivals, 0u) << "searched on the sorted list";
}

// Every grid with every option, limits included: the open heap's search leaves exactly what
// the sorted list's search leaves, also when searched again after a clear.
TEST(Planner, HeapSearchLeavesWhatTheSortedListSearchLeaves) {
    struct Variant {
        uint8_t diagonals, diagonal_cost;
        float weight;
        int32_t hash_bits, pool, open;  // pool and open in percent of the cells, 0 = default
    };
    const Variant variants[] = {
        {0, 1, 0.0f, 0, 0, 0},   {0, 1, 0.5f, 0, 0, 0},   {0, 1, 1.0f, 0, 0, 0},
        {0, 1, 0.3f, 8, 0, 0},   {0, 1, 0.8f, 2, 0, 0},   {1, 1, 0.0f, 0, 0, 0},
        {1, 1, 0.5f, 4, 0, 0},   {1, 0, 0.9f, 0, 0, 0},   {1, 1, 1.0f, 14, 0, 0},
        {0, 1, 0.5f, 0, 30, 0},  {0, 1, 0.0f, 0, 0, 2},   {1, 1, 0.7f, 0, 40, 3},
        {0, 1, 0.6f, 6, 100, 1},
    };
    for (const SearchGrid& g : search_grids()) {
        SCOPED_TRACE(g.what);
        const int32_t cells = g.width * g.height;
        for (const Variant& v : variants) {
            SCOPED_TRACE(testing::Message() << "diagonals " << int(v.diagonals) << " weight "
                                            << v.weight << " bits " << v.hash_bits << " pool "
                                            << v.pool << "% open " << v.open << "%");
            PlanRequest r = search_request(g, v.weight);
            r.diagonals = v.diagonals;
            r.diagonal_cost = v.diagonal_cost;
            r.hash_bits = v.hash_bits;
            r.pool_size = v.pool ? 1 + cells * v.pool / 100 : 0;
            r.open_capacity = v.open ? 1 + cells * v.open / 100 : 0;
            AStarPlanner heap, sorted;
            ASSERT_EQ(planner_load_grid(&heap, r), 1);
            ASSERT_EQ(planner_load_grid(&sorted, r), 1);
            for (int round = 0; round < 2; ++round) {
                heap.start();
                sorted.start();
                search_on_heap(&heap);
                EXPECT_EQ(astar_search_sorted_list(&sorted), 1);
                ASSERT_EQ(difference(snapshot(&heap), snapshot(&sorted)), "") << "round " << round;
                heap.clear();
                sorted.clear();
            }
        }
    }
}

// States a start does not leave: a search called again without a clear, a start on top of an
// earlier search, and open lists laid out by hand. Where they fit the heap (every Node in use
// open, one per cell, sorted but for the back) it takes them; elsewhere the sorted list does.
TEST(Planner, SearchFromOtherStatesMatchesTheSortedList) {
    const SearchGrid g = search_grids()[4];
    const PlanRequest r = search_request(g, 0.5f);

    AStarPlanner heap, sorted;
    ASSERT_EQ(planner_load_grid(&heap, r), 1);
    ASSERT_EQ(planner_load_grid(&sorted, r), 1);
    for (AStarPlanner* p : {&heap, &sorted}) {
        p->start();
        astar_search_sorted_list(p);
        ASSERT_NE(p->result, nullptr);
    }
    // Searched on from where the first search stopped, then started again over the leftovers.
    astar_search(&heap);
    astar_search_sorted_list(&sorted);
    EXPECT_EQ(difference(snapshot(&heap), snapshot(&sorted)), "");
    heap.start();
    sorted.start();
    astar_search(&heap);
    astar_search_sorted_list(&sorted);
    EXPECT_EQ(difference(snapshot(&heap), snapshot(&sorted)), "");

    // Open lists by hand: cells and f front to back (the back's f is never compared).
    struct Laid {
        const char* what;
        std::vector<std::tuple<int32_t, int32_t, float>> nodes;
        bool on_heap;
    };
    const Laid laid[] = {
        {"sorted with ties", {{9, 9, 80.0f}, {5, 5, 40.0f}, {6, 5, 40.0f}, {7, 5, 40.0f},
                              {3, 3, 12.0f}, {4, 4, 12.0f}, {20, 20, 999.0f}},
         true},
        {"two alone", {{10, 3, 5.0f}, {11, 3, -1.0f}}, true},
        {"negative and zero keys", {{1, 1, 0.0f}, {2, 2, -0.0f}, {3, 3, -7.0f}, {4, 4, 1.0f}},
         true},
        {"unsorted", {{5, 5, 10.0f}, {6, 6, 30.0f}, {7, 7, 20.0f}}, false},
        {"two on one cell", {{5, 5, 30.0f}, {5, 5, 20.0f}, {7, 7, 20.0f}}, false},
        {"NaN key", {{5, 5, NAN}, {6, 6, 3.0f}, {7, 7, 2.0f}}, false},
        {"outside the grid", {{5, 5, 30.0f}, {-1, 6, 20.0f}, {7, 7, 10.0f}}, false},
    };
    for (const Laid& l : laid) {
        SCOPED_TRACE(l.what);
        for (AStarPlanner* p : {&heap, &sorted}) {
            p->clear();
            planner_start(p);
            for (const auto& [x, y, f] : l.nodes) {
                Node* n = node_factory_take(&p->pool);
                *n = Node{nullptr, x, y, f, static_cast<float>(x + y), nullptr};
                fixed_deque_push_back(&p->open_list, n);
            }
        }
        heap.open_heap.arrivals = 0;
        astar_search(&heap);
        EXPECT_EQ(heap.open_heap.arrivals > 0, l.on_heap);
        astar_search_sorted_list(&sorted);
        EXPECT_EQ(difference(snapshot(&heap), snapshot(&sorted)), "");
    }
}

// A list the heap refuses part way, its Nodes laid out of pool order, on a planner that has never
// searched: the refusal leaves no cell marked, so the searches that follow, on the sorted list
// and then on the heap after a clear, match a planner that only ever used the sorted list.
TEST(Planner, HeapRefusalPartWayLeavesNoCellMarked) {
    const SearchGrid g = search_grids()[2];
    const PlanRequest r = search_request(g, 0.5f);
    AStarPlanner heap, sorted;
    ASSERT_EQ(planner_load_grid(&heap, r), 1);
    ASSERT_EQ(planner_load_grid(&sorted, r), 1);
    for (AStarPlanner* p : {&heap, &sorted}) {
        planner_start(p);
        Node* taken[4];
        for (Node*& n : taken) n = node_factory_take(&p->pool);
        // Front to back: the back two fit the heap, then an f below its neighbour's refuses.
        const std::tuple<int, int32_t, int32_t, float> laid[] = {
            {1, 7, 7, 10.0f}, {3, 6, 6, 30.0f}, {0, 5, 5, 20.0f}, {2, 4, 4, 0.0f}};
        for (const auto& [k, x, y, f] : laid) {
            *taken[k] = Node{nullptr, x, y, f, static_cast<float>(x + y), nullptr};
            fixed_deque_push_back(&p->open_list, taken[k]);
        }
    }
    heap.open_heap.arrivals = 0;
    astar_search(&heap);
    EXPECT_EQ(heap.open_heap.arrivals, 0u) << "the heap took the list";
    astar_search_sorted_list(&sorted);
    EXPECT_EQ(difference(snapshot(&heap), snapshot(&sorted)), "");
    for (int round = 0; round < 2; ++round) {
        heap.clear();
        sorted.clear();
        heap.start();
        sorted.start();
        search_on_heap(&heap);
        astar_search_sorted_list(&sorted);
        EXPECT_EQ(difference(snapshot(&heap), snapshot(&sorted)), "") << "round " << round;
    }
}

TEST(Planner, ReloadOfTheSameSizeReusesStorageAndSearchesAlike) {
    const std::vector<SearchGrid> grids = search_grids();
    const SearchGrid& a = grids[4];
    SearchGrid b = a;  // same size, other costs
    std::mt19937 rng(3);
    for (double& c : b.costs) c = c == 0.0 ? 0.0 : 1.0 + rng() % 9;
    AStarPlanner kept;
    for (int round = 0; round < 4; ++round) {
        const SearchGrid& g = round % 2 ? b : a;
        const PlanRequest r = search_request(g, 0.5f);
        AStarPlanner fresh;
        ASSERT_EQ(planner_load_grid(&fresh, r), 1);
        const PlanCell* grid = kept.grid;
        Node** nodes = kept.pool.nodes;
        ASSERT_EQ(planner_load_grid(&kept, r), 1);
        if (round > 0) {
            EXPECT_EQ(kept.grid, grid);
            EXPECT_EQ(kept.pool.nodes, nodes);
        }
        for (AStarPlanner* p : {&kept, &fresh}) {
            p->start();
            p->search();
        }
        EXPECT_EQ(difference(snapshot(&kept), snapshot(&fresh)), "");
        for (int32_t i = 0; i < g.width * g.height; ++i) {
            ASSERT_EQ(kept.grid[i].cost, fresh.grid[i].cost) << i;
        }
        kept.clear();
    }
}

}  // namespace
