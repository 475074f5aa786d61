// Path commands: each runs one search on a planner and copies its path into a language array.
#include "pathfind/path_commands.h"

#include <vector>

#include "pathfind/planner.h"
#include "runtime/maths.h"

namespace {

// Whether the descriptor really holds d0 * d1 cells behind its data pointer: the planner reads
// the costs directly, so a shape it cannot trust is treated as an empty grid.
bool cost_grid_usable(const RtArray& costs) {
    return costs.data && costs.d0 > 0 && costs.d1 > 0 &&
           static_cast<int64_t>(costs.d0) * costs.d1 <= costs.count;
}

// Grids up to this many cells are searched by one planner kept per thread, so that a program
// searching every frame reuses its memory instead of allocating and faulting in tens of
// megabytes per call; a larger grid gets a planner of its own, freed before the call returns.
constexpr int64_t kKeptPlannerCells = int64_t{1} << 20;

// One whole search into the int result array; the planner is left cleared.
int32_t search_into(AStarPlanner* planner, const PlanRequest& request, RtArray* result) {
    if (!planner_load_grid(planner, request)) return 0;
    const int32_t n = astar_find_path(planner);
    if (n == 0) {
        array_dim_int(result, 0, 0, 0, 0);
        return 0;
    }
    std::vector<int32_t> cells(static_cast<size_t>(n));
    astar_found_path(*planner, cells.data());
    array_dim_int(result, n, 2);
    for (int32_t k = 0; k < n; ++k) {
        *array_element_int(result, k, 0) = cells[k] % request.width;
        *array_element_int(result, k, 1) = cells[k] / request.width;
    }
    return n;
}

}  // namespace

int32_t path_find(RtArray* costs, RtArray* result, double weight, int32_t start_x,
                  int32_t start_y, int32_t goal_x, int32_t goal_y) {
    PlanRequest request{};
    request.start_x = start_x;
    request.start_y = start_y;
    request.goal_x = goal_x;
    request.goal_y = goal_y;
    request.diagonal_cost = 1;
    request.diagonals = 0;
    request.pool_size = 0;
    request.open_capacity = 0;
    request.weight = static_cast<float>(max_double(0.0, min_double(weight, 1.0)));
    if (cost_grid_usable(*costs)) {
        request.width = costs->d0;
        request.height = costs->d1;
        request.costs = static_cast<const double*>(costs->data);
    }
    // The search for the path alone makes no Nodes and keeps what it reached in the cells'
    // slots, so the closed table is only for searches a command never makes.
    request.hash_bits = 8;

    if (static_cast<int64_t>(request.width) * request.height <= kKeptPlannerCells) {
        thread_local AStarPlanner kept;
        return search_into(&kept, request, result);
    }
    AStarPlanner own;
    return search_into(&own, request, result);
}

int32_t path_find_real_path(RtArray* costs, RtArray* result, double weight, int32_t start_x,
                            int32_t start_y, int32_t goal_x, int32_t goal_y) {
    RtArray path{};
    const int32_t n = path_find(costs, &path, weight, start_x, start_y, goal_x, goal_y);
    const int32_t m = path.d0;
    array_dim_float(result, m, 2);
    for (int32_t k = 0; k < m; ++k) {
        for (int32_t c = 0; c < 2; ++c) {
            *array_element_float(result, k, c) = *array_element_int(&path, k, c);
        }
    }
    array_release_int(&path);
    return n;
}

int32_t path_find_int_costs(RtArray* costs, RtArray* result, double weight, int32_t start_x,
                            int32_t start_y, int32_t goal_x, int32_t goal_y) {
    RtArray real_costs{};
    array_dim_float(&real_costs, costs->d0, costs->d1);
    // A second size that is not positive makes no usable grid: nothing to copy.
    if (costs->d1 > 0) {
        for (int32_t y = 0; y < costs->d1; ++y) {
            for (int32_t x = 0; x < costs->d0; ++x) {
                *array_element_float(&real_costs, x, y) = *array_element_int(costs, x, y);
            }
        }
    }
    const int32_t n = path_find(&real_costs, result, weight, start_x, start_y, goal_x, goal_y);
    array_release_float(&real_costs);
    return n;
}
