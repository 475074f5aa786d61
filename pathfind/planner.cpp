// Grid load, weighted A* search and queries of the path planner.
#include "pathfind/planner.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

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

void node_set(Node* node, int32_t x, int32_t y, Node* parent, float g, float f) {
    node->x = x;
    node->y = y;
    node->parent = parent;
    node->g = g;
    node->f = f;
}

// What one step of a search needs of its request: the grid, its size, the goal, the diagonal
// factor and the heuristic weight.
struct StepRules {
    const PlanCell* grid;
    int32_t width, height;
    int32_t goal_x, goal_y;
    double k;  // diagonal factor
    double w;  // heuristic weight
};

StepRules step_rules(const Planner& planner) {
    const PlanRequest& r = planner.request;
    // Without a grid (never loaded, or the last load refused) no neighbour is searched.
    const bool grid = planner.grid != nullptr;
    return {planner.grid,
            grid ? r.width : 0,
            grid ? r.height : 0,
            r.goal_x,
            r.goal_y,
            r.diagonal_cost ? static_cast<double>(diagonal_factor()) : 1.0,
            static_cast<double>(r.weight)};
}

// f of a Node of cost g on (x, y): the weighted key in double precision from the float g and
// the Manhattan distance to the goal, rounded to float.
inline float step_f(const StepRules& rules, float g, int32_t x, int32_t y) {
    const int64_t h = std::llabs(static_cast<int64_t>(rules.goal_x) - x) +
                      std::llabs(static_cast<int64_t>(rules.goal_y) - y);
    return static_cast<float>(g + rules.w * (static_cast<double>(h) - g));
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

// One expansion's neighbour step, shared by both searches: every neighbour of (x, y), reached
// at cost g0, in the search's order that lies on the grid and is not a wall, with g of the step
// onto it (the cost in double precision, rounded to float). visit(s, nx, ny, cell, g), s the
// step's index in the mode's table, returns false to end the expansion; so does this.
template <bool kDiagonals, typename Visit>
inline bool for_each_step(const StepRules& rules, int32_t x, int32_t y, double g0,
                          Visit&& visit) {
    constexpr const Step* steps = kDiagonals ? kSteps : kOrthogonalSteps;
    constexpr int kStepCount = kDiagonals ? 8 : 4;
    for (int s = 0; s < kStepCount; ++s) {
        const Step& step = steps[s];
        const int32_t nx = x + step.dx;
        const int32_t ny = y + step.dy;
        if (static_cast<uint32_t>(nx) >= static_cast<uint32_t>(rules.width) ||
            static_cast<uint32_t>(ny) >= static_cast<uint32_t>(rules.height)) {
            continue;
        }
        const int32_t cell = nx + rules.width * ny;
        const float c = rules.grid[cell].cost;
        if (c == -1.0f) continue;
        const double cost = step.diagonal ? static_cast<double>(c) * rules.k : c;
        if (!visit(s, nx, ny, cell, static_cast<float>(g0 + cost))) return false;
    }
    return true;
}

// The cell of a Node in use on the loaded grid, or -1 when it lies outside it.
int32_t node_cell(const Planner& planner, const Node* node) {
    const PlanRequest& r = planner.request;
    if (node->x < 0 || node->x >= r.width || node->y < 0 || node->y >= r.height) return -1;
    return node->x + r.width * node->y;
}

// Zeroes the slots of every cell a search on the heap reached and forgets its Nodes there,
// leaving the heap empty.
void slots_forget(Planner* planner) {
    OpenHeap* heap = &planner->open_heap;
    if (heap->in_use) {
        for (int32_t i = 0; i < heap->reached_count; ++i) planner->grid[heap->reached[i]].node = 0;
    }
    if (heap->cells_dirty && planner->grid) {
        for (int32_t at = 0; at < planner->grid_cells; ++at) planner->grid[at].node = 0;
    }
    open_heap_empty(heap);
}

// Whether astar_search may run on the open heap, and if so moves the open list into it. That
// needs slots for this grid, every Node in use in the open list (so no Node is closed), each on
// a cell of the grid and no two on one cell, and the list sorted by f but for its back Node,
// which the search pops first whatever its f.
bool heap_take_open_list(AStarPlanner* planner) {
    const PlanRequest& r = planner->request;
    OpenHeap* heap = &planner->open_heap;
    const FixedDeque<Node*>& open = planner->open_list;
    const NodeFactory& pool = planner->pool;
    const uint32_t n = fixed_deque_size(open);
    if (!planner->grid || r.width <= 0 || planner->grid_cells != r.width * r.height ||
        heap->capacity != open.capacity || static_cast<uint32_t>(pool.next_free) != n ||
        (heap->in_use && heap->closed != 0)) {
        return false;
    }
    slots_forget(planner);
    if (!open_heap_make_room(heap, n, true)) return false;
    heap->in_use = 1;
    for (uint32_t j = 0; j < n; ++j) {
        // Entry j holds position n - 1 - j: from the back, so keys rise and form a heap as they
        // are laid down. The back Node gets key 0, below every f; the others get arrival
        // numbers that put a Node nearer the back before another of equal f.
        const uint32_t i = n - 1 - j;
        Node* node = fixed_deque_at(planner->open_list, i);
        const int32_t index = node_factory_index(pool, node);
        const int32_t cell = node_cell(*planner, node);
        bool fits =
            index >= 0 && index < pool.next_free && cell >= 0 && planner->grid[cell].node == 0;
        if (fits && j > 1) fits = node->f >= fixed_deque_at(planner->open_list, i + 1)->f;
        if (fits && j > 0) fits = !std::isnan(node->f);
        if (!fits) {
            // The reached list is filled by Node index, not in order: the entries name the
            // cells whose slots were set so far.
            for (uint32_t k = 0; k < j; ++k) planner->grid[heap->entries[k].cell].node = 0;
            open_heap_empty(heap);
            heap->arrivals = 0;
            return false;
        }
        uint64_t key = 0;
        if (j > 0) {
            key = open_heap_arrival_key(heap, node->f);
        } else {
            heap->arrivals = 1;
        }
        heap->entries[j] = OpenEntry{key, node->g, cell};
        planner->grid[cell].node = open_slot_open(index);
        planner->grid[cell].g = node->g;
        heap->reached[index] = cell;
        heap->parents[index] = kParentKept;
        ++heap->reached_count;
    }
    heap->size = n;
    heap->open = n;
    return true;
}

// The step a search for the path alone names for the start.
constexpr int32_t kStartStep = 8;

// The cell from which the last search for the path alone reached cell, or -1 for the start.
int32_t found_path_previous(const Planner& planner, int32_t cell) {
    const int32_t s = open_slot_node(planner.grid[cell].node);
    if (s == kStartStep) return -1;
    const Step& step = (planner.request.diagonals ? kSteps : kOrthogonalSteps)[s];
    return cell - (step.dx + planner.request.width * step.dy);
}

// The search loop over the open heap. Each step makes the same decisions as the sorted-list
// loop: a cell's Node, open or closed, and its g are found through its slot instead of the
// closed table or a scan, and the heap's key order is the sorted list's order. With kNodes the
// slots name Node indices, and the loop keeps its Nodes as cells and parent indices and takes a
// pool Node for each (written from them afterwards); it returns the goal's Node index. Without,
// for the path alone, a slot names the step that reached its cell, the Nodes are only counted
// against the pool's size, and the goal's cell is returned. -1 when the goal was not reached.
template <bool kDiagonals, bool kNodes>
int32_t heap_search(AStarPlanner* planner) {
    const StepRules rules = step_rules(*planner);
    const int32_t width = rules.width;
    const int32_t goal = planner->request.goal_x + width * planner->request.goal_y;
    OpenHeap* heap = &planner->open_heap;
    PlanCell* cells = planner->grid;
    NodeFactory* pool = &planner->pool;
    constexpr uint32_t kStepCount = kDiagonals ? 8 : 4;

    while (heap->size > 0) {
        const OpenEntry top = open_heap_pop(heap);
        PlanCell& here = cells[top.cell];
        // Bettered since it entered, or expanded already: a later entry stands for it.
        if (here.node <= 0 || top.g != here.g) continue;
        const int32_t current = here.node - 1;
        --heap->open;
        here.node = -here.node;  // closed, naming the same
        ++heap->closed;
        if (top.cell == goal) return kNodes ? current : goal;
        // Room for every neighbour; without it the search ends as on an exhausted pool.
        if (!open_heap_make_room(heap, kStepCount, kNodes)) return -1;
        int32_t* reached = heap->reached;
        int32_t* parents = heap->parents;
        const bool whole = for_each_step<kDiagonals>(
            rules, top.cell % width, top.cell / width, top.g,
            [&](int s, int32_t nx, int32_t ny, int32_t at, float g) {
                PlanCell& slot = cells[at];
                // The Node that enters with g: the cell's own, or a new one.
                int32_t n;
                if (slot.node != 0) {
                    if (!(slot.g > g)) return true;
                    // A closed Node is reopened only when the open list has room, as on the
                    // sorted list.
                    const bool closed = slot.node < 0;
                    if (closed && heap->open == heap->capacity) return true;
                    n = open_slot_node(slot.node);
                    if (closed) {
                        --heap->closed;
                        ++heap->open;
                    }
                } else {
                    if (kNodes) {
                        if (!node_factory_take(pool)) return false;
                    } else if (heap->reached_count >= pool->count) {
                        return false;
                    }
                    if (heap->open == heap->capacity) {
                        if (kNodes) node_factory_give_back(pool);
                        return true;
                    }
                    n = heap->reached_count++;
                    if (kNodes) reached[n] = at;
                    ++heap->open;
                }
                if (kNodes) parents[n] = current;
                slot.node = open_slot_open(kNodes ? n : s);
                slot.g = g;
                open_heap_push(heap, open_heap_arrival_key(heap, step_f(rules, g, nx, ny)), g,
                               at);
                return true;
            });
        if (!whole) return -1;  // pool exhausted: current stays closed
    }
    return -1;
}

// Writes the pool's Nodes from what the search kept of them, puts the open Nodes the heap still
// holds back into the open list in the sorted list's order (stale entries dropped) and sets the
// result.
void nodes_from_heap(AStarPlanner* planner, int32_t goal) {
    OpenHeap* heap = &planner->open_heap;
    const StepRules rules = step_rules(*planner);
    Node** nodes = planner->pool.nodes;
    for (int32_t i = 0; i < heap->reached_count; ++i) {
        const int32_t parent = heap->parents[i];
        if (parent == kParentKept) continue;
        const int32_t cell = heap->reached[i];
        const int32_t x = cell % rules.width;
        const int32_t y = cell / rules.width;
        const float g = planner->grid[cell].g;
        node_set(nodes[i], x, y, parent >= 0 ? nodes[parent] : nullptr, g,
                 step_f(rules, g, x, y));
    }
    const uint32_t n = open_heap_drain_sorted(heap);
    fixed_deque_clear(&planner->open_list);
    for (uint32_t i = 0; i < n; ++i) {
        const OpenEntry& e = heap->entries[i];
        const PlanCell& slot = planner->grid[e.cell];
        if (slot.node > 0 && e.g == slot.g) {
            fixed_deque_push_back(&planner->open_list, nodes[slot.node - 1]);
        }
    }
    heap->open = 0;
    if (goal >= 0) planner->result = nodes[goal];
}

void forget_request(Planner* planner) {
    planner->search_calls = 0;
    planner->result = nullptr;
    planner->request = PlanRequest{};
}

}  // namespace

