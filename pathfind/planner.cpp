// Grid load, weighted A* search and queries of the path planner.
#include "pathfind/planner.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/runtime_error.h"

namespace {

// One unit in the last place above the float nearest to sqrt(2): the diagonal factor in use.
float diagonal_factor() {
    const uint32_t bits = 0x3FB504F4u;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// A cell cost as a float. Costs beyond the float range count as the largest float (a plain
// conversion would be undefined and an infinite cost would turn the normalised grid into NaN);
// a NaN cost is a wall, as is anything that is not above 0 as a float.
float cost_to_float(double d) {
    if (std::isnan(d)) return -1.0f;
    if (d > static_cast<double>(FLT_MAX)) return FLT_MAX;
    if (d < -static_cast<double>(FLT_MAX)) return -FLT_MAX;
    return static_cast<float>(d);
}

// Sorted insertion: the new Node goes in front of every Node of equal f, so among equal keys
// Nodes leave from the back in the order they came in.
int32_t open_insert(FixedDeque<Node*>* open, Node* node) {
    uint32_t lo = 0;
    uint32_t hi = fixed_deque_size(*open);
    while (lo < hi) {
        const uint32_t mid = static_cast<uint32_t>((static_cast<uint64_t>(lo) + hi) / 2);
        if (fixed_deque_at(*open, mid)->f > node->f) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return fixed_deque_insert(open, lo, node);
}

void node_set(Node* node, int32_t x, int32_t y, Node* parent, float g, float f) {
    node->x = x;
    node->y = y;
    node->parent = parent;
    node->g = g;
    node->f = f;
}

// Neighbour order of the search; diagonal ones are searched only when the request allows them.
struct Step {
    int32_t dx, dy;
    bool diagonal;
};
constexpr Step kSteps[8] = {{-1, -1, true}, {0, -1, false}, {1, -1, true}, {1, 0, false},
                            {-1, 0, false}, {-1, 1, true},  {0, 1, false}, {1, 1, true}};

}  // namespace

Planner::Planner() = default;

Planner::~Planner() {
    planner_clear(this);
    delete[] grid;
    grid = nullptr;
}

int32_t Planner::start() { return planner_start(this); }

void Planner::clear() { planner_clear(this); }

int32_t AStarPlanner::start() { return astar_start(this); }

int32_t AStarPlanner::search() { return astar_search(this); }

int32_t planner_load_grid(Planner* planner, const PlanRequest& request) {
    const PlanRequest& r = request;
    if (r.start_x < 0 || r.start_x >= r.width || r.start_y < 0 || r.start_y >= r.height ||
        r.goal_x < 0 || r.goal_x >= r.width || r.goal_y < 0 || r.goal_y >= r.height) {
        return 0;
    }
    if (r.start_x == r.goal_x && r.start_y == r.goal_y) return 0;
    const int64_t cells64 = static_cast<int64_t>(r.width) * r.height;
    if (!r.costs || cells64 > INT32_MAX || r.pool_size < 0 || r.open_capacity < 0) return 0;
    const int32_t cells = static_cast<int32_t>(cells64);

    if (planner->grid) planner_free_grid(planner);

    planner->grid = new (std::nothrow) float[cells];
    if (!planner->grid) {
        runtime_set_error(ERR_OUT_OF_MEMORY);
        return 0;
    }
    float* grid = planner->grid;
    float max = 0.0f;
    for (int32_t y = 0; y < r.height; ++y) {
        for (int32_t x = 0; x < r.width; ++x) {
            const int32_t at = x + r.width * y;
            const float c = cost_to_float(r.costs[at]);
            if (c <= 0.0f) {
                grid[at] = -1.0f;
            } else {
                grid[at] = c;
                if (c > max) max = c;
            }
        }
    }
    if (max <= 0.0f) return 0;
    for (int32_t at = 0; at < cells; ++at) {
        if (grid[at] > 0.0f) {
            grid[at] = static_cast<float>(static_cast<double>(grid[at]) / max + 1.0);
        }
    }

    // Each cell holds at most one Node at a time, so more than one per cell is never used.
    const int32_t pool = r.pool_size == 0 || r.pool_size > cells ? cells : r.pool_size;
    const int32_t open = r.open_capacity == 0 || r.open_capacity > cells ? cells : r.open_capacity;
    planner->result = nullptr;
    if (!node_factory_reserve(&planner->pool, static_cast<uint32_t>(pool))) return 0;
    if (!fixed_deque_resize(&planner->open_list, static_cast<uint32_t>(open))) return 0;
    const uint32_t bits = static_cast<uint32_t>(r.hash_bits);
    if (node_hash_table_resize(&planner->closed_set, bits) != node_hash_table_bits_for(bits)) {
        return 0;
    }

    planner->request = r;
    if (planner->request.weight < 0.0f) planner->request.weight = 0.0f;
    if (planner->request.weight > 1.0f) planner->request.weight = 1.0f;
    planner->search_calls = 0;
    planner->finished = 1;
    return 1;
}

void planner_free_grid(Planner* planner) {
    if (!planner->grid) return;
    delete[] planner->grid;
    planner->grid = nullptr;
    planner->search_calls = 0;
    planner->result = nullptr;
    planner->request = PlanRequest{};
}

int32_t planner_start(Planner* planner) {
    planner->finished = 0;
    planner->search_calls = 0;
    planner->result = nullptr;
    return 1;
}

int32_t astar_start(AStarPlanner* planner) {
    planner_start(planner);
    // Without a loaded request (never loaded, or the last load refused) there is no start cell.
    if (!planner->grid || planner->request.width <= 0) return 0;
    Node* node = node_factory_take(&planner->pool);
    if (!node) return 0;
    node->parent = nullptr;
    node->x = planner->request.start_x;
    node->y = planner->request.start_y;
    node->g = 0.0f;
    if (!fixed_deque_push_back(&planner->open_list, node)) {
        node_factory_give_back(&planner->pool);
        return 0;
    }
    return 1;
}

int32_t astar_search(AStarPlanner* planner) {
    ++planner->search_calls;
    const PlanRequest& r = planner->request;
    const double k = r.diagonal_cost ? static_cast<double>(diagonal_factor()) : 1.0;
    const double w = r.weight;
    // Without a grid (never loaded, or the last load refused) no neighbour is searched.
    const int32_t width = planner->grid ? r.width : 0;
    const int32_t height = planner->grid ? r.height : 0;
    FixedDeque<Node*>* open = &planner->open_list;
    NodeHashIterator closed;
    node_hash_iter_init(&closed, &planner->closed_set);

    while (!fixed_deque_empty(*open)) {
        Node* current = fixed_deque_back(*open);
        fixed_deque_pop_back(open);
        if (current->x == r.goal_x && current->y == r.goal_y) {
            node_hash_table_insert(&planner->closed_set, current);
            planner->finished = 1;
            planner->result = current;
            return 1;
        }
        for (const Step& step : kSteps) {
            if (step.diagonal && !r.diagonals) continue;
            const int32_t nx = current->x + step.dx;
            const int32_t ny = current->y + step.dy;
            if (nx < 0 || nx >= width || ny < 0 || ny >= height) continue;
            const float c = planner->grid[nx + static_cast<int64_t>(width) * ny];
            if (c == -1.0f) continue;
            const double cost = step.diagonal ? static_cast<double>(c) * k : c;
            const float g = static_cast<float>(static_cast<double>(current->g) + cost);
            const int64_t h = std::llabs(static_cast<int64_t>(r.goal_x) - nx) +
                              std::llabs(static_cast<int64_t>(r.goal_y) - ny);
            const float f = static_cast<float>(g + w * (static_cast<double>(h) - g));

            if (Node* node = node_hash_iter_find(&closed, nx, ny)) {
                // Reopened only when the open list has room: a Node must never be left in
                // neither container, or the pool would not come back whole.
                if (node->g > g && !fixed_deque_full(*open)) {
                    node_hash_iter_unlink(&closed);
                    node_set(node, nx, ny, current, g, f);
                    open_insert(open, node);
                }
                continue;
            }

            bool in_open = false;
            for (uint32_t i = fixed_deque_size(*open); i-- > 0;) {
                Node* node = fixed_deque_at(*open, i);
                if (node->x != nx || node->y != ny) continue;
                in_open = true;
                if (node->g > g) {
                    fixed_deque_erase(open, i);
                    node_set(node, nx, ny, current, g, f);
                    open_insert(open, node);
                }
                break;
            }
            if (in_open) continue;

            Node* node = node_factory_take(&planner->pool);
            if (!node) {
                // Pool exhausted: the search ends without a path. The current Node joins the
                // closed set so that a clear still gives every Node back.
                node_hash_table_insert(&planner->closed_set, current);
                planner->finished = 1;
                return 1;
            }
            node_set(node, nx, ny, current, g, f);
            if (!open_insert(open, node)) node_factory_give_back(&planner->pool);
        }
        node_hash_table_insert(&planner->closed_set, current);
    }
    planner->finished = 1;
    return 1;
}

void planner_clear(Planner* planner) {
    FixedDeque<Node*>* open = &planner->open_list;
    const uint32_t size = fixed_deque_size(*open);
    for (uint32_t i = 0; i < size; ++i) {
        if (fixed_deque_at(*open, i)) node_factory_give_back(&planner->pool);
    }
    fixed_deque_clear(open);
    node_hash_table_release_all(&planner->closed_set, &planner->pool);
    planner->result = nullptr;
    planner->finished = 1;
}

double planner_path_cost(const Planner& planner) {
    return planner.result ? planner.result->g : -1.0;
}

int32_t planner_path_length(const Planner& planner) {
    // A chain never holds more Nodes than the pool; the bound keeps a damaged chain finite.
    int32_t n = 0;
    for (const Node* node = planner.result; node && n < planner.pool.count; node = node->parent) {
        ++n;
    }
    return n;
}

uint32_t planner_open_size(const Planner& planner) { return fixed_deque_size(planner.open_list); }

int32_t planner_closed_size(const Planner& planner) {
    return node_hash_table_count(planner.closed_set);
}
