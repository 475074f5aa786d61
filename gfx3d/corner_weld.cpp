// Corner numbers for the shadow adjacency, searched through cells of the weld distance's side so
// that what a search costs has a bound however a model lays out its corners.
#include "gfx3d/corner_weld.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "runtime/engine_assert.h"

namespace {

// Exactness. Two coordinates weld when fl(|a - b|) < W, W = ADJACENCY_WELD. W lies in the binade
// [2^-17, 2^-16), where floats lie 2^-40 apart, so with T = W - 2^-41 (the midpoint below W) an
// exact difference under T rounds below W and welds, one over T rounds to W or more and does not.
// A coordinate x below 256 in magnitude falls in cell floor(x / T), computed exactly: there x is a
// whole number of 2^-41 (x * 2^41 is exact and below 2^49) unless |x| < 2^-17 < T, whose cell is
// 0 or -1 by its sign (-0 goes with 0). So corners of one cell in an axis weld in it, corners two
// cells or more apart never do, and between neighbouring cells the real comparison decides: the
// positions of the further cell that weld with x are those nearest x, a run from the near side,
// since rounding keeps |a - b| monotonic in b on either side of a. From 256 out floats lie 2^-15
// or more apart and the float below 256 is 2^-16 from it, so a coordinate there welds only with
// one equal to it: it is keyed by its value, and looks in no neighbouring cell on that axis.
static_assert(ADJACENCY_WELD > 0x1p-17f && ADJACENCY_WELD < 0x1p-16f,
              "the cells assume the weld distance's binade");
constexpr int64_t CELL_UNITS = int64_t(double(ADJACENCY_WELD) * 0x1p41) - 1;  // T in 2^-41
constexpr float FAR_COORDINATE = 256.0f;
constexpr int64_t VALUE_KEYS = int64_t(1) << 40;  // above every cell of |x| < 256 and its neighbour
// A neighbouring cell this small is compared position by position, and so are the points and
// queries of a piece of the three-axis sweep this small.
constexpr int32_t SMALL_CELL = 16;
constexpr size_t SMALL_SWEEP = 64;
// A cell larger than this is sorted on an axis by the bits of its coordinates.
constexpr int32_t RADIX_CELL = 512;

uint64_t search_steps = 0;

bool coordinate_welds(float a, float b) { return std::fabs(a - b) < ADJACENCY_WELD; }

bool welds(const float* a, const float* b) {
    return coordinate_welds(a[0], b[0]) && coordinate_welds(a[1], b[1]) &&
           coordinate_welds(a[2], b[2]);
}

int64_t floor_div(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return q * b > a ? q - 1 : q;
}

int64_t axis_key(float x) {
    if (std::fabs(x) >= FAR_COORDINATE) {
        uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        return VALUE_KEYS + bits;
    }
    if (std::fabs(x) < 0x1p-17f) return x < 0.0f ? -1 : 0;
    return floor_div(int64_t(double(x) * 0x1p41), CELL_UNITS);
}

bool far_key(int64_t key) { return key >= VALUE_KEYS; }

bool key_less(const int64_t* a, const int64_t* b) {
    for (int k = 0; k < 3; ++k) {
        if (a[k] != b[k]) return a[k] < b[k];
    }
    return false;
}

// A finite corner: its position, its cell and its index.
struct CornerCell {
    float pos[3];
    int64_t key[3];
    int32_t index;
};

// A distinct position: its lowest index, and the lowest index found welding with it so far.
struct Spot {
    float pos[3];
    int32_t first;
    int32_t best;
};

// The distinct positions spots[begin, end) of one cell, and the lowest index among them.
struct Cell {
    int64_t key[3];
    int32_t begin, end;
    int32_t least;
    int32_t base;    // where a cell larger than SMALL_CELL keeps its sorted orders, else -1
    uint8_t sorted;  // a bit per axis on which the search has sorted the positions
};

// A position of a cell the search asks about a neighbour: per axis where the cells differ, how
// many of the neighbour's positions, taken from the side nearest it, weld with it there; axes
// has a bit for each such axis where that is not all of them.
struct Query {
    int32_t spot;
    int32_t axes;
    int32_t reach[3];
};

// An entry of the three-axis sweep, in order along x: a point of the neighbour (query < 0) with
// its lowest index, or a query with its answer so far.
struct Sweep {
    int32_t value;
    int32_t query;
};

// An entry of the sweep's order on y or z: twice the point's rank or the query's reach there,
// plus one for a point, so that a point comes before exactly the queries whose reach passes its
// rank.
struct SweepKey {
    uint32_t key;
    int32_t item;  // its place along x
};

bool sweep_point(const SweepKey& k) { return (k.key & 1) != 0; }

// Prefix minima over ranks 0 .. size - 1, emptied in O(size) as each use sizes it.
class MinTree {
public:
    void reset(int32_t size) {
        search_steps += uint64_t(size);
        tree_.assign(size_t(size) + 1, INT32_MAX);
    }
    // An entry covers the ranks of the entries below it on the path, so where one already holds
    // no more than value, so do all above it.
    void lower(int32_t rank, int32_t value) {
        for (size_t i = size_t(rank) + 1; i < tree_.size(); i += i & (~i + 1)) {
            ++search_steps;
            if (tree_[i] <= value) break;
            tree_[i] = value;
        }
    }
    // The least value at ranks below reach.
    int32_t least(int32_t reach) const {
        int32_t m = INT32_MAX;
        for (size_t i = size_t(reach); i > 0; i -= i & (~i + 1)) {
            ++search_steps;
            m = std::min(m, tree_[i]);
        }
        return m;
    }

private:
    std::vector<int32_t> tree_;
};

// Cost, counted in search_steps, for n corners and m distinct positions; s is the number of
// positions of a cell asked, q of the cell asking it. The bound depends on n alone, however the
// positions lie.
// - The one sort of the corners: O(n log n).
// - Cells in key order are met by nine pointers, one per column of neighbours (x and y offsets),
//   which only move forward: at most 9 steps a cell in all, and 27 cells looked at per cell.
// - A cell asks at most 26 neighbours, only those whose lowest index is below its own, in
//   increasing order of that index, stopping at the first that can lower no best (bests only
//   fall): a check per position and neighbour, at most 26 m in all.
// - A neighbour of at most SMALL_CELL positions: at most SMALL_CELL comparisons a position.
// - A larger neighbour is sorted once on each axis (O(s log s), by bits past RADIX_CELL: O(s)),
//   with ranks and running least indices from either end. A position's reach on each axis where
//   the cells differ is a binary search (O(log s)) or, where those would cost more, comes from
//   a merge with the asking cell sorted on that axis (O(q + s)). A position that reaches nothing
//   on an axis, or reaches no index below its best there, asks no more. The rest are sorted by
//   the axes they reach part of and, for a sweep, by reach along its first axis (O(q log q)),
//   and ask on those axes: on none, the cell's least; on one, the running least, O(1); on two, a
//   sweep along one with a Fenwick tree over the other's ranks, emptied in O(s), O((q + s) log s);
//   on three, a divide and conquer along x over the N <= q + s points and queries: a piece of L
//   entries merges its halves' orders on z and on y (2 L steps), the z merge numbering the first
//   half's points, then walks the y order (L steps) where a Fenwick tree over those P <= L
//   points (emptied in P steps) takes each of them and answers each query of the second half,
//   O(L log L); a piece of SMALL_SWEEP or fewer compares each query with the points before it
//   and sorts its two orders. Pieces of one level are disjoint, so O(N log N) a level and
//   O(N log^2 N) in all.
// A cell is the neighbour of at most 26 cells, so the s of all questions add to at most 26 m, as
// do the q: O(n log n + m log^2 m) in all, O(n log n + m log m) without three-axis questions,
// which only crowds across a corner of their cells ask.
class CornerSearch {
public:
    bool run(const MeshVertex* v, int32_t n, int32_t* corner);

private:
    void build(const MeshVertex* v, int32_t n);
    void sort_cell(Cell& d, int axis);
    void radix_sort_along();
    void search_around(int32_t c);
    bool meet(Cell& c, Cell& d);
    void sort_by_reach(Query* from, Query* to, int axis);
    void ask_two_axes(const Cell& d, const int* axes, const bool* up, Query* from, Query* to);
    void ask_three_axes(const Cell& d, const bool* up, Query* from, Query* to);
    void lower(int32_t spot, int32_t index) {
        Spot& p = spots_[size_t(spot)];
        p.best = std::min(p.best, index);
    }
    void merge_sweeps(size_t first, size_t end, int side);
    int32_t reach(const Cell& d, int axis, bool up, float x) const;
    void merge_reaches(Cell& c, const Cell& d, int axis, bool up);

