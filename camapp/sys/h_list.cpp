// Doubly linked list with an optional semaphore lock (see h_list.h for the rules).
#include "h_list.h"

#include <stdlib.h>

#include "sys_os.h"

// The node only stores the pointer; the data is not copied. Links start as null, so the add
// functions set just the side that has a neighbour.
static H_LIST_NODE_S *h_list_node_new(void *pData) {
    H_LIST_NODE_S *pNode = (H_LIST_NODE_S *)malloc(sizeof(H_LIST_NODE_S));
    if (pNode != NULL) {
        pNode->pNext = NULL;
        pNode->pPrev = NULL;
        pNode->pData = pData;
    }
    return pNode;
}

// Bridges the node's neighbours and moves the ends; the node is not freed.
static void h_list_unlink(H_LIST_S *pList, H_LIST_NODE_S *pNode) {
    // A missing neighbour means the node is an end of the list. Removing A from A, B makes B the
    // first node with a null pPrev; removing a sole node leaves both ends null.
    if (pNode->pPrev != NULL) {
        pNode->pPrev->pNext = pNode->pNext;
    } else {
        pList->pFirst = pNode->pNext;
    }
    if (pNode->pNext != NULL) {
        pNode->pNext->pPrev = pNode->pPrev;
    } else {
        pList->pLast = pNode->pPrev;
    }
    // A node handed out by h_list_remove_from_front therefore no longer points into the list.
    pNode->pNext = NULL;
    pNode->pPrev = NULL;
}

// Takes no lock itself; both callers hold it around the call. Data goes through free(), so it must
// come from malloc or be null.
static void h_list_free_nodes(H_LIST_S *pList) {
    H_LIST_NODE_S *pNode = pList->pFirst;
    while (pNode != NULL) {
        // Read before the node is freed, since its link is gone afterwards.
        H_LIST_NODE_S *pNext = pNode->pNext;
        free(pNode->pData);
        free(pNode);
        pNode = pNext;
    }
    pList->pFirst = NULL;
    pList->pLast = NULL;
}

H_LIST_S *h_list_create(int bLock) {
    H_LIST_S *pList = (H_LIST_S *)malloc(sizeof(H_LIST_S));
    if (pList == NULL) {
        return NULL;
    }
    pList->pFirst = NULL;
    pList->pLast = NULL;
    // Without a lock the list still works, for one thread.
    pList->pLock = bLock ? sys_os_create_mutex() : NULL;
    return pList;
}

// Returns -1 for a null list and 0 for an unlocked one; otherwise the result of the semaphore
// call. Each successful call needs one h_list_giveup_ownership.
int h_list_get_ownership(H_LIST_S *pList) {
    if (pList == NULL) {
        return -1;
    }
    return pList->pLock != NULL ? sys_os_mutex_enter(pList->pLock) : 0;
}

int h_list_giveup_ownership(H_LIST_S *pList) {
    if (pList == NULL) {
        return -1;
    }
    return pList->pLock != NULL ? sys_os_mutex_leave(pList->pLock) : 0;
}

int h_list_add_at_front(H_LIST_S *pList, void *pData) {
    if (pList == NULL || pData == NULL) {
        return 0;
    }
    // Allocated before the lock is taken, which keeps the locked part down to a few pointer
    // changes.
    H_LIST_NODE_S *pNode = h_list_node_new(pData);
    if (pNode == NULL) {
        return 0;
    }
    h_list_get_ownership(pList);
    pNode->pNext = pList->pFirst;
    if (pList->pFirst != NULL) {
        pList->pFirst->pPrev = pNode;
    } else {
        pList->pLast = pNode;
    }
    pList->pFirst = pNode;
    h_list_giveup_ownership(pList);
    return 1;
}

int h_list_add_at_back(H_LIST_S *pList, void *pData) {
    if (pList == NULL || pData == NULL) {
        return 0;
    }
    H_LIST_NODE_S *pNode = h_list_node_new(pData);
    if (pNode == NULL) {
        return 0;
    }
    h_list_get_ownership(pList);
    pNode->pPrev = pList->pLast;
    // On an empty list the new node becomes both ends: pLast is null here, so pFirst is set as
    // well.
    if (pList->pLast != NULL) {
        pList->pLast->pNext = pNode;
    } else {
        pList->pFirst = pNode;
    }
    pList->pLast = pNode;
    h_list_giveup_ownership(pList);
    return 1;
}

int h_list_insert(H_LIST_S *pList, H_LIST_NODE_S *pAfter, void *pData) {
    if (pList == NULL || pData == NULL) {
        return 0;
    }
    if (pAfter == NULL) {
        // No lock is held yet at this point. The called function takes it itself, and the lock is
        // not recursive.
        return h_list_add_at_front(pList, pData);
    }
    H_LIST_NODE_S *pNode = h_list_node_new(pData);
    if (pNode == NULL) {
        return 0;
    }
    // Decided under the lock, so a successor removed meanwhile cannot be linked to.
    h_list_get_ownership(pList);
    // pAfter must still belong to this list here; nothing checks it. Inserting X after the last
    // node B finds no successor, so X becomes pLast.
    pNode->pPrev = pAfter;
    pNode->pNext = pAfter->pNext;
    if (pAfter->pNext != NULL) {
        pAfter->pNext->pPrev = pNode;
    } else {
        pList->pLast = pNode;
    }
    pAfter->pNext = pNode;
    h_list_giveup_ownership(pList);
    return 1;
}

