// The node pool's hand-out order and reuse, and the closed-set table: bucket tiling, resize
// rules, duplicate inserts, the cursor's find, unlink, walk and take.
#include <gtest/gtest.h>

#include <vector>

#include "pathfind/node_factory.h"
#include "pathfind/node_hash_table.h"

namespace {

TEST(NodeFactory, TakesInIndexOrderAndComesBackWhole) {
    NodeFactory pool;
    // An empty pool and an exhausted one answer alike, with null.
    EXPECT_EQ(node_factory_take(&pool), nullptr);  // no pool yet
    ASSERT_EQ(node_factory_reserve(&pool, 4), 1);
    EXPECT_EQ(pool.count, 4);
    for (int32_t i = 0; i < 4; ++i) {
        Node* n = node_factory_take(&pool);
        EXPECT_EQ(n, pool.nodes[i]);
        EXPECT_EQ(node_factory_index(pool, n), i);
    }
    // A refused take must not advance next_free, or the give-backs below would not bring it to 0.
    EXPECT_EQ(node_factory_take(&pool), nullptr);
    EXPECT_EQ(pool.next_free, 4);
    // Giving back names no Node: it lowers next_free by one, so the Node taken last becomes free
    // first, as on a stack.
    for (int32_t i = 0; i < 4; ++i) node_factory_give_back(&pool);
    EXPECT_EQ(pool.next_free, 0);
    node_factory_give_back(&pool);  // nothing in use: no change
    EXPECT_EQ(pool.next_free, 0);
    Node* again = node_factory_take(&pool);
    EXPECT_EQ(again, pool.nodes[0]);
}

TEST(NodeFactory, ReserveReplacesThePoolExceptForZero) {
    NodeFactory pool;
    ASSERT_EQ(node_factory_reserve(&pool, 3), 1);
    node_factory_take(&pool);
    Node** old_nodes = pool.nodes;
    // Zero is refused and the old pool lives on, including the Node that is already taken.
    EXPECT_EQ(node_factory_reserve(&pool, 0), 0);
    EXPECT_EQ(pool.nodes, old_nodes);
    EXPECT_EQ(pool.count, 3);
    EXPECT_EQ(pool.next_free, 1);
    // 0x80000000 is 2147483648, one more than an int32_t can hold, so the request is refused
    // before anything is replaced.
    EXPECT_EQ(node_factory_reserve(&pool, 0x80000000u), 0);  // beyond a signed count
    EXPECT_EQ(pool.count, 3);
    ASSERT_EQ(node_factory_reserve(&pool, 10), 1);
    EXPECT_EQ(pool.count, 10);
    // One Node was in use when the pool was replaced; the new pool starts with all ten free,
    // whatever the old one had handed out.
    EXPECT_EQ(pool.next_free, 0);
    std::vector<Node*> taken;
    while (Node* n = node_factory_take(&pool)) taken.push_back(n);
    EXPECT_EQ(taken.size(), 10u);
    // As many again: the whole pool is free once more, handed out in index order.
    ASSERT_EQ(node_factory_reserve(&pool, 10), 1);
    EXPECT_EQ(pool.next_free, 0);
    for (int32_t i = 0; i < 10; ++i) {
        Node* n = node_factory_take(&pool);
        // The pointers match those of the first round, so a reserve of the same count reuses the
        // Nodes instead of making new ones.
        EXPECT_EQ(n, taken[i]);
    }
    EXPECT_EQ(node_factory_take(&pool), nullptr);
}

// Nodes are made as they are first taken, in blocks that double, and never move: a pool of a
// million holds a few blocks after a few hundred takes, and every Node's index is found again.
TEST(NodeFactory, MakesNodesAsTheyAreTakenAndNeverMovesThem) {
    NodeFactory pool;
    ASSERT_EQ(node_factory_reserve(&pool, 1000000), 1);
    // Reserving sets the limit and makes no Node yet.
    EXPECT_EQ(pool.made, 0);
    std::vector<Node*> taken;
    for (int32_t i = 0; i < 300; ++i) taken.push_back(node_factory_take(&pool));
    EXPECT_GE(pool.made, 300);
    // Blocks that double may run ahead of demand, but by less than a factor of two: 300 takes make
    // fewer than 600 Nodes.
    EXPECT_LT(pool.made, 600);
    // Checked after all the takes, so a block that moved while the pool grew would show as a
    // changed pointer.
    for (int32_t i = 0; i < 300; ++i) {
        EXPECT_EQ(pool.nodes[i], taken[i]);
        EXPECT_EQ(node_factory_index(pool, taken[i]), i);
    }
    Node outside{};
    EXPECT_EQ(node_factory_index(pool, &outside), -1);
    // The address lies inside a block but 4 bytes past the start of Node 5, so finding the right
    // block is not enough: the offset must also be a whole number of Nodes.
    EXPECT_EQ(node_factory_index(pool, reinterpret_cast<Node*>(
                                           reinterpret_cast<char*>(taken[5]) + 4)), -1);
}

// The remaining fields are value-initialised. The table links the caller's own object by pointer,
// so it must outlive its time in the chains.
Node make_node(int32_t x, int32_t y) {
    Node n{};
    n.x = x;
    n.y = y;
    return n;
}

TEST(NodeHashTable, NewTableHasOneBucket) {
    NodeHashTable table;
    // Zero bits mean 1 << 0 = 1 bucket, so a new table works without a resize and puts every cell
    // in bucket 0.
    EXPECT_EQ(table.bits, 0u);
    for (auto [x, y] : {std::pair{0, 0}, {7, 3}, {-5, 1000}}) {
        EXPECT_EQ(node_hash_table_index(table, x, y), 0u);
    }
    Node a = make_node(1, 2), b = make_node(300, -4);
    EXPECT_EQ(node_hash_table_insert(&table, &a), 1);
    EXPECT_EQ(node_hash_table_insert(&table, &b), 1);
    EXPECT_EQ(node_hash_table_count(table), 2);
}

TEST(NodeHashTable, ResizeKeepsBitsEvenAndAtMost24) {
    struct Case {
        uint32_t asked, bits;
    };
    // An odd request drops to the even number below, as x and y take half of the bits each.
    // Requests above 24 are cut to 24, which bounds the bucket array.
    const Case cases[] = {{0, 0}, {1, 0}, {2, 2}, {8, 8}, {9, 8}, {24, 24}, {25, 24}, {30, 24},
                          {0xFFFFFFFFu, 24}};
    for (const Case& c : cases) EXPECT_EQ(node_hash_table_bits_for(c.asked), c.bits) << c.asked;
    NodeHashTable table;
    // 9 then 8 both give 8 bits, and 30 then 24 both give 24, so the list includes resizes to the
    // size the table already has.
    for (uint32_t asked : {9u, 8u, 0u, 30u, 24u, 3u}) {  // repeats drop the chains too
        SCOPED_TRACE(asked);
        // A new Node per pass is fine because the resize below drops the chains before this one
        // goes out of scope.
        Node a = make_node(1, 2);
        node_hash_table_insert(&table, &a);
        const uint32_t bits = node_hash_table_bits_for(asked);
        EXPECT_EQ(node_hash_table_resize(&table, asked), bits);
        EXPECT_EQ(table.bits, bits);
        EXPECT_EQ(node_hash_table_count(table), 0);  // old chains dropped
        // Reads the last bucket, index 16777215 at 24 bits, to show that the array is long enough
        // and cleared to its end.
        EXPECT_EQ(table.buckets[(1u << bits) - 1], nullptr);
    }
}

TEST(NodeHashTable, EightBitsTileTheGridSixteenBySixteen) {
    NodeHashTable table;
    node_hash_table_resize(&table, 8);
    // Four low bits of x plus 16 times four low bits of y: 3 + 5 * 16 = 83. The cell (19, 21) has
    // the same low bits and shares the bucket.
    EXPECT_EQ(node_hash_table_index(table, 3, 5), 83u);
    EXPECT_EQ(node_hash_table_index(table, 19, 21), 83u);
    EXPECT_EQ(node_hash_table_index(table, 5, 3), 53u);
    EXPECT_EQ(node_hash_table_index(table, 15, 15), 255u);
    // The low four bits of -1 are all set, which gives 15 rather than a negative index.
    EXPECT_EQ(node_hash_table_index(table, -1, 0), 15u);  // negative cells stay in range
}

TEST(NodeHashTable, InsertOnceAndFindTheMostRecentOfACell) {
    NodeHashTable table;
    node_hash_table_resize(&table, 8);
    Node a = make_node(3, 5), b = make_node(3, 5), c = make_node(19, 21);
    EXPECT_EQ(node_hash_table_insert(&table, nullptr), 0);
    EXPECT_EQ(node_hash_table_insert(&table, &a), 1);
    // The same Node is refused by its address; linking it twice would break the chain it is
    // already in.
    EXPECT_EQ(node_hash_table_insert(&table, &a), 0);
    EXPECT_EQ(node_hash_table_count(table), 1);
    EXPECT_EQ(node_hash_table_insert(&table, &c), 1);
    EXPECT_EQ(node_hash_table_insert(&table, &b), 1);  // equal cell, another Node
    EXPECT_EQ(node_hash_table_count(table), 3);

    NodeHashIterator it;
    node_hash_iter_init(&it, &table);
    // New Nodes go to the head, so the chain is b, c, a and the search for cell (3, 5) meets b
    // before a.
    EXPECT_EQ(node_hash_iter_find(&it, 3, 5), &b);
    EXPECT_EQ(it.bucket, 83);
    EXPECT_EQ(node_hash_iter_find(&it, 19, 21), &c);
    // 35 and 37 have the low bits 3 and 5, so the search goes through all of bucket 83 before it
    // gives up.
    EXPECT_EQ(node_hash_iter_find(&it, 35, 37), nullptr);  // same bucket, no such cell
    EXPECT_EQ(it.link, &a.next);                           // the chain's final null link
    // After a failed find the link under the cursor is null, so there is nothing to remove and the
    // count stays at 3.
    EXPECT_EQ(node_hash_iter_unlink(&it), nullptr);
    EXPECT_EQ(node_hash_table_count(table), 3);

    NodeHashIterator none;
    // A cursor over no table is valid and finds nothing.
    node_hash_iter_init(&none, nullptr);
    EXPECT_EQ(node_hash_iter_find(&none, 3, 5), nullptr);
    EXPECT_EQ(node_hash_iter_first(&none), nullptr);
}

TEST(NodeHashTable, UnlinkRemovesHeadMiddleOrTail) {
    // Inserting puts nodes[2] at the head, so victim 0 is the tail, 1 the middle and 2 the head.
    for (int victim = 0; victim < 3; ++victim) {
        SCOPED_TRACE(victim);
        NodeHashTable table;
        node_hash_table_resize(&table, 8);
        // One bucket (3, 5) holding a chain c, b, a (head first).
        Node nodes[3] = {make_node(3, 5), make_node(19, 21), make_node(35, 5)};
        for (Node& n : nodes) node_hash_table_insert(&table, &n);
        NodeHashIterator it;
        node_hash_iter_init(&it, &table);
        // The find leaves the cursor on the link that points to the victim, and unlink removes
        // whatever that link holds, so the two calls belong together.
        Node* found = node_hash_iter_find(&it, nodes[victim].x, nodes[victim].y);
        ASSERT_EQ(found, &nodes[victim]);
        EXPECT_EQ(node_hash_iter_unlink(&it), &nodes[victim]);
        EXPECT_EQ(node_hash_table_count(table), 2);
        EXPECT_EQ(node_hash_iter_find(&it, nodes[victim].x, nodes[victim].y), nullptr);
        // The others must still be reachable, which fails if the link before the victim was not
        // joined to the Node after it.
        for (int other = 0; other < 3; ++other) {
            if (other == victim) continue;
            EXPECT_EQ(node_hash_iter_find(&it, nodes[other].x, nodes[other].y), &nodes[other]);
        }
    }
}

TEST(NodeHashTable, WalkGoesByBucketThenNewestFirstAndTakeEmptiesIt) {
    NodeHashTable table;
    node_hash_table_resize(&table, 4);  // 4 x 4 buckets
    // With two bits per axis the bucket is (x & 3) + 4 * (y & 3): (4, 0) falls in 0, (1, 4) in 1
    // and (2, 3) in 2 + 12 = 14.
    Node n1 = make_node(1, 0), n2 = make_node(0, 0), n3 = make_node(4, 0), n4 = make_node(2, 3),
         n5 = make_node(1, 4);
    for (Node* n : {&n1, &n2, &n3, &n4, &n5}) node_hash_table_insert(&table, n);
    // Buckets: 0 holds n3, n2 (newest first); 1 holds n5, n1; 14 holds n4.
    const std::vector<Node*> order = {&n3, &n2, &n5, &n1, &n4};

    NodeHashIterator it;
    node_hash_iter_init(&it, &table);
    std::vector<Node*> walked;
    for (Node* n = node_hash_iter_first(&it); n; n = node_hash_iter_next(&it)) walked.push_back(n);
    EXPECT_EQ(walked, order);
    EXPECT_EQ(node_hash_iter_next(&it), nullptr);

    std::vector<Node*> taken;
    // The walk above ran off the end, so the cursor must be set to the first Node again before
    // taking.
    node_hash_iter_first(&it);
    while (Node* n = node_hash_iter_take(&it)) taken.push_back(n);
    EXPECT_EQ(taken, order);
    EXPECT_EQ(node_hash_table_count(table), 0);
    EXPECT_EQ(node_hash_iter_first(&it), nullptr);
}

TEST(NodeHashTable, ReleaseAllGivesEveryNodeBack) {
    NodeFactory pool;
    ASSERT_EQ(node_factory_reserve(&pool, 6), 1);
    NodeHashTable table;
    node_hash_table_resize(&table, 2);
    // One low bit per axis puts even i in bucket 0 and odd i in bucket 3, so release has to follow
    // chains of three and pass over empty buckets.
    for (int32_t i = 0; i < 6; ++i) {
        Node* n = node_factory_take(&pool);
        n->x = i;
        n->y = i * 3;
        ASSERT_EQ(node_hash_table_insert(&table, n), 1);
    }
    node_hash_table_release_all(&table, &pool);
    // Giving back only counts down, so next_free reaches 0 here because all six taken Nodes are in
    // the table.
    EXPECT_EQ(pool.next_free, 0);
    EXPECT_EQ(node_hash_table_count(table), 0);

    Node a = make_node(1, 1);
    node_hash_table_insert(&table, &a);
    // This Node is not from the pool, so it has to leave by clear and not by release_all.
    node_hash_table_clear(&table);  // drops without giving back
    EXPECT_EQ(node_hash_table_count(table), 0);
}

TEST(NodeHashTable, CopiesShareChainsInTheirOwnBuckets) {
    NodeHashTable table;
    node_hash_table_resize(&table, 2);
    Node a = make_node(1, 0), b = make_node(0, 1);
    node_hash_table_insert(&table, &a);
    node_hash_table_insert(&table, &b);
    // The copy gets its own array of chain heads, but the Nodes and their next links are shared
    // with the original.
    NodeHashTable copy(table);
    EXPECT_EQ(copy.bits, 2u);
    EXPECT_NE(copy.buckets, table.buckets);
    EXPECT_EQ(node_hash_table_count(copy), 2);
    // Clearing resets the copy's heads and leaves the shared links alone, so the original still
    // counts both Nodes.
    node_hash_table_clear(&copy);
    EXPECT_EQ(node_hash_table_count(table), 2);

    NodeHashTable assigned;
    assigned = table;
    EXPECT_EQ(node_hash_table_count(assigned), 2);
    Node** own = assigned.buckets;
    NodeHashTable& self = assigned;
    // Assigning a table to itself must keep its buckets; freeing the old array before copying
    // would lose the chains.
    assigned = self;
    EXPECT_EQ(assigned.buckets, own);
    EXPECT_EQ(node_hash_table_count(assigned), 2);
}

}  // namespace