    // Where the k-th position of a large cell d keeps its sorted orders.
    static size_t slot(const Cell& d, int32_t k) {
        QX_ASSERT(d.base >= 0 && k >= 0 && k < d.end - d.begin);
        return size_t(d.base + k);
    }
    // The k-th position of cell d along axis from the side nearest the asking cell: d above it
    // (up) counts from the lowest coordinate.
    int32_t near_spot(const Cell& d, int axis, bool up, int32_t k) const {
        return order_[axis][slot(d, up ? k : d.end - d.begin - 1 - k)];
    }
    // Its coordinate on axis.
    float near_value(const Cell& d, int axis, bool up, int32_t k) const {
        return value_[axis][slot(d, up ? k : d.end - d.begin - 1 - k)];
    }
    int32_t near_rank(const Cell& d, int axis, bool up, int32_t s) const {
        const int32_t r = rank_[axis][slot(d, s - d.begin)];
        return up ? r : d.end - d.begin - 1 - r;
    }
    // The lowest index among the first k + 1 positions from the near side.
    int32_t near_least(const Cell& d, int axis, bool up, int32_t k) const {
        return up ? from_low_[axis][slot(d, k)]
                  : from_high_[axis][slot(d, d.end - d.begin - 1 - k)];
    }

    std::vector<CornerCell> corners_;
    std::vector<int32_t> spot_of_;  // per corner in sorted order, its distinct position
    std::vector<Spot> spots_;
    std::vector<Cell> cells_;
    // Per axis, over the spots of each cell larger than SMALL_CELL: the spots sorted on the
    // axis, each spot's rank there, the running least index from the low and the high end.
    std::vector<int32_t> order_[3], rank_[3], from_low_[3], from_high_[3];  // by slot
    std::vector<float> value_[3];  // the coordinates in that order
    struct Along {
        float value;
        int32_t spot;
    };
    std::vector<Along> along_, spare_;
    std::vector<int32_t> reach_of_;  // per slot, its reach from the last merge
    std::vector<Query> queries_;
    std::vector<Sweep> sweeps_;
    // The sweep's orders on y and z, of each piece in one of two buffers: a piece merges its
    // halves' orders from the other buffer.
    std::vector<SweepKey> on_y_[2], on_z_[2];
    std::vector<int32_t> local_;  // per entry, its position among the points of a piece on z
    MinTree tree_;
    int32_t column_[9] = {};  // per column of neighbours, the first cell not behind it
};

bool CornerSearch::run(const MeshVertex* v, int32_t n, int32_t* corner) {
    try {
        build(v, n);
        for (int32_t c = 0; c < int32_t(cells_.size()); ++c) search_around(c);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int32_t i = 0; i < n; ++i) corner[i] = i;
    for (size_t k = 0; k < corners_.size(); ++k) {
        corner[corners_[k].index] = spots_[size_t(spot_of_[k])].best;
    }
    return true;
}

// Corners sorted by cell, then position (0 and -0 alike), then index; distinct positions and
// cells are the runs.
void CornerSearch::build(const MeshVertex* v, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const float* p = v[i].pos;
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
        corners_.push_back(
            CornerCell{{p[0], p[1], p[2]}, {axis_key(p[0]), axis_key(p[1]), axis_key(p[2])}, i});
    }
    std::sort(corners_.begin(), corners_.end(), [](const CornerCell& a, const CornerCell& b) {
        ++search_steps;
        for (int k = 0; k < 3; ++k) {
            if (a.key[k] != b.key[k]) return a.key[k] < b.key[k];
        }
        for (int k = 0; k < 3; ++k) {
            if (a.pos[k] != b.pos[k]) return a.pos[k] < b.pos[k];
        }
        return a.index < b.index;
    });
    for (size_t k = 0; k < corners_.size(); ++k) {
        const CornerCell& a = corners_[k];
        const bool new_cell = k == 0 || key_less(corners_[k - 1].key, a.key);
        const float* q = k == 0 ? nullptr : corners_[k - 1].pos;
        if (new_cell) {
            cells_.push_back(Cell{{a.key[0], a.key[1], a.key[2]}, int32_t(spots_.size()), 0,
                                  a.index, -1, 0});
        }
        if (new_cell || !(a.pos[0] == q[0] && a.pos[1] == q[1] && a.pos[2] == q[2])) {
            spots_.push_back(Spot{{a.pos[0], a.pos[1], a.pos[2]}, a.index, 0});
        }
        spot_of_.push_back(int32_t(spots_.size()) - 1);
        Cell& cell = cells_.back();
        cell.end = int32_t(spots_.size());
        cell.least = std::min(cell.least, a.index);
    }
    // Positions of one cell weld with each other.
    for (const Cell& cell : cells_) {
        for (int32_t s = cell.begin; s < cell.end; ++s) spots_[size_t(s)].best = cell.least;
    }
    size_t m = 0;
    for (Cell& cell : cells_) {
        if (cell.end - cell.begin <= SMALL_CELL) continue;
        cell.base = int32_t(m);
        m += size_t(cell.end - cell.begin);
    }
    for (int a = 0; a < 3; ++a) {
        order_[a].assign(m, 0);
        value_[a].assign(m, 0.0f);
        rank_[a].assign(m, 0);
        from_low_[a].assign(m, 0);
        from_high_[a].assign(m, 0);
    }
    reach_of_.assign(m, 0);
}

