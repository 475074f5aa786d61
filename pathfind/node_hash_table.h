// The planner's closed set: an intrusive chained hash table of Nodes keyed by their cell, with a
// cursor that finds a closed Node and unlinks it again. The table never owns its Nodes.
#pragma once

#include <cstdint>

#include "pathfind/node.h"
#include "pathfind/node_factory.h"

class NodeHashTable {
public:
    NodeHashTable();  // bits 0: one empty bucket
    // A copy holds its own bucket array with the other table's heads: both then share the chains.
    NodeHashTable(const NodeHashTable& other);
    NodeHashTable& operator=(const NodeHashTable& other);
    virtual ~NodeHashTable();

    Node** buckets = nullptr;  // 2^bits chain heads, owned here
    uint32_t bits = 0;         // even, at most 24
};

// The bit count a resize settles on: at most 24, rounded down to even.
uint32_t node_hash_table_bits_for(uint32_t bits);

// Copy (used by copy construction and assignment); a copy onto itself does nothing.
void node_hash_table_copy(NodeHashTable* table, const NodeHashTable& other);

// Replaces the buckets by 2^bits empty heads (bits as node_hash_table_bits_for gives) and
// returns the new bits; Nodes still chained are dropped, not given back. When memory runs out
// the old buckets stay, emptied, error 7 is set and the old bits are returned.
uint32_t node_hash_table_resize(NodeHashTable* table, uint32_t bits);

// Bucket of a cell: a 2^s by 2^s tiling of the grid, s = bits / 2.
uint32_t node_hash_table_index(const NodeHashTable& table, int32_t x, int32_t y);

// Puts node at the head of its bucket: 1; 0 for a null Node or one already in that chain.
int32_t node_hash_table_insert(NodeHashTable* table, Node* node);

// Puts node at the head of its bucket without looking for it first; the caller knows it is in
// no chain of this table (insert's result would be 1).
void node_hash_table_push(NodeHashTable* table, Node* node);

int32_t node_hash_table_count(const NodeHashTable& table);

// Empties every bucket; the Nodes are not given back.
void node_hash_table_clear(NodeHashTable* table);

// Gives one Node back to factory per chained Node, then empties every bucket.
void node_hash_table_release_all(NodeHashTable* table, NodeFactory* factory);

struct NodeHashIterator {
    NodeHashTable* table;
    int32_t bucket;
    Node* current;  // null when the cursor stands on nothing
    Node** link;    // the pointer that holds current: a bucket head or the previous Node's next
};

void node_hash_iter_init(NodeHashIterator* it, NodeHashTable* table);

// The first Node of cell (x, y) in its chain, or null (link then is the chain's final null link).
Node* node_hash_iter_find(NodeHashIterator* it, int32_t x, int32_t y);

// Removes the current Node from its chain and returns it; the cursor stays where it was.
Node* node_hash_iter_unlink(NodeHashIterator* it);

// Walk in bucket order, each chain from its head (most recent insertion first).
Node* node_hash_iter_first(NodeHashIterator* it);
Node* node_hash_iter_next(NodeHashIterator* it);

// Removes the current Node, moves the cursor on to the following one and returns the removed
// Node; repeated takes empty a chain in order.
Node* node_hash_iter_take(NodeHashIterator* it);
