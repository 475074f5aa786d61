// The search against a plain copy of the sorted-list search it must match step for step: on many
// random grids, weights and options, the planner leaves the same path, cost, open list (order,
// cells, keys), closed count and pool use as the copy, and the search for the path alone and the
// path command find the same path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "pathfind/path_commands.h"
#include "pathfind/planner.h"
#include "tests/pathfind/search_grids.h"

namespace {

struct RefNode {
    int32_t x, y;
    float g, f;
    int32_t parent;  // index, -1 for the start
};

// What a search leaves: the path from start to goal, its cost, the open list front to back
// (x, y, f, g), the number of closed Nodes and of Nodes in use.
struct Outcome {
    std::vector<std::pair<int32_t, int32_t>> path;
    double cost = -1.0;
    std::vector<std::tuple<int32_t, int32_t, float, float>> open;
    int32_t closed = 0;
    int32_t used = 0;
    bool operator==(const Outcome& o) const {
        return std::tie(path, cost, open, closed, used) ==
               std::tie(o.path, o.cost, o.open, o.closed, o.used);
    }
};

float factor() {
    const uint32_t bits = 0x3FB504F4u;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The sorted-list search, written plainly: open Nodes in a vector sorted by f (largest first,
// a new Node in front of its equals), closed Nodes in a map by cell, limits as the planner has
// them after its load.
Outcome reference_search(const Planner& p) {
    const PlanRequest& r = p.request;
    const int32_t w = r.width, h = r.height, cells = w * h;
    const int32_t pool = r.pool_size == 0 || r.pool_size > cells ? cells : r.pool_size;
    const uint32_t capacity =
        static_cast<uint32_t>(r.open_capacity == 0 || r.open_capacity > cells ? cells
                                                                              : r.open_capacity);
    const double k = r.diagonal_cost ? static_cast<double>(factor()) : 1.0;
    const double weight = r.weight;
    std::vector<RefNode> nodes{{r.start_x, r.start_y, 0.0f, 0.0f, -1}};
    std::vector<int32_t> open{0};
    std::map<int32_t, int32_t> closed;  // cell -> node
    const auto insert = [&](int32_t n) {
        uint32_t lo = 0, hi = static_cast<uint32_t>(open.size());
        while (lo < hi) {
            const uint32_t mid = (lo + hi) / 2;
            if (nodes[open[mid]].f > nodes[n].f) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        open.insert(open.begin() + lo, n);
    };
    const int32_t dx[8] = {-1, 0, 1, 1, -1, -1, 0, 1}, dy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
    int32_t result = -1;
    bool ended = false;
    while (!open.empty() && !ended) {
        const int32_t cur = open.back();
        open.pop_back();
        const RefNode c = nodes[cur];
        if (c.x == r.goal_x && c.y == r.goal_y) {
            closed[c.x + w * c.y] = cur;
            result = cur;
            break;
        }
        for (int s = 0; s < 8 && !ended; ++s) {
            const bool diagonal = dx[s] != 0 && dy[s] != 0;
            if (diagonal && !r.diagonals) continue;
            const int32_t nx = c.x + dx[s], ny = c.y + dy[s];
            if (nx < 0 || nx >= w || ny < 0 || ny >= h) continue;
            const int32_t cell = nx + w * ny;
            const float cost = p.grid[cell].cost;
            if (cost == -1.0f) continue;
            const float g =
                static_cast<float>(c.g + (diagonal ? static_cast<double>(cost) * k : cost));
            const double hd = std::abs(r.goal_x - nx) + std::abs(r.goal_y - ny);
            const float f = static_cast<float>(g + weight * (hd - g));
            const RefNode reached{nx, ny, g, f, cur};
            const auto was_closed = closed.find(cell);
            if (was_closed != closed.end()) {
                const int32_t n = was_closed->second;
                if (nodes[n].g > g && open.size() < capacity) {
                    closed.erase(was_closed);
                    nodes[n] = reached;
                    insert(n);
                }
                continue;
            }
            bool in_open = false;
            for (size_t i = open.size(); i-- > 0;) {
                const int32_t n = open[i];
                if (nodes[n].x != nx || nodes[n].y != ny) continue;
                in_open = true;
                if (nodes[n].g > g) {
                    open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
                    nodes[n] = reached;
                    insert(n);
                }
                break;
            }
            if (in_open) continue;
            if (static_cast<int32_t>(nodes.size()) == pool) {
                ended = true;
                break;
            }
            if (open.size() == capacity) continue;
            nodes.push_back(reached);
            insert(static_cast<int32_t>(nodes.size()) - 1);
        }
        closed[c.x + w * c.y] = cur;
    }
    Outcome out;
    for (int32_t n = result; n >= 0; n = nodes[n].parent) {
        out.path.insert(out.path.begin(), {nodes[n].x, nodes[n].y});
    }
    if (result >= 0) out.cost = nodes[result].g;
    for (const int32_t n : open) {
        // The start Node's f is never set: it shows as 0.
        out.open.emplace_back(nodes[n].x, nodes[n].y, n == 0 ? 0.0f : nodes[n].f, nodes[n].g);
    }
    out.closed = static_cast<int32_t>(closed.size());
    out.used = static_cast<int32_t>(nodes.size());
    return out;
}

Outcome planner_outcome(const AStarPlanner& p) {
    Outcome out;
    for (const Node* n = p.result; n; n = n->parent) {
        out.path.insert(out.path.begin(), {n->x, n->y});
    }
    out.cost = planner_path_cost(p);
    for (uint32_t i = 0; i < planner_open_size(p); ++i) {
        const Node* n = fixed_deque_at(const_cast<FixedDeque<Node*>&>(p.open_list), i);
        out.open.emplace_back(n->x, n->y, n->parent ? n->f : 0.0f, n->g);
    }
    out.closed = planner_closed_size(p);
    out.used = p.pool.next_free;
    return out;
}

std::vector<std::pair<int32_t, int32_t>> command_path(const SearchGrid& g, double weight) {
    RtArray costs{}, result{};
    array_dim_float(&costs, g.width, g.height);
    for (int32_t y = 0; y < g.height; ++y) {
        for (int32_t x = 0; x < g.width; ++x) {
            *array_element_float(&costs, x, y) = g.costs[x + g.width * y];
        }
    }
    const int32_t n =
        path_find(&costs, &result, weight, g.start_x, g.start_y, g.goal_x, g.goal_y);
    std::vector<std::pair<int32_t, int32_t>> path;
    for (int32_t k = 0; k < n; ++k) {
        path.push_back({*array_element_int(&result, k, 0), *array_element_int(&result, k, 1)});
    }
    array_release_int(&result);
    array_release_float(&costs);
    return path;
}

TEST(SearchReference, RandomGridsWeightsAndLimitsMatchThePlainSortedListSearch) {
    std::mt19937 rng(4242);
    // One planner kept through every grid, as the command keeps one, and a fresh one each time.
    AStarPlanner kept;
    int32_t found = 0;
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        const int32_t w = 2 + static_cast<int32_t>(rng() % 40);
        const int32_t h = 1 + static_cast<int32_t>(rng() % 40);
        const int walls = static_cast<int>(rng() % 45);
        const bool ties = rng() % 3 == 0;
        SearchGrid g{"random", w, h, {}, 0, 0, 0, 0};
        for (int32_t i = 0; i < w * h; ++i) {
            g.costs.push_back(static_cast<int>(rng() % 100) < walls ? 0.0
                              : ties                                 ? 1.0
                                                                     : 1.0 + rng() % 9);
        }
        g.start_x = static_cast<int32_t>(rng() % w);
        g.start_y = static_cast<int32_t>(rng() % h);
        do {
            g.goal_x = static_cast<int32_t>(rng() % w);
            g.goal_y = static_cast<int32_t>(rng() % h);
        } while (g.goal_x == g.start_x && g.goal_y == g.start_y);
        g.costs[g.start_x + w * g.start_y] = 1.0;
        g.costs[g.goal_x + w * g.goal_y] = rng() % 10 == 0 ? 0.0 : 1.0;

        const float weights[] = {0.0f, 0.5f, 1.0f, static_cast<float>(rng() % 101) / 100.0f};
        const float weight = weights[rng() % 4];
        PlanRequest r = search_request(g, weight);
        r.diagonals = rng() % 3 == 0;
        r.diagonal_cost = rng() % 4 != 0;
        r.hash_bits = static_cast<int32_t>(rng() % 12);
        if (rng() % 4 == 0) r.pool_size = 1 + static_cast<int32_t>(rng() % (w * h));
        if (rng() % 4 == 0) r.open_capacity = 1 + static_cast<int32_t>(rng() % (w * h));
        SCOPED_TRACE(testing::Message() << w << " x " << h << " walls " << walls << "% weight "
                                        << weight << " diagonals " << int(r.diagonals)
                                        << " pool " << r.pool_size << " open "
                                        << r.open_capacity);

        AStarPlanner fresh;
        ASSERT_EQ(planner_load_grid(&fresh, r), 1);
        ASSERT_EQ(planner_load_grid(&kept, r), 1);
        const Outcome want = reference_search(fresh);
        for (AStarPlanner* p : {&fresh, &kept}) {
            p->start();
            EXPECT_EQ(astar_search(p), 1);
            EXPECT_TRUE(planner_outcome(*p) == want);
            p->clear();
            EXPECT_EQ(p->pool.next_free, 0);
            EXPECT_EQ(planner_closed_size(*p), 0);
        }
        // The search for the path alone finds the same path under every option and limit, and
        // leaves the planner as a clear does: a search after it, over the cells it left, is
        // the same search again.
        const int32_t n = astar_find_path(&kept);
        std::vector<int32_t> cells(static_cast<size_t>(n));
        if (n > 0) astar_found_path(kept, cells.data());
        std::vector<std::pair<int32_t, int32_t>> alone;
        for (const int32_t cell : cells) alone.push_back({cell % w, cell / w});
        EXPECT_EQ(alone, want.path);
        EXPECT_EQ(kept.pool.next_free, 0);
        EXPECT_EQ(planner_open_size(kept), 0u);
        EXPECT_EQ(planner_closed_size(kept), 0);
        kept.start();
        astar_search(&kept);
        EXPECT_TRUE(planner_outcome(kept) == want);
        kept.clear();
        // A grid freed after a search: a clear still gives every Node back.
        fresh.start();
        astar_search(&fresh);
        planner_free_grid(&fresh);
        fresh.clear();
        EXPECT_EQ(fresh.pool.next_free, 0);
        if (!want.path.empty()) ++found;
        if (r.diagonals == 0 && r.diagonal_cost && r.pool_size == 0 && r.open_capacity == 0) {
            EXPECT_EQ(command_path(g, weight), want.path);
        }
    }
    EXPECT_GT(found, 200);  // most grids have a path: the comparison covers whole searches
}

}  // namespace
