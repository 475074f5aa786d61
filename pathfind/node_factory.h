// The planner's pool of search nodes: allocated once per grid load, handed out and given back by
// moving one index, so a search never allocates.
#pragma once

#include <cstdint>

#include "pathfind/node.h"

class NodeFactory {
public:
    NodeFactory();  // empty pool
    virtual ~NodeFactory();
    NodeFactory(const NodeFactory&) = delete;
    NodeFactory& operator=(const NodeFactory&) = delete;

    int32_t count = 0;        // Nodes in the pool
    Node** nodes = nullptr;   // count Nodes, owned here
    int32_t next_free = 0;    // Nodes 0 .. next_free - 1 are in use
    // The Nodes themselves, one block in index order (nodes[i] == block + i): a grid load needs
    // one allocation instead of one per cell, and the search finds a Node's index by subtraction.
    Node* block = nullptr;
};

// Replaces the pool by n fresh Nodes (fields uninitialised; a pool of n already is reused) and
// returns 1. n = 0 returns 0 and keeps the pool; so does an n beyond a signed 32-bit count. When
// memory runs out the pool is left empty, error 7 is set and 0 returned.
int32_t node_factory_reserve(NodeFactory* factory, uint32_t n);

// The next Node in index order, or null when the pool is exhausted.
Node* node_factory_take(NodeFactory* factory);

// Returns the most recently taken Node to the pool. No pointer is passed: Nodes go out in index
// order, so giving back as many as are in use restores the whole pool whatever the order.
void node_factory_give_back(NodeFactory* factory);
