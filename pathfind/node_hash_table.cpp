// Closed set of the grid planner.
#include "pathfind/node_hash_table.h"

#include <cstdlib>

#include "runtime/runtime_error.h"

namespace {

// Chains Nodes through their own next field from an array of heads, choosing the head by the low
// bits of x and y, so a lookup walks one chain and compares exact cells. The cursor remembers the
// pointer that holds its current Node, which lets it unlink without a second search. Only the head
// array is allocated and freed here.
constexpr uint32_t kMaxBits = 24;

uint32_t bucket_count(const NodeHashTable& table) { return 1u << table.bits; }

// Zeroed storage: every head null.
Node** buckets_allocate(uint32_t n) { return static_cast<Node**>(std::calloc(n, sizeof(Node*))); }

void buckets_free(NodeHashTable* table) {
    std::free(table->buckets);
    table->buckets = nullptr;
}

// The tiny arrays of construction and copying cannot sensibly fail; if they do, the program
// cannot go on.
Node** buckets_allocate_or_end(uint32_t n) {
    Node** buckets = buckets_allocate(n);
    if (!buckets) runtime_fatal(ERR_OUT_OF_MEMORY);
    return buckets;
}

// Head of the first non-empty bucket from index `from` on, or -1.
int32_t first_filled(const NodeHashTable& table, uint32_t from) {
    // Bits stop at 24, so an index fits the signed result and -1 is left to mean none. A from
    // equal to the bucket count finds nothing.
    const uint32_t n = bucket_count(table);
    for (uint32_t b = from; b < n; ++b) {
        if (table.buckets[b]) return static_cast<int32_t>(b);
    }
    return -1;
}

// Moves the cursor to the head of the first non-empty bucket from `from` on.
Node* iter_seek(NodeHashIterator* it, uint32_t from) {
    const int32_t b = first_filled(*it->table, from);
    if (b < 0) {
        // bucket and link keep their old values, so only current tells that the walk has ended.
        it->current = nullptr;
        return nullptr;
    }
    it->bucket = b;
    it->link = &it->table->buckets[b];
    it->current = *it->link;
    return it->current;
}

}  // namespace

NodeHashTable::NodeHashTable() : buckets(buckets_allocate_or_end(1)), bits(0) {}

NodeHashTable::NodeHashTable(const NodeHashTable& other) { node_hash_table_copy(this, other); }

NodeHashTable& NodeHashTable::operator=(const NodeHashTable& other) {
    node_hash_table_copy(this, other);
    return *this;
}

NodeHashTable::~NodeHashTable() { buckets_free(this); }

uint32_t node_hash_table_bits_for(uint32_t bits) {
    if (bits > kMaxBits) bits = kMaxBits;
    // The index gives x and y half of the bits each, so an odd count loses one: 7 becomes 6.
    return bits & ~1u;
}

void node_hash_table_copy(NodeHashTable* table, const NodeHashTable& other) {
    // A self-copy would otherwise free the heads it is about to read.
    if (table == &other) return;
    buckets_free(table);
    const uint32_t n = bucket_count(other);
    table->buckets = buckets_allocate_or_end(n);
    table->bits = other.bits;
    if (!table->buckets) {
        table->bits = 0;
        return;
    }
    for (uint32_t b = 0; b < n; ++b) table->buckets[b] = other.buckets[b];
}

uint32_t node_hash_table_resize(NodeHashTable* table, uint32_t bits) {
    bits = node_hash_table_bits_for(bits);
    if (bits == table->bits) {
        node_hash_table_clear(table);
        return bits;
    }
    // Allocated before the old array is freed, so a failure still leaves a usable table.
    Node** fresh = buckets_allocate(1u << bits);
    if (!fresh) {
        node_hash_table_clear(table);
        runtime_set_error(ERR_OUT_OF_MEMORY);
        return table->bits;
    }
    buckets_free(table);
    table->buckets = fresh;
    table->bits = bits;
    return bits;
}

