// The search node of the grid planner, pooled by NodeFactory and chained by NodeHashTable.
#pragma once

#include <cstdint>

struct Node {
    Node* parent;  // null for the start
    int32_t x;
    int32_t y;
    float f;     // open-list key
    float g;     // cost of the path from the start
    Node* next;  // link within a closed-table bucket
};
