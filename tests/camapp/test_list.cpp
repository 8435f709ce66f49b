// Linked list: both ends stay linked through every change, null input is
// refused, walks hold the lock, and a locked list carries a producer/consumer queue.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "h_list.h"
#include "sim.h"

namespace {

// Drives the list through its C functions and inspects the nodes directly. One table of changes is
// replayed on a locked and on an unlocked list, and after each step the links are walked both
// ways, the nodes counted and the lock, if there is one, found free. The edge tests cover null
// arguments, walks that keep the lock between start and end, freeing of data, and hand-over
// between threads. The list stores pointers, so the array below gives each value an address that
// lasts for the whole run; entry v holds v.
int g_vals[8] = {0, 1, 2, 3, 4, 5, 6, 7};

// Contents front to back, after checking that the back-to-front walk agrees
// and the ends are terminated.
std::vector<int> contents(H_LIST_S* list) {
    std::vector<int> fwd, back;
    for (H_LIST_NODE_S* n = list->pFirst; n; n = n->pNext) fwd.push_back(*static_cast<int*>(n->pData));
    // Inserting at the front reverses the backward walk, so an intact list gives two equal vectors
    // and a wrong pPrev shows as a difference.
    for (H_LIST_NODE_S* n = list->pLast; n; n = n->pPrev) back.insert(back.begin(), *static_cast<int*>(n->pData));
    EXPECT_EQ(fwd, back);
    EXPECT_EQ(list->pFirst == nullptr, list->pLast == nullptr);
    if (list->pFirst) {
        EXPECT_EQ(list->pFirst->pPrev, nullptr);
        EXPECT_EQ(list->pLast->pNext, nullptr);
    }
    return fwd;
}

// Finds a node by the address of its data, not by its value. The result is null for an absent
// item, and h_list_insert takes a null node as a request to insert at the front.
H_LIST_NODE_S* node_of(H_LIST_S* list, int v) {
    for (H_LIST_NODE_S* n = list->pFirst; n; n = n->pNext)
        if (n->pData == &g_vals[v]) return n;
    return nullptr;
}

struct ListTest : ::testing::TestWithParam<int> {
    vxsim::Sandbox sb;
};

TEST_P(ListTest, EveryChangeKeepsBothEndsLinked) {
    H_LIST_S* list = h_list_create(GetParam());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->pLock != nullptr, GetParam() != 0);

