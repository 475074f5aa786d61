// Grid load, weighted A* search and queries of the path planner.
#include "pathfind/planner.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "pathfind/planner_storage.h"
#include "runtime/runtime_error.h"

namespace {

// One unit in the last place above the float nearest to sqrt(2): the diagonal factor in use.
float diagonal_factor() {
    const uint32_t bits = 0x3FB504F4u;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// A cell cost as a float. A cost that is not a finite number is a wall, as is anything that is
// not above 0 as a float; finite costs beyond the float range count as the largest float (a
// plain conversion would be undefined).
float cost_to_float(double d) {
    if (!std::isfinite(d)) return -1.0f;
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

// g and f of a Node reached by one step.
struct StepCost {
    float g;
    float f;
};

void node_set(Node* node, int32_t x, int32_t y, Node* parent, const StepCost& sc) {
    node->x = x;
    node->y = y;
    node->parent = parent;
    node->g = sc.g;
    node->f = sc.f;
}

// Neighbour order of the search; diagonal ones are searched only when the request allows them.
struct Step {
    int32_t dx, dy;
    bool diagonal;
};
constexpr Step kSteps[8] = {{-1, -1, true}, {0, -1, false}, {1, -1, true}, {1, 0, false},
                            {-1, 0, false}, {-1, 1, true},  {0, 1, false}, {1, 1, true}};
// The orthogonal ones among them, in the same order.
constexpr Step kOrthogonalSteps[4] = {{0, -1, false}, {1, 0, false}, {-1, 0, false},
                                      {0, 1, false}};

struct StepWeights {
    double k;  // diagonal factor
    double w;  // heuristic weight
};

StepWeights step_weights(const PlanRequest& r) {
    return {r.diagonal_cost ? static_cast<double>(diagonal_factor()) : 1.0,
            static_cast<double>(r.weight)};
}

// One step onto (nx, ny) of cost c: g in double precision rounded to float, then the weighted
// key from that float g and the Manhattan distance to the goal.
inline StepCost step_cost(const StepWeights& sw, const PlanRequest& r, float g0, float c,
                          bool diagonal, int32_t nx, int32_t ny) {
    const double cost = diagonal ? static_cast<double>(c) * sw.k : c;
    const float g = static_cast<float>(static_cast<double>(g0) + cost);
    const int64_t h = std::llabs(static_cast<int64_t>(r.goal_x) - nx) +
                      std::llabs(static_cast<int64_t>(r.goal_y) - ny);
    const float f = static_cast<float>(g + sw.w * (static_cast<double>(h) - g));
    return {g, f};
}

// Whether astar_search may run on the open heap, and if so moves the open list into it. That
// needs a heap sized for this grid and open list, every Node in use in the open list (so the
// closed set is empty), each on a cell of the grid and no two on one cell, and the list sorted
// by f but for its back Node, which the search pops first whatever its f.
bool heap_take_open_list(AStarPlanner* planner) {
    const PlanRequest& r = planner->request;
    OpenHeap* heap = &planner->open_heap;
    const FixedDeque<Node*>& open = planner->open_list;
    const NodeFactory& pool = planner->pool;
    const uint32_t n = fixed_deque_size(open);
    if (!planner->grid || r.width <= 0 || !pool.block || !heap->slots ||
        heap->cells != r.width * r.height || heap->capacity != open.capacity ||
        static_cast<uint32_t>(pool.next_free) != n) {
        return false;
    }
    open_heap_reset(heap);
    const uintptr_t first = reinterpret_cast<uintptr_t>(pool.block);
    for (uint32_t j = 0; j < n; ++j) {
        // Entry j holds position n - 1 - j: from the back, so keys rise and form a heap as they
        // are laid down. The back Node gets key 0, below every f; the others get arrival
        // numbers that put a Node nearer the back before another of equal f.
        const uint32_t i = n - 1 - j;
        Node* node = fixed_deque_at(planner->open_list, i);
        const uintptr_t at = reinterpret_cast<uintptr_t>(node);
        if (at < first || (at - first) % sizeof(Node) != 0 ||
            (at - first) / sizeof(Node) >= static_cast<uintptr_t>(pool.next_free)) {
            return false;
        }
        if (node->x < 0 || node->x >= r.width || node->y < 0 || node->y >= r.height) return false;
        const int32_t cell = node->x + r.width * node->y;
        if (heap->slots[cell] != kOpenSlotNone) return false;
        uint64_t key = 0;
        if (j > 0) {
            if (std::isnan(node->f)) return false;
            if (j > 1 && node->f < fixed_deque_at(planner->open_list, i + 1)->f) return false;
            key = open_heap_arrival_key(heap, node->f);
        } else {
            heap->arrivals = 1;
        }
        heap->entries[j] = OpenEntry{key, cell, static_cast<int32_t>((at - first) / sizeof(Node))};
        heap->slots[cell] = static_cast<int32_t>(j);
    }
    heap->size = n;
    return true;
}

// heap_take_open_list, leaving the heap empty when it refuses.
bool heap_search_prepare(AStarPlanner* planner) {
    if (heap_take_open_list(planner)) return true;
    open_heap_reset(&planner->open_heap);
    return false;
}

// The search loop over the open heap. Each step makes the same decisions as the sorted-list
// loop: a cell's Node is found through its slot instead of the closed table or a scan, and the
// heap's key order is the sorted list's order.
template <bool kDiagonals>
void heap_search(AStarPlanner* planner) {
    const PlanRequest& r = planner->request;
    const StepWeights weights = step_weights(r);
    const int32_t width = r.width;
    const int32_t height = r.height;
    const int32_t goal = r.goal_x + width * r.goal_y;
    const float* grid = planner->grid;
    OpenHeap* heap = &planner->open_heap;
    int32_t* slots = heap->slots;
    NodeFactory* pool = &planner->pool;
    Node* block = pool->block;
    NodeHashTable* closed_set = &planner->closed_set;
    NodeHashIterator closed;
    node_hash_iter_init(&closed, closed_set);
    constexpr const Step* steps = kDiagonals ? kSteps : kOrthogonalSteps;
    constexpr int kStepCount = kDiagonals ? 8 : 4;

    while (heap->size > 0) {
        const OpenEntry top = open_heap_pop(heap);
        Node* current = block + top.node;
        slots[top.cell] = open_slot_closed(top.node);
        if (top.cell == goal) {
            node_hash_table_push(closed_set, current);
            planner->result = current;
            return;
        }
        const int32_t x = current->x;
        const int32_t y = current->y;
        for (int s = 0; s < kStepCount; ++s) {
            const Step& step = steps[s];
            const int32_t nx = x + step.dx;
            const int32_t ny = y + step.dy;
            if (static_cast<uint32_t>(nx) >= static_cast<uint32_t>(width) ||
                static_cast<uint32_t>(ny) >= static_cast<uint32_t>(height)) {
                continue;
            }
            const int32_t cell = nx + width * ny;
            const float c = grid[cell];
            if (c == -1.0f) continue;
            const StepCost sc = step_cost(weights, r, current->g, c, step.diagonal, nx, ny);
            const int32_t slot = slots[cell];
            if (slot >= 0) {
                Node* node = block + heap->entries[slot].node;
                if (node->g > sc.g) {
                    node_set(node, nx, ny, current, sc);
                    open_heap_rekey(heap, static_cast<uint32_t>(slot),
                                    open_heap_arrival_key(heap, sc.f));
                }
                continue;
            }
            if (slot != kOpenSlotNone) {
                const int32_t index = open_slot_closed_node(slot);
                Node* node = block + index;
                if (node->g > sc.g && heap->size < heap->capacity) {
                    node_hash_iter_find(&closed, nx, ny);
                    node_hash_iter_unlink(&closed);
                    node_set(node, nx, ny, current, sc);
                    open_heap_push(heap, open_heap_arrival_key(heap, sc.f), cell, index);
                }
                continue;
            }
            Node* node = node_factory_take(pool);
            if (!node) {
                node_hash_table_push(closed_set, current);
                return;
            }
            node_set(node, nx, ny, current, sc);
            if (heap->size == heap->capacity) {
                node_factory_give_back(pool);
            } else {
                open_heap_push(heap, open_heap_arrival_key(heap, sc.f), cell,
                               static_cast<int32_t>(node - block));
            }
        }
        node_hash_table_push(closed_set, current);
    }
}

// Puts what the heap still holds back into the open list, in the sorted list's order.
void open_list_from_heap(AStarPlanner* planner) {
    OpenHeap* heap = &planner->open_heap;
    const uint32_t n = open_heap_drain_sorted(heap);
    fixed_deque_clear(&planner->open_list);
    for (uint32_t i = 0; i < n; ++i) {
        fixed_deque_push_back(&planner->open_list, planner->pool.block + heap->entries[i].node);
    }
}

void forget_request(Planner* planner) {
    planner->search_calls = 0;
    planner->result = nullptr;
    planner->request = PlanRequest{};
}

}  // namespace

Planner::Planner() = default;

Planner::~Planner() {
    planner_clear(this);
    planner_storage_give_array(grid, static_cast<uint32_t>(grid_cells));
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

    // The old grid goes, but storage of the same size serves the new one.
    if (planner->grid) {
        forget_request(planner);
        if (planner->grid_cells != cells) planner_free_grid(planner);
    }
    if (!planner->grid) {
        planner->grid = planner_storage_take_array<float>(static_cast<uint32_t>(cells));
        if (!planner->grid) {
            runtime_set_error(ERR_OUT_OF_MEMORY);
            return 0;
        }
        planner->grid_cells = cells;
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
    if (!open_heap_reserve(&planner->open_heap, static_cast<uint32_t>(open), cells)) return 0;

    planner->request = r;
    if (planner->request.weight < 0.0f) planner->request.weight = 0.0f;
    if (planner->request.weight > 1.0f) planner->request.weight = 1.0f;
    planner->search_calls = 0;
    planner->finished = 1;
    return 1;
}

void planner_free_grid(Planner* planner) {
    if (!planner->grid) return;
    planner_storage_give_array(planner->grid, static_cast<uint32_t>(planner->grid_cells));
    planner->grid = nullptr;
    planner->grid_cells = 0;
    forget_request(planner);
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

int32_t astar_search_sorted_list(AStarPlanner* planner) {
    ++planner->search_calls;
    const PlanRequest& r = planner->request;
    const StepWeights weights = step_weights(r);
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
            const StepCost sc = step_cost(weights, r, current->g, c, step.diagonal, nx, ny);

            if (Node* node = node_hash_iter_find(&closed, nx, ny)) {
                // Reopened only when the open list has room: a Node must never be left in
                // neither container, or the pool would not come back whole.
                if (node->g > sc.g && !fixed_deque_full(*open)) {
                    node_hash_iter_unlink(&closed);
                    node_set(node, nx, ny, current, sc);
                    open_insert(open, node);
                }
                continue;
            }

            bool in_open = false;
            for (uint32_t i = fixed_deque_size(*open); i-- > 0;) {
                Node* node = fixed_deque_at(*open, i);
                if (node->x != nx || node->y != ny) continue;
                in_open = true;
                if (node->g > sc.g) {
                    fixed_deque_erase(open, i);
                    node_set(node, nx, ny, current, sc);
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
            node_set(node, nx, ny, current, sc);
            if (!open_insert(open, node)) node_factory_give_back(&planner->pool);
        }
        node_hash_table_insert(&planner->closed_set, current);
    }
    planner->finished = 1;
    return 1;
}

int32_t astar_search(AStarPlanner* planner) {
    if (!heap_search_prepare(planner)) return astar_search_sorted_list(planner);
    ++planner->search_calls;
    if (planner->request.diagonals) {
        heap_search<true>(planner);
    } else {
        heap_search<false>(planner);
    }
    open_list_from_heap(planner);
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
