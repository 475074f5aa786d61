// Node pool of the grid planner.
#include "pathfind/node_factory.h"

#include "pathfind/planner_storage.h"
#include "runtime/runtime_error.h"

namespace {

void factory_free(NodeFactory* factory) {
    const uint32_t n = static_cast<uint32_t>(factory->count);
    planner_storage_give_array(factory->block, n);
    planner_storage_give_array(factory->nodes, n);
    factory->block = nullptr;
    factory->nodes = nullptr;
    factory->count = 0;
    factory->next_free = 0;
}

}  // namespace

NodeFactory::NodeFactory() = default;

NodeFactory::~NodeFactory() { factory_free(this); }

int32_t node_factory_reserve(NodeFactory* factory, uint32_t n) {
    if (n == 0 || n > static_cast<uint32_t>(INT32_MAX)) return 0;
    // A pool of that size already: its Nodes serve as the fresh ones (their fields are
    // unspecified either way), without allocating and faulting in the memory again.
    if (factory->block && n == static_cast<uint32_t>(factory->count)) {
        factory->next_free = 0;
        return 1;
    }
    factory_free(factory);
    Node** nodes = planner_storage_take_array<Node*>(n);
    Node* block = planner_storage_take_array<Node>(n);
    if (!nodes || !block) {
        planner_storage_give_array(nodes, n);
        planner_storage_give_array(block, n);
        runtime_set_error(ERR_OUT_OF_MEMORY);
        return 0;
    }
    for (uint32_t i = 0; i < n; ++i) nodes[i] = block + i;
    factory->nodes = nodes;
    factory->block = block;
    factory->count = static_cast<int32_t>(n);
    return 1;
}

Node* node_factory_take(NodeFactory* factory) {
    if (!factory->nodes ||
        static_cast<uint32_t>(factory->next_free) >= static_cast<uint32_t>(factory->count)) {
        return nullptr;
    }
    return factory->nodes[factory->next_free++];
}

void node_factory_give_back(NodeFactory* factory) {
    if (factory->next_free > 0) --factory->next_free;
}