    using Op = std::function<long(H_LIST_S*)>;
    // The removed node belongs to the caller, who frees it; the data stays, being an element of
    // g_vals. -1 can stand for an empty list because no value in g_vals is negative.
    auto take_front = [](H_LIST_S* l) -> long {
        H_LIST_NODE_S* n = h_list_remove_from_front(l);
        if (!n) return -1;
        EXPECT_EQ(n->pNext, nullptr);
        EXPECT_EQ(n->pPrev, nullptr);
        long v = *static_cast<int*>(n->pData);
        free(n);
        return v;
    };
    struct Step {
        const char* what;
        Op op;
        long result;
        std::vector<int> after;
    };
    // The steps build on one another, so a step added or moved changes the contents expected after
    // it. h_list_remove_from_back gives 0 both when it drops 4 from {1, 4} and when the list is
    // empty, so its result does not tell whether a node went.
    const Step steps[] = {
        {"back 2", [](H_LIST_S* l) { return long(h_list_add_at_back(l, &g_vals[2])); }, 1, {2}},
        {"front 1", [](H_LIST_S* l) { return long(h_list_add_at_front(l, &g_vals[1])); }, 1, {1, 2}},
        {"back 4", [](H_LIST_S* l) { return long(h_list_add_at_back(l, &g_vals[4])); }, 1, {1, 2, 4}},
        {"3 after 2", [](H_LIST_S* l) { return long(h_list_insert(l, node_of(l, 2), &g_vals[3])); }, 1, {1, 2, 3, 4}},
        {"5 after last", [](H_LIST_S* l) { return long(h_list_insert(l, l->pLast, &g_vals[5])); }, 1, {1, 2, 3, 4, 5}},
        {"0 after none",
         [](H_LIST_S* l) { return long(h_list_insert(l, nullptr, &g_vals[0])); },
         1,
         {0, 1, 2, 3, 4, 5}},
        {"drop 3", [](H_LIST_S* l) { return long(h_list_remove_data(l, &g_vals[3])); }, 1, {0, 1, 2, 4, 5}},
        {"drop absent 7", [](H_LIST_S* l) { return long(h_list_remove_data(l, &g_vals[7])); }, 0, {0, 1, 2, 4, 5}},
        {"drop 5 (last)", [](H_LIST_S* l) { return long(h_list_remove_data(l, &g_vals[5])); }, 1, {0, 1, 2, 4}},
        {"remove node 0", [](H_LIST_S* l) { return long(h_list_remove(l, l->pFirst)); }, 1, {1, 2, 4}},
        {"remove node 2", [](H_LIST_S* l) { return long(h_list_remove(l, node_of(l, 2))); }, 1, {1, 4}},
        {"remove back", [](H_LIST_S* l) { return long(h_list_remove_from_back(l)); }, 0, {1}},
        {"back 6", [](H_LIST_S* l) { return long(h_list_add_at_back(l, &g_vals[6])); }, 1, {1, 6}},
        {"front, no lock",
         [](H_LIST_S* l) {
             h_list_remove_from_front_no_lock(l);
             return 0L;
         },
         0,
         {6}},
        {"take front", take_front, 6, {}},
        {"take from empty", take_front, -1, {}},
        {"remove back of empty", [](H_LIST_S* l) { return long(h_list_remove_from_back(l)); }, 0, {}},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(s.op(list), s.result) << s.what;
        EXPECT_EQ(contents(list), s.after) << s.what;
        EXPECT_EQ(h_list_get_number_of_nodes(list), int(s.after.size())) << s.what;
        EXPECT_EQ(h_list_is_empty(list), s.after.empty() ? 1 : 0) << s.what;
        if (list->pLock) {
            // The semaphore counts 1 when free and 0 when held. Reading it after each step also
            // covers the paths that change nothing, such as taking from an empty list.
            int v = -1;
            sem_getvalue(list->pLock, &v);
            EXPECT_EQ(v, 1) << s.what << ": lock left taken";
        }
    }
    h_list_free_container(list);
}

INSTANTIATE_TEST_SUITE_P(LockedAndUnlocked, ListTest, ::testing::Values(1, 0),
                         [](const auto& info) { return std::string(info.param ? "Locked" : "Unlocked"); });

struct ListEdgeTest : ::testing::Test {
    vxsim::Sandbox sb;
};

// Null data, a null list and a null node to remove are refused with 0 or null, and a null list
// counts as empty. A null node with valid data is no error for h_list_insert on a real list, so
// that pair is left out here.
TEST_F(ListEdgeTest, NullInputIsRefusedAndChangesNothing) {
    H_LIST_S* list = h_list_create(1);
    ASSERT_EQ(h_list_add_at_back(list, &g_vals[1]), 1);

    EXPECT_EQ(h_list_add_at_front(list, nullptr), 0);
    EXPECT_EQ(h_list_add_at_back(list, nullptr), 0);
    EXPECT_EQ(h_list_insert(list, list->pFirst, nullptr), 0);
    EXPECT_EQ(h_list_add_at_front(nullptr, &g_vals[2]), 0);
    EXPECT_EQ(h_list_add_at_back(nullptr, &g_vals[2]), 0);
    EXPECT_EQ(h_list_insert(nullptr, nullptr, &g_vals[2]), 0);
    EXPECT_EQ(h_list_remove(list, nullptr), 0);
    EXPECT_EQ(h_list_remove(nullptr, list->pFirst), 0);
    EXPECT_EQ(h_list_remove_data(nullptr, &g_vals[1]), 0);
    EXPECT_EQ(h_list_remove_from_front(nullptr), nullptr);
    h_list_remove_from_front_no_lock(nullptr);
    EXPECT_EQ(h_list_get_number_of_nodes(nullptr), 0);
    EXPECT_EQ(h_list_free_all_node(nullptr), 0);
    EXPECT_EQ(h_list_is_empty(nullptr), 1);
    EXPECT_EQ(h_list_get_from_front(nullptr), nullptr);
    EXPECT_EQ(h_list_get_from_back(nullptr), nullptr);
    EXPECT_EQ(h_list_lookup_start(nullptr), nullptr);
    EXPECT_EQ(h_list_lookback_start(nullptr), nullptr);
    EXPECT_EQ(h_list_lookup_next(list, nullptr), nullptr);
    EXPECT_EQ(h_list_lookback_next(list, nullptr), nullptr);
    h_list_free_container(nullptr);

    EXPECT_EQ(contents(list), std::vector<int>{1});
    // Takes the node out first, since its data is static and must not reach free.
    h_list_remove_data(list, &g_vals[1]);
    h_list_free_container(list);
}