uint32_t node_hash_table_index(const NodeHashTable& table, int32_t x, int32_t y) {
    const uint32_t s = table.bits / 2;
    // With bits 4, s is 2 and m is 3: cell (5, 6) gives 1 | (2 << 2) = 9. The unsigned casts wrap
    // negative coordinates, so x = -1 contributes 3.
    const uint32_t m = (1u << s) - 1;
    return (static_cast<uint32_t>(x) & m) | ((static_cast<uint32_t>(y) & m) << s);
}

int32_t node_hash_table_insert(NodeHashTable* table, Node* node) {
    if (!node) return 0;
    Node** head = &table->buckets[node_hash_table_index(*table, node->x, node->y)];
    // Compares pointers, not cells, so two Nodes of one cell can both be chained. Pushing a
    // chained Node again would overwrite its next and could close the chain into a loop.
    for (Node* n = *head; n; n = n->next) {
        if (n == node) return 0;
    }
    node_hash_table_push(table, node);
    return 1;
}

void node_hash_table_push(NodeHashTable* table, Node* node) {
    Node** head = &table->buckets[node_hash_table_index(*table, node->x, node->y)];
    node->next = *head;
    *head = node;
}

int32_t node_hash_table_count(const NodeHashTable& table) {
    int32_t count = 0;
    for (uint32_t b = bucket_count(table); b-- > 0;) {
        for (Node* n = table.buckets[b]; n; n = n->next) ++count;
    }
    return count;
}

void node_hash_table_clear(NodeHashTable* table) {
    const uint32_t n = bucket_count(*table);
    for (uint32_t b = 0; b < n; ++b) table->buckets[b] = nullptr;
}

void node_hash_table_release_all(NodeHashTable* table, NodeFactory* factory) {
    for (uint32_t b = bucket_count(*table); b-- > 0;) {
        // Giving back only lowers the pool's index, so n->next is still readable afterwards.
        for (Node* n = table->buckets[b]; n; n = n->next) node_factory_give_back(factory);
        table->buckets[b] = nullptr;
    }
}

void node_hash_iter_init(NodeHashIterator* it, NodeHashTable* table) {
    it->table = table;
    it->bucket = 0;
    it->current = nullptr;
    it->link = nullptr;
}

Node* node_hash_iter_find(NodeHashIterator* it, int32_t x, int32_t y) {
    if (!it->table) return nullptr;
    const uint32_t b = node_hash_table_index(*it->table, x, y);
    Node** link = &it->table->buckets[b];
    while (*link && ((*link)->x != x || (*link)->y != y)) link = &(*link)->next;
    it->bucket = static_cast<int32_t>(b);
    it->link = link;
    it->current = *link;
    return it->current;
}

Node* node_hash_iter_unlink(NodeHashIterator* it) {
    if (!it->current) return nullptr;
    *it->link = it->current->next;
    // current and the removed Node's next are unchanged, while link now leads to the Node after
    // it.
    return it->current;
}

Node* node_hash_iter_first(NodeHashIterator* it) {
    if (!it->table) return nullptr;
    return iter_seek(it, 0);
}

Node* node_hash_iter_next(NodeHashIterator* it) {
    if (!it->current) return nullptr;
    if (it->current->next) {
        it->link = &it->current->next;
        it->current = it->current->next;
        return it->current;
    }
    return iter_seek(it, static_cast<uint32_t>(it->bucket) + 1);
}

Node* node_hash_iter_take(NodeHashIterator* it) {
    Node* taken = it->current;
    if (!taken) return nullptr;
    // Saved because iter_seek may repoint link at another bucket, while the removal must write to
    // the pointer that held taken. With a chain A, B, the first take makes B both head and
    // current.
    Node** old_link = it->link;
    if (taken->next) {
        it->current = taken->next;  // the old link holds it once taken is out
    } else {
        iter_seek(it, static_cast<uint32_t>(it->bucket) + 1);
    }
    *old_link = taken->next;
    return taken;
}
