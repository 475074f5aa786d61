// The planner's pool of search nodes: handed out and given back by moving one index. The pool
// holds storage for the Nodes it has handed out so far, made in blocks that double, so a search
// that reaches few cells of a large grid costs few Nodes; a Node never moves once made.
#pragma once

#include <cstdint>

#include "pathfind/node.h"

class NodeFactory {
public:
    NodeFactory();  // empty pool
    virtual ~NodeFactory();
    NodeFactory(const NodeFactory&) = delete;
    NodeFactory& operator=(const NodeFactory&) = delete;

    int32_t count = 0;        // Nodes the pool may hand out
    Node** nodes = nullptr;   // the made Nodes in index order, owned here
    int32_t next_free = 0;    // Nodes 0 .. next_free - 1 are in use
    int32_t made = 0;         // Nodes made so far (entries of nodes)
};

// Replaces the pool by one of n fresh Nodes (fields uninitialised; a pool of n already is
// reused, with the Nodes it made) and returns 1. n = 0 returns 0 and keeps the pool; so does an
// n beyond a signed 32-bit count.
int32_t node_factory_reserve(NodeFactory* factory, uint32_t n);

// Makes the next block of Nodes and returns the next Node, or null with error 7 set when
// memory for them could not be had; the caller has checked that the pool is not exhausted.
Node* node_factory_take_new(NodeFactory* factory);

// The next Node in index order, or null when the pool is exhausted. Null with error 7 set when
// memory for more Nodes could not be had.
inline Node* node_factory_take(NodeFactory* factory) {
    if (factory->next_free < 0 || factory->next_free >= factory->count) return nullptr;
    if (factory->next_free == factory->made) return node_factory_take_new(factory);
    return factory->nodes[factory->next_free++];
}

// Returns the most recently taken Node to the pool. No pointer is passed: Nodes go out in index
// order, so giving back as many as are in use restores the whole pool whatever the order.
void node_factory_give_back(NodeFactory* factory);

// Gives back n Nodes at once, as n give-backs would.
void node_factory_give_back_many(NodeFactory* factory, int32_t n);

// The index of a Node the pool made, or -1 for any other pointer.
int32_t node_factory_index(const NodeFactory& factory, const Node* node);