// Sorts along_ by value in passes of 11 bits of the float's bits made to order as the values do
// (-0 just before 0), a pass skipped where all agree: O(size + 2^11) a pass.
void CornerSearch::radix_sort_along() {
    auto ordered = [](float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return bits & 0x80000000u ? ~bits : bits | 0x80000000u;
    };
    spare_.resize(along_.size());
    for (int shift = 0; shift < 32; shift += 11) {
        size_t count[2049] = {};
        for (const Along& a : along_) {
            ++search_steps;
            ++count[((ordered(a.value) >> shift) & 2047u) + 1];
        }
        if (std::find(count + 1, count + 2049, along_.size()) != count + 2049) continue;
        for (int k = 0; k < 2048; ++k) count[k + 1] += count[k];
        for (const Along& a : along_) {
            ++search_steps;
            spare_[count[(ordered(a.value) >> shift) & 2047u]++] = a;
        }
        along_.swap(spare_);
    }
}

// Sorts the positions of cell d on axis, the first time a query needs it. The positions of a
// cell are already in order on x.
void CornerSearch::sort_cell(Cell& d, int axis) {
    if (d.sorted & (1 << axis)) return;
    d.sorted |= uint8_t(1 << axis);
    const int32_t size = d.end - d.begin;
    int32_t* order = order_[axis].data() + slot(d, 0);
    if (axis == 0) {
        for (int32_t k = 0; k < size; ++k) order[k] = d.begin + k;
    } else {
        along_.clear();
        for (int32_t s = d.begin; s < d.end; ++s) {
            along_.push_back({spots_[size_t(s)].pos[axis], s});
        }
        if (size > RADIX_CELL) {
            radix_sort_along();
        } else {
            std::sort(along_.begin(), along_.end(), [](const Along& x, const Along& y) {
                ++search_steps;
                return x.value < y.value;
            });
        }
        for (int32_t k = 0; k < size; ++k) order[k] = along_[size_t(k)].spot;
    }
    int32_t low = INT32_MAX, high = INT32_MAX;
    for (int32_t k = 0; k < size; ++k) {
        ++search_steps;
        rank_[axis][slot(d, order[k] - d.begin)] = k;
        value_[axis][slot(d, k)] = spots_[size_t(order[k])].pos[axis];
        low = std::min(low, spots_[size_t(order[k])].first);
        from_low_[axis][slot(d, k)] = low;
        const int32_t j = size - 1 - k;
        high = std::min(high, spots_[size_t(order[j])].first);
        from_high_[axis][slot(d, j)] = high;
    }
}

