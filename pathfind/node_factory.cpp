// Node pool of the grid planner.
#include "pathfind/node_factory.h"

#include <cstdint>
#include <cstdlib>

#include "runtime/runtime_error.h"

namespace {

// Nodes of the first block; every later block holds as many as all before it, up to the count.
constexpr int32_t kFirstBlock = 64;

int32_t block_size(const NodeFactory& factory, int32_t start) {
    const int32_t want = start < kFirstBlock ? kFirstBlock : start;
    return want < factory.count - start ? want : factory.count - start;
}

void factory_free(NodeFactory* factory) {
    for (int32_t start = 0; start < factory->made; start += block_size(*factory, start)) {
        std::free(factory->nodes[start]);
    }
    std::free(factory->nodes);
    factory->nodes = nullptr;
    factory->count = 0;
    factory->made = 0;
    factory->next_free = 0;
}

// Makes the next block of Nodes: true, or false when memory ran out (the pool unchanged).
bool factory_grow(NodeFactory* factory) {
    const int32_t start = factory->made;
    const int32_t n = block_size(*factory, start);
    Node** nodes = static_cast<Node**>(
        std::realloc(factory->nodes, sizeof(Node*) * (static_cast<size_t>(start) + n)));
    if (!nodes) return false;
    factory->nodes = nodes;
    Node* block = static_cast<Node*>(std::malloc(sizeof(Node) * static_cast<size_t>(n)));
    if (!block) return false;
    for (int32_t i = 0; i < n; ++i) nodes[start + i] = block + i;
    factory->made = start + n;
    return true;
}

}  // namespace

NodeFactory::NodeFactory() = default;

NodeFactory::~NodeFactory() { factory_free(this); }

int32_t node_factory_reserve(NodeFactory* factory, uint32_t n) {
    if (n == 0 || n > static_cast<uint32_t>(INT32_MAX)) return 0;
    // A pool of that size already: its Nodes serve as the fresh ones (their fields are
    // unspecified either way).
    if (n != static_cast<uint32_t>(factory->count)) {
        factory_free(factory);
        factory->count = static_cast<int32_t>(n);
    }
    factory->next_free = 0;
    return 1;
}

Node* node_factory_take_new(NodeFactory* factory) {
    if (!factory_grow(factory)) {
        runtime_set_error(ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    return factory->nodes[factory->next_free++];
}

void node_factory_give_back(NodeFactory* factory) {
    if (factory->next_free > 0) --factory->next_free;
}

void node_factory_give_back_many(NodeFactory* factory, int32_t n) {
    if (n <= 0 || factory->next_free <= 0) return;
    factory->next_free = n < factory->next_free ? factory->next_free - n : 0;
}

int32_t node_factory_index(const NodeFactory& factory, const Node* node) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(node);
    for (int32_t start = 0; start < factory.made; start += block_size(factory, start)) {
        const uintptr_t first = reinterpret_cast<uintptr_t>(factory.nodes[start]);
        const uintptr_t n = static_cast<uintptr_t>(block_size(factory, start));
        if (at >= first && at - first < n * sizeof(Node) && (at - first) % sizeof(Node) == 0) {
            return start + static_cast<int32_t>((at - first) / sizeof(Node));
        }
    }
    return -1;
}
