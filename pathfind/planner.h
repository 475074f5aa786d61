// Shortest paths over a rectangular grid of step costs: the planner loads a request, turns the
// costs into a grid of normalised float costs and runs a weighted A* search with pooled Nodes,
// a sorted open list (kept as a keyed heap while the search runs, with every reached cell's Node
// named by a slot in the cell) and a hashed closed set.
#pragma once

#include <cstdint>

#include "pathfind/fixed_deque.h"
#include "pathfind/node.h"
#include "pathfind/node_factory.h"
#include "pathfind/node_hash_table.h"
#include "pathfind/open_heap.h"

// One cell of the loaded grid: its step cost, and the slot a search on the open heap keeps in
// it, so that a step onto the cell reads one place.
struct PlanCell {
    float cost;    // normalised step cost, -1 = blocked
    int32_t node;  // 0, open_slot_open or open_slot_closed of the cell's Node
    float g;       // that Node's g while node is not 0
};

struct PlanRequest {
    int32_t start_x;
    int32_t start_y;
    int32_t goal_x;
    int32_t goal_y;
    uint8_t diagonal_cost;  // 1: a diagonal step costs the cell cost times 1.4142137
    uint8_t diagonals;      // 1: the four diagonal neighbours are searched as well
    int32_t pool_size;      // pooled Nodes; 0 = width * height
    int32_t open_capacity;  // open-list capacity; 0 = width * height
    int32_t hash_bits;      // log2 of the closed table's bucket count
    float weight;           // heuristic weight, clamped to 0 .. 1 at load
    int32_t width;
    int32_t height;
    const double* costs;    // width * height cells, cell (x, y) at x + width * y
};

class Planner {
public:
    Planner();
    virtual ~Planner();
    Planner(const Planner&) = delete;
    Planner& operator=(const Planner&) = delete;

    virtual int32_t start();      // planner_start
    virtual int32_t search() = 0;
    virtual void clear();         // planner_clear

    uint8_t finished = 1;         // 0 only between a start and the end of its search
    NodeFactory pool;
    PlanRequest request{};        // copy of the loaded request, weight clamped
    PlanCell* grid = nullptr;     // width * height cells; owned
    int32_t grid_cells = 0;       // cells the grid's storage holds; a load of as many reuses it
    int32_t search_calls = 0;
    FixedDeque<Node*> open_list;  // sorted by f, largest at the front, best at the back
    NodeHashTable closed_set;
    Node* result = nullptr;       // the goal Node when a path was found
    // Holds the open list while a search runs; between searches the open list above is what
    // counts. After a search on it, the cells' slots name the closed Nodes (the closed set then
    // holds none of them) until a clear, a load or a search on the sorted list.
    OpenHeap open_heap;
};

class AStarPlanner : public Planner {
public:
    int32_t start() override;   // astar_start
    int32_t search() override;  // astar_search
};

// Loads a request: 1, or 0 when it is refused. Refused without any change: start or goal outside
// the grid, start equal to goal, no cost array, more than 2^31 - 1 cells, a negative pool size or
// open capacity. Refused after the new grid was built: no positive cost at all (every cell then
// a wall), or memory for the closed table could not be had (error 7). Memory for the grid that
// could not be had refuses it too (error 7). The pool, the lists and the heap hold only what a
// search puts into them; a search that cannot have memory for more ends as on an exhausted pool,
// with error 7.
int32_t planner_load_grid(Planner* planner, const PlanRequest& request);

// Frees the grid and forgets the request (search calls and result zeroed as well).
void planner_free_grid(Planner* planner);

// The common part of a start: finished = 0, search calls = 0, no result.
int32_t planner_start(Planner* planner);

// Puts the start Node alone into the open list; 1, or 0 when no request is loaded or the pool
// or the list refuses the Node.
int32_t astar_start(AStarPlanner* planner);

// Runs the search to its end and returns 1; a path was found when the result is set. When every
// Node in use is in the open list, each on a cell of its own, in sorted order but for the back
// one (as after a start), the open list moves into the open heap for the search and comes back
// sorted at its end, the closed Nodes staying named by the cells' slots; otherwise the search
// runs as astar_search_sorted_list. Both give the same expansions, path, open list, closed
// Nodes, sizes and pool.
int32_t astar_search(AStarPlanner* planner);

// The same search kept on the sorted open list throughout: binary insertion, and a scan from the
// back to find a cell's open Node. Serves lists in any state a caller may have left them.
int32_t astar_search_sorted_list(AStarPlanner* planner);

// One search from the loaded request's start for its path alone: the expansions of astar_start
// and astar_search on a cleared planner, without making their Nodes. Returns the number of
// cells on the path, start and goal included (0 without one), which astar_found_path then gives;
// the planner is left as a clear leaves it.
int32_t astar_find_path(AStarPlanner* planner);

// The path astar_find_path found, as cells x + width * y from the start, into cells (as many
// as it returned).
void astar_found_path(const AStarPlanner& planner, int32_t* cells);

// Puts the closed Nodes a search on the open heap left named by the cells' slots into the closed
// set (in pool order), so that the closed set holds every closed Node.
void planner_closed_to_table(Planner* planner);

// Gives every Node back to the pool and empties both lists; grid and request stay.
void planner_clear(Planner* planner);

// g of the result Node, or -1 without a path.
double planner_path_cost(const Planner& planner);
// Nodes on the result's parent chain, start and goal included; 0 without a path.
int32_t planner_path_length(const Planner& planner);
uint32_t planner_open_size(const Planner& planner);
int32_t planner_closed_size(const Planner& planner);