// Lowers the best index of the positions of cell c by its neighbouring cells, those with lower
// indices first. Each of the nine columns of neighbours has a pointer that moves only forward,
// since cells in key order stay in order when all move by one offset.
void CornerSearch::search_around(int32_t c) {
    Cell& cell = cells_[size_t(c)];
    const int32_t count = int32_t(cells_.size());
    int32_t around[26];
    int used = 0;
    for (int dx = -1; dx <= 1; ++dx) {
        if (dx != 0 && far_key(cell.key[0])) continue;
        for (int dy = -1; dy <= 1; ++dy) {
            if (dy != 0 && far_key(cell.key[1])) continue;
            const int64_t target[3] = {cell.key[0] + dx, cell.key[1] + dy, cell.key[2] - 1};
            int32_t& k = column_[(dx + 1) * 3 + dy + 1];
            while (k < count && key_less(cells_[size_t(k)].key, target)) {
                ++search_steps;
                ++k;
            }
            for (int32_t d = k; d < count; ++d) {
                const Cell& other = cells_[size_t(d)];
                ++search_steps;
                if (other.key[0] != target[0] || other.key[1] != target[1] ||
                    other.key[2] > cell.key[2] + 1) {
                    break;
                }
                if (d == c || other.least >= cell.least) continue;
                if (far_key(cell.key[2]) && other.key[2] != cell.key[2]) continue;
                QX_ASSERT(used < 26);
                around[used++] = d;
            }
        }
    }
    std::sort(around, around + used, [this](int32_t a, int32_t b) {
        ++search_steps;
        return cells_[size_t(a)].least < cells_[size_t(b)].least;
    });
    for (int k = 0; k < used; ++k) {
        if (!meet(cell, cells_[size_t(around[k])])) break;
    }
}