TEST_F(ListEdgeTest, WalksHoldTheLockFromStartToEnd) {
    H_LIST_S* list = h_list_create(1);
    auto lock_value = [&] {
        int v = -1;
        sem_getvalue(list->pLock, &v);
        return v;
    };
    EXPECT_EQ(h_list_lookup_start(list), nullptr);  // empty, and the lock is taken
    EXPECT_EQ(lock_value(), 0);
    // The end call is owed even when the start call returned null; without it the semaphore would
    // stay at 0 and the next caller to take the lock would wait.
    EXPECT_EQ(h_list_lookup_end(list), 0);
    EXPECT_EQ(lock_value(), 1);

    for (int v : {1, 2, 3}) h_list_add_at_back(list, &g_vals[v]);
    std::vector<int> fwd, back;
    for (H_LIST_NODE_S* n = h_list_lookup_start(list); n; n = h_list_lookup_next(list, n))
        fwd.push_back(*static_cast<int*>(n->pData));
    // Running off the end of the list does not release the lock; that takes h_list_lookup_end.
    EXPECT_EQ(lock_value(), 0);
    h_list_lookup_end(list);
    for (H_LIST_NODE_S* n = h_list_lookback_start(list); n; n = h_list_lookback_next(list, n))
        back.push_back(*static_cast<int*>(n->pData));
    EXPECT_EQ(lock_value(), 0);
    h_list_lookback_end(list);
    EXPECT_EQ(lock_value(), 1);
    EXPECT_EQ(fwd, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(back, (std::vector<int>{3, 2, 1}));

    while (!h_list_is_empty(list)) h_list_remove_from_back(list);
    h_list_free_container(list);
}

// The sanitizer build's leak check shows that the data blocks are freed.
TEST_F(ListEdgeTest, FreeAllNodeFreesTheDataAndLeavesTheListUsable) {
    H_LIST_S* list = h_list_create(1);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(h_list_add_at_back(list, malloc(16)), 1);
    EXPECT_EQ(h_list_free_all_node(list), 0);
    EXPECT_EQ(h_list_is_empty(list), 1);
    // Checked on its own because a pointer left here would lead a later add at the back to a freed
    // node.
    EXPECT_EQ(list->pLast, nullptr);

    EXPECT_EQ(h_list_add_at_front(list, malloc(16)), 1);
    EXPECT_EQ(h_list_get_number_of_nodes(list), 1);
    // One block is still in the list, so the leak check also covers what h_list_free_container
    // does with remaining nodes.
    h_list_free_container(list);
}

TEST_F(ListEdgeTest, LockedListCarriesAQueueBetweenTwoThreads) {
    constexpr int kItems = 20000;
    // Sized up front, so the addresses handed to the list stay valid while the producer runs.
    std::vector<int> items(kItems);
    H_LIST_S* list = h_list_create(1);
    std::thread producer([&] {
        for (int i = 0; i < kItems; ++i) {
            // The value is written before its address is queued; the list's lock then makes the
            // write visible to the thread that takes the node out.
            items[i] = i;
            h_list_add_at_back(list, &items[i]);
        }
    });
    std::vector<int> got;
    while (int(got.size()) < kItems) {
        H_LIST_NODE_S* n = h_list_remove_from_front(list);
        // Empty means that the producer is behind, not that it has finished; the count of items
        // received ends the loop.
        if (!n) {
            std::this_thread::yield();
            continue;
        }
        got.push_back(*static_cast<int*>(n->pData));
        free(n);
    }
    // Joined before the assertions, because an ASSERT returning with the thread still joinable
    // would end the program in the thread's destructor.
    producer.join();
    ASSERT_EQ(int(got.size()), kItems);
    for (int i = 0; i < kItems; ++i) ASSERT_EQ(got[i], i);
    EXPECT_EQ(h_list_is_empty(list), 1);
    h_list_free_container(list);
}

}  // namespace