Planner::Planner() = default;

Planner::~Planner() {
    // The grid goes with the planner: what a search left in its cells needs no clearing.
    open_heap_empty(&open_heap);
    planner_clear(this);
    std::free(grid);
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

    // The old grid goes, but storage of the same size serves the new one. Every cell is written
    // below, its slot included, so what a search left in them is forgotten without a walk.
    open_heap_empty(&planner->open_heap);
    if (planner->grid) {
        forget_request(planner);
        if (planner->grid_cells != cells) planner_free_grid(planner);
    }
    if (!planner->grid) {
        planner->grid =
            static_cast<PlanCell*>(std::malloc(sizeof(PlanCell) * static_cast<size_t>(cells)));
        if (!planner->grid) {
            runtime_set_error(ERR_OUT_OF_MEMORY);
            return 0;
        }
        planner->grid_cells = cells;
    }
    // The largest cost first, then each cell written once.
    float max = 0.0f;
    for (int32_t at = 0; at < cells; ++at) {
        const float c = cost_to_float(r.costs[at]);
        if (c > max) max = c;
    }
    PlanCell* grid = planner->grid;
    if (max <= 0.0f) {
        for (int32_t at = 0; at < cells; ++at) grid[at] = PlanCell{-1.0f, 0, 0.0f};  // all walls
        return 0;
    }
    for (int32_t at = 0; at < cells; ++at) {
        const float c = cost_to_float(r.costs[at]);
        const float cost =
            c > 0.0f ? static_cast<float>(static_cast<double>(c) / max + 1.0) : -1.0f;
        grid[at] = PlanCell{cost, 0, 0.0f};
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
    open_heap_reserve(&planner->open_heap, static_cast<uint32_t>(open));

    planner->request = r;
    if (planner->request.weight < 0.0f) planner->request.weight = 0.0f;
    if (planner->request.weight > 1.0f) planner->request.weight = 1.0f;
    planner->search_calls = 0;
    planner->finished = 1;
    return 1;
}

void planner_free_grid(Planner* planner) {
    if (!planner->grid) return;
    // The closed Nodes the cells name go to the closed set, where a clear still finds them.
    planner_closed_to_table(planner);
    open_heap_empty(&planner->open_heap);
    std::free(planner->grid);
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

namespace {

// The sorted-list search loop; the closed set holds every closed Node.
template <bool kDiagonals>
void sorted_list_search(AStarPlanner* planner) {
    const StepRules rules = step_rules(*planner);
    const PlanRequest& r = planner->request;
    FixedDeque<Node*>* open = &planner->open_list;
    NodeHashTable* closed_set = &planner->closed_set;
    NodeHashIterator closed;
    node_hash_iter_init(&closed, closed_set);

    while (!fixed_deque_empty(*open)) {
        Node* current = fixed_deque_back(*open);
        fixed_deque_pop_back(open);
        if (current->x == r.goal_x && current->y == r.goal_y) {
            node_hash_table_insert(closed_set, current);
            planner->result = current;
            return;
        }
        const bool whole = for_each_step<kDiagonals>(
            rules, current->x, current->y, current->g,
            [&](int, int32_t nx, int32_t ny, int32_t, float g) {
                if (Node* node = node_hash_iter_find(&closed, nx, ny)) {
                    // Reopened only when the open list has room: a Node must never be left in
                    // neither container, or the pool would not come back whole.
                    if (node->g > g && !fixed_deque_full(*open)) {
                        node_hash_iter_unlink(&closed);
                        node_set(node, nx, ny, current, g, step_f(rules, g, nx, ny));
                        open_insert(open, node);
                    }
                    return true;
                }
                for (uint32_t i = fixed_deque_size(*open); i-- > 0;) {
                    Node* node = fixed_deque_at(*open, i);
                    if (node->x != nx || node->y != ny) continue;
                    if (node->g > g) {
                        fixed_deque_erase(open, i);
                        node_set(node, nx, ny, current, g, step_f(rules, g, nx, ny));
                        open_insert(open, node);
                    }
                    return true;
                }
                Node* node = node_factory_take(&planner->pool);
                if (!node) return false;
                node_set(node, nx, ny, current, g, step_f(rules, g, nx, ny));
                if (!open_insert(open, node)) node_factory_give_back(&planner->pool);
                return true;
            });
        // Pool exhausted: the search ends without a path. The current Node joins the closed set
        // so that a clear still gives every Node back.
        node_hash_table_insert(closed_set, current);
        if (!whole) return;
    }
}

}  // namespace

void planner_closed_to_table(Planner* planner) {
    OpenHeap* heap = &planner->open_heap;
    if (!heap->in_use) return;
    for (int32_t i = 0; i < heap->reached_count && i < planner->pool.made; ++i) {
        if (planner->grid[heap->reached[i]].node == open_slot_closed(i)) {
            node_hash_table_push(&planner->closed_set, planner->pool.nodes[i]);
        }
    }
    slots_forget(planner);
}

int32_t astar_search_sorted_list(AStarPlanner* planner) {
    ++planner->search_calls;
    planner_closed_to_table(planner);
    if (planner->request.diagonals) {
        sorted_list_search<true>(planner);
    } else {
        sorted_list_search<false>(planner);
    }
    planner->finished = 1;
    return 1;
}

int32_t astar_search(AStarPlanner* planner) {
    if (!heap_take_open_list(planner)) return astar_search_sorted_list(planner);
    ++planner->search_calls;
    const int32_t goal = planner->request.diagonals ? heap_search<true, true>(planner)
                                                    : heap_search<false, true>(planner);
    nodes_from_heap(planner, goal);
    planner->finished = 1;
    return 1;
}

int32_t astar_find_path(AStarPlanner* planner) {
    planner_clear(planner);
    planner_start(planner);
    OpenHeap* heap = &planner->open_heap;
    heap->found = -1;
    heap->found_length = 0;
    const PlanRequest& r = planner->request;
    const bool searched = planner->grid && r.width > 0 &&
                          planner->grid_cells == r.width * r.height && planner->pool.count > 0 &&
                          heap->capacity > 0 && open_heap_make_room(heap, 1, false);
    if (searched) {
        // The start, as astar_start puts it alone into the open list.
        const int32_t start = r.start_x + r.width * r.start_y;
        heap->reached_count = 1;
        planner->grid[start].node = open_slot_open(kStartStep);
        planner->grid[start].g = 0.0f;
        heap->arrivals = 1;
        open_heap_push(heap, 0, 0.0f, start);
        heap->open = 1;
        ++planner->search_calls;
        heap->found = r.diagonals ? heap_search<true, false>(planner)
                                  : heap_search<false, false>(planner);
        // The path, from the goal back along the steps that reached each cell; no longer than
        // the cells reached, whatever the slots hold.
        for (int32_t cell = heap->found; cell >= 0 && heap->found_length < heap->reached_count;
             cell = found_path_previous(*planner, cell)) {
            ++heap->found_length;
        }
    }
    // The cells stay as the search left them, for astar_found_path; a load rewrites them, and
    // any other search clears them first.
    open_heap_empty(heap);
    heap->cells_dirty = searched;
    planner->finished = 1;
    return heap->found_length;
}

void astar_found_path(const AStarPlanner& planner, int32_t* cells) {
    int32_t cell = planner.open_heap.found;
    for (int32_t k = planner.open_heap.found_length; k-- > 0 && cell >= 0;) {
        cells[k] = cell;
        cell = found_path_previous(planner, cell);
    }
}

void planner_clear(Planner* planner) {
    // The closed Nodes a heap search left in the slots go back with the others.
    const int32_t held = planner->open_heap.in_use ? planner->open_heap.closed : 0;
    slots_forget(planner);
    FixedDeque<Node*>* open = &planner->open_list;
    const uint32_t size = fixed_deque_size(*open);
    for (uint32_t i = 0; i < size; ++i) {
        if (fixed_deque_at(*open, i)) node_factory_give_back(&planner->pool);
    }
    fixed_deque_clear(open);
    node_hash_table_release_all(&planner->closed_set, &planner->pool);
    node_factory_give_back_many(&planner->pool, held);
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
    const OpenHeap& heap = planner.open_heap;
    return node_hash_table_count(planner.closed_set) + (heap.in_use ? heap.closed : 0);
}