// Lowers the best index of the positions of c by those of its neighbour d that weld with them.
// False when no position of c could be lowered by d, nor so by any neighbour of higher least index.
bool CornerSearch::meet(Cell& c, Cell& d) {
    queries_.clear();
    for (int32_t s = c.begin; s < c.end; ++s) {
        ++search_steps;
        if (spots_[size_t(s)].best > d.least) queries_.push_back(Query{s, 0, {0, 0, 0}});
    }
    if (queries_.empty()) return false;
    const int32_t size = d.end - d.begin;
    if (size <= SMALL_CELL) {
        for (const Query& query : queries_) {
            Spot& p = spots_[size_t(query.spot)];
            for (int32_t s = d.begin; s < d.end; ++s) {
                ++search_steps;
                const Spot& q = spots_[size_t(s)];
                if (q.first < p.best && welds(p.pos, q.pos)) p.best = q.first;
            }
        }
        return true;
    }
    bool up[3] = {false, false, false};
    for (int a = 0; a < 3; ++a) {
        QX_ASSERT(d.key[a] == c.key[a] ||
                  (!far_key(c.key[a]) && (d.key[a] == c.key[a] + 1 || d.key[a] == c.key[a] - 1)));
        up[a] = d.key[a] > c.key[a];
    }
    // A query asks only on the axes where it reaches part of d, and not at all when the least
    // index it reaches on one axis is no better than its best: none of d welds with it where it
    // reaches nothing, and an axis it reaches whole asks nothing. The reaches on an axis come
    // from binary searches for a few queries, from a merge along the axis for many.
    int32_t bits = 1;
    while ((int32_t(1) << bits) < size) ++bits;
    size_t kept = queries_.size();
    for (int a = 0; a < 3; ++a) {
        if (d.key[a] == c.key[a]) continue;
        sort_cell(d, a);
        const bool by_merge = c.base >= 0 && int64_t(kept) * bits > int64_t(c.end - c.begin);
        if (by_merge) merge_reaches(c, d, a, up[a]);
        size_t alive = 0;
        for (size_t k = 0; k < kept; ++k) {
            Query query = queries_[k];
            const Spot& p = spots_[size_t(query.spot)];
            query.reach[a] = by_merge ? reach_of_[slot(c, query.spot - c.begin)]
                                      : reach(d, a, up[a], p.pos[a]);
            if (query.reach[a] == 0 || near_least(d, a, up[a], query.reach[a] - 1) >= p.best) {
                continue;
            }
            if (query.reach[a] < size) query.axes |= 1 << a;
            queries_[alive++] = query;
        }
        kept = alive;
    }
    queries_.resize(kept);
    std::sort(queries_.begin(), queries_.end(), [](const Query& a, const Query& b) {
        ++search_steps;
        return a.axes < b.axes;
    });
    for (size_t first = 0, last = 0; first < queries_.size(); first = last) {
        const int mask = queries_[first].axes;
        while (last < queries_.size() && queries_[last].axes == mask) ++last;
        int axes[3], count = 0;
        for (int a = 0; a < 3; ++a) {
            if (mask & (1 << a)) axes[count++] = a;
        }
        Query* from = queries_.data() + first;
        Query* to = queries_.data() + last;
        if (count == 0) {
            for (Query* q = from; q < to; ++q) lower(q->spot, d.least);
        } else if (count == 1) {
            for (Query* q = from; q < to; ++q) {
                lower(q->spot, near_least(d, axes[0], up[axes[0]], q->reach[axes[0]] - 1));
            }
        } else if (count == 2) {
            ask_two_axes(d, axes, up, from, to);
        } else {
            ask_three_axes(d, up, from, to);
        }
    }
    return true;
}