H_LIST_NODE_S *h_list_remove_from_front(H_LIST_S *pList) {
    if (pList == NULL) {
        return NULL;
    }
    h_list_get_ownership(pList);
    H_LIST_NODE_S *pNode = pList->pFirst;
    if (pNode != NULL) {
        h_list_unlink(pList, pNode);
    }
    h_list_giveup_ownership(pList);
    return pNode;
}

// For a caller that already owns the lock. On an empty list h_list_remove gets a null node and
// does nothing.
void h_list_remove_from_front_no_lock(H_LIST_S *pList) {
    if (pList != NULL) {
        h_list_remove(pList, pList->pFirst);
    }
}

// Frees the node but not its data, and does not hand the data back. The result is that of
// releasing the lock, so it does not tell whether a node was removed.
int h_list_remove_from_back(H_LIST_S *pList) {
    if (pList == NULL) {
        return -1;
    }
    h_list_get_ownership(pList);
    H_LIST_NODE_S *pNode = pList->pLast;
    if (pNode != NULL) {
        h_list_unlink(pList, pNode);
        free(pNode);
    }
    return h_list_giveup_ownership(pList);
}

// Takes no lock, so it can be used during a walk; fetch the next node first, because this one is
// freed. The node must belong to pList, or the wrong list's ends would be moved. The data is left
// to the caller.
int h_list_remove(H_LIST_S *pList, H_LIST_NODE_S *pNode) {
    if (pList == NULL || pNode == NULL) {
        return 0;
    }
    h_list_unlink(pList, pNode);
    free(pNode);
    return 1;
}

// Compares pointers, not contents, and removes only the first match; a second node with the same
// pointer stays. The data itself is not freed.
int h_list_remove_data(H_LIST_S *pList, void *pData) {
    if (pList == NULL) {
        return 0;
    }
    h_list_get_ownership(pList);
    H_LIST_NODE_S *pNode = pList->pFirst;
    while (pNode != NULL && pNode->pData != pData) {
        pNode = pNode->pNext;
    }
    if (pNode != NULL) {
        h_list_unlink(pList, pNode);
        free(pNode);
    }
    h_list_giveup_ownership(pList);
    return pNode != NULL ? 1 : 0;
}

// Counts by walking the whole list under the lock, so the cost grows with its length and it must
// not be called inside a walk.
int h_list_get_number_of_nodes(H_LIST_S *pList) {
    if (pList == NULL) {
        return 0;
    }
    h_list_get_ownership(pList);
    int count = 0;
    for (H_LIST_NODE_S *pNode = pList->pFirst; pNode != NULL; pNode = pNode->pNext) {
        count++;
    }
    h_list_giveup_ownership(pList);
    return count;
}

int h_list_free_all_node(H_LIST_S *pList) {
    if (pList == NULL) {
        return 0;
    }
    h_list_get_ownership(pList);
    h_list_free_nodes(pList);
    return h_list_giveup_ownership(pList);
}

void h_list_free_container(H_LIST_S *pList) {
    if (pList == NULL) {
        return;
    }
    h_list_get_ownership(pList);
    h_list_free_nodes(pList);
    // Released before it is destroyed. No other thread may still use or wait for the list by now,
    // since the container is freed next.
    h_list_giveup_ownership(pList);
    sys_os_destroy_sig_mutex(pList->pLock);
    free(pList);
}

// An empty list also gives null but leaves the lock held, so h_list_lookup_end is needed even when
// the loop body never ran.
H_LIST_NODE_S *h_list_lookup_start(H_LIST_S *pList) {
    if (pList == NULL) {
        return NULL;
    }
    h_list_get_ownership(pList);
    return pList->pFirst;
}

// Relies on the lock taken by the start call, and reads pNode, which must not have been freed in
// the loop.
H_LIST_NODE_S *h_list_lookup_next(H_LIST_S *pList, H_LIST_NODE_S *pNode) {
    (void)pList;
    return pNode != NULL ? pNode->pNext : NULL;
}

int h_list_lookup_end(H_LIST_S *pList) { return h_list_giveup_ownership(pList); }

H_LIST_NODE_S *h_list_lookback_start(H_LIST_S *pList) {
    if (pList == NULL) {
        return NULL;
    }
    h_list_get_ownership(pList);
    return pList->pLast;
}

H_LIST_NODE_S *h_list_lookback_next(H_LIST_S *pList, H_LIST_NODE_S *pNode) {
    (void)pList;
    return pNode != NULL ? pNode->pPrev : NULL;
}

int h_list_lookback_end(H_LIST_S *pList) { return h_list_giveup_ownership(pList); }

// Takes no lock, so it suits a thread that owns the list; without ownership the node may be
// removed by another thread at any moment.
H_LIST_NODE_S *h_list_get_from_front(H_LIST_S *pList) { return pList != NULL ? pList->pFirst : NULL; }

H_LIST_NODE_S *h_list_get_from_back(H_LIST_S *pList) { return pList != NULL ? pList->pLast : NULL; }

int h_list_is_empty(H_LIST_S *pList) { return (pList == NULL || pList->pFirst == NULL) ? 1 : 0; }