// The reaches into d on axis of all positions of c: taken from the side of c away from d, each
// position reaches at least as far as the one before it.
void CornerSearch::merge_reaches(Cell& c, const Cell& d, int axis, bool up) {
    sort_cell(c, axis);
    const int32_t size = c.end - c.begin, other = d.end - d.begin;
    int32_t r = 0;
    for (int32_t k = 0; k < size; ++k) {
        ++search_steps;
        const float x = near_value(c, axis, up, k);
        while (r < other && coordinate_welds(x, near_value(d, axis, up, r))) {
            ++search_steps;
            ++r;
        }
        reach_of_[slot(c, near_spot(c, axis, up, k) - c.begin)] = r;
    }
}

// How many positions of d, from the near side along axis, weld there with coordinate x.
int32_t CornerSearch::reach(const Cell& d, int axis, bool up, float x) const {
    int32_t low = 0, high = d.end - d.begin;
    while (low < high) {
        ++search_steps;
        const int32_t mid = low + (high - low) / 2;
        if (coordinate_welds(x, near_value(d, axis, up, mid))) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

void CornerSearch::sort_by_reach(Query* from, Query* to, int axis) {
    std::sort(from, to, [axis](const Query& a, const Query& b) {
        ++search_steps;
        return a.reach[axis] < b.reach[axis];
    });
}

// Along the first axis, d's positions enter the tree (over ranks on the second) as the queries
// that reach past them are answered; a position beyond every query's reach on the second axis
// stays out.
void CornerSearch::ask_two_axes(const Cell& d, const int* axes, const bool* up, Query* from,
                                Query* to) {
    const int a = axes[0], b = axes[1];
    sort_by_reach(from, to, a);
    int32_t far = 0;
    for (const Query* q = from; q < to; ++q) far = std::max(far, q->reach[b]);
    tree_.reset(far);
    int32_t k = 0;
    for (const Query* q = from; q < to; ++q) {
        for (; k < q->reach[a]; ++k) {
            ++search_steps;
            const int32_t s = near_spot(d, a, up[a], k);
            const int32_t rank = near_rank(d, b, up[b], s);
            if (rank < far) tree_.lower(rank, spots_[size_t(s)].first);
        }
        lower(q->spot, tree_.least(q->reach[b]));
    }
}

// Points and queries in order along x (a point before the queries reaching past it); halves are
// solved on their own, then merged on y, where the points of the first half answer the queries
// of the second through a tree over the first half's points in order on z. A point beyond every
// query's reach stays out.
void CornerSearch::ask_three_axes(const Cell& d, const bool* up, Query* from, Query* to) {
    sort_by_reach(from, to, 0);
    int32_t far[3] = {0, 0, 0};
    for (const Query* q = from; q < to; ++q) {
        for (int a = 0; a < 3; ++a) far[a] = std::max(far[a], q->reach[a]);
    }
    sweeps_.clear();
    for (int side = 0; side < 2; ++side) {
        on_y_[side].clear();
        on_z_[side].clear();
    }
    auto add = [this](uint32_t y, uint32_t z, Sweep sweep) {
        const int32_t item = int32_t(sweeps_.size());
        sweeps_.push_back(sweep);
        on_y_[0].push_back(SweepKey{y, item});
        on_z_[0].push_back(SweepKey{z, item});
    };
    const Query* next = from;
    for (int32_t k = 0; k <= far[0]; ++k) {
        ++search_steps;
        for (; next < to && next->reach[0] == k; ++next) {
            add(2 * uint32_t(next->reach[1]), 2 * uint32_t(next->reach[2]),
                Sweep{INT32_MAX, int32_t(next - from)});
        }
        if (k == far[0]) break;
        const int32_t s = near_spot(d, 0, up[0], k);
        const int32_t y = near_rank(d, 1, up[1], s), z = near_rank(d, 2, up[2], s);
        if (y < far[1] && z < far[2]) {
            add(2 * uint32_t(y) + 1, 2 * uint32_t(z) + 1, Sweep{spots_[size_t(s)].first, -1});
        }
    }
    on_y_[1] = on_y_[0];
    on_z_[1] = on_z_[0];
    local_.resize(sweeps_.size());
    merge_sweeps(0, sweeps_.size(), 0);
    for (const Sweep& sweep : sweeps_) {
        if (sweep.query >= 0) lower(from[sweep.query].spot, sweep.value);
    }
}

// Merges the sorted halves [first, mid) and [mid, end) of from into to, telling took(entry, from
// the first half) of each entry in turn. The choices follow no pattern, so they do not branch.
template <class Took>
void merge_halves(const SweepKey* from, size_t first, size_t mid, size_t end, SweepKey* to,
                  Took took) {
    search_steps += end - first;
    size_t i = first, j = mid, out = first;
    while (i < mid && j < end) {
        const bool left = from[i].key < from[j].key;
        const SweepKey t = left ? from[i] : from[j];
        took(t, left);
        to[out++] = t;
        i += left;
        j += !left;
    }
    for (; i < mid; ++i) {
        took(from[i], true);
        to[out++] = from[i];
    }
    for (; j < end; ++j) {
        took(from[j], false);
        to[out++] = from[j];
    }
}

// Leaves the entries [first, end) of on_y_[side] and on_z_[side] sorted and every query there
// answered by the points before it along x that its reaches pass; the entries of the other
// buffer in that range are scratch.
void CornerSearch::merge_sweeps(size_t first, size_t end, int side) {
    SweepKey* y = on_y_[side].data();
    SweepKey* z = on_z_[side].data();
    auto by_key = [](const SweepKey& a, const SweepKey& b) {
        ++search_steps;
        return a.key < b.key;
    };
    if (end - first <= SMALL_SWEEP) {
        // Few enough to compare each query with the points before it, gathered apart so that
        // the comparisons do not branch, then sort for the merge above.
        struct Before {
            uint32_t y, z;
            int32_t value;
        } points[SMALL_SWEEP];
        size_t count = 0;
        for (size_t j = first; j < end; ++j) {
            Sweep& s = sweeps_[j];
            if (s.query < 0) {
                points[count++] = Before{y[j].key, z[j].key, s.value};
                continue;
            }
            search_steps += count;
            for (size_t k = 0; k < count; ++k) {
                const bool passes = points[k].y < y[j].key && points[k].z < z[j].key;
                s.value = std::min(s.value, passes ? points[k].value : INT32_MAX);
            }
        }
        std::sort(y + first, y + end, by_key);
        std::sort(z + first, z + end, by_key);
        return;
    }
    const size_t mid = first + (end - first) / 2;
    merge_sweeps(first, mid, side ^ 1);
    merge_sweeps(mid, end, side ^ 1);
    // On z, each point of the first half takes its position among those points, and each query
    // of the second half the count of them before it: exactly those its reach passes. Other
    // entries' positions are written but never read.
    int32_t points = 0, queries = 0;
    merge_halves(on_z_[side ^ 1].data(), first, mid, end, z, [&](const SweepKey& t, bool left) {
        const bool point = sweep_point(t);
        local_[size_t(t.item)] = points;
        points += left & point;
        queries += !left & !point;
    });
    merge_halves(on_y_[side ^ 1].data(), first, mid, end, y, [](const SweepKey&, bool) {});
    if (points == 0 || queries == 0) return;
    // Along the merged order on y, the first half's points enter the tree before the second
    // half's queries that pass them.
    tree_.reset(points);
    search_steps += end - first;
    for (size_t k = first; k < end; ++k) {
        const SweepKey& t = y[k];
        const bool left = size_t(t.item) < mid;
        if (left == sweep_point(t)) {
            if (left) {
                tree_.lower(local_[size_t(t.item)], sweeps_[size_t(t.item)].value);
            } else {
                Sweep& s = sweeps_[size_t(t.item)];
                s.value = std::min(s.value, tree_.least(local_[size_t(t.item)]));
            }
        }
    }
}

}  // namespace

bool corner_numbers(const MeshVertex* v, int32_t n, int32_t* corner) {
    CornerSearch search;
    return search.run(v, n, corner);
}

uint64_t corner_search_steps() { return search_steps; }
