/* Doubly linked list of data pointers, optionally locked so that one thread
 * can append while another removes. The lock is not recursive: while a thread
 * holds it (lookup/lookback walk, h_list_get_ownership) it uses only the
 * operations that do not lock. */
#ifndef H_LIST_H
#define H_LIST_H

#include <semaphore.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct H_LIST_NODE_S {
    struct H_LIST_NODE_S *pNext;
    struct H_LIST_NODE_S *pPrev;
    void *pData;
} H_LIST_NODE_S;

typedef struct {
    H_LIST_NODE_S *pFirst;
    H_LIST_NODE_S *pLast;
    sem_t *pLock; /* null: unlocked list */
} H_LIST_S;

H_LIST_S *h_list_create(int bLock);
int h_list_get_ownership(H_LIST_S *pList);
int h_list_giveup_ownership(H_LIST_S *pList);

/* 1, or 0 for a null list or data or no memory. */
int h_list_add_at_front(H_LIST_S *pList, void *pData);
int h_list_add_at_back(H_LIST_S *pList, void *pData);
int h_list_insert(H_LIST_S *pList, H_LIST_NODE_S *pAfter, void *pData);

/* The unlinked first node: the caller takes pData and frees the node. */
H_LIST_NODE_S *h_list_remove_from_front(H_LIST_S *pList);
void h_list_remove_from_front_no_lock(H_LIST_S *pList);
int h_list_remove_from_back(H_LIST_S *pList);
int h_list_remove(H_LIST_S *pList, H_LIST_NODE_S *pNode);
int h_list_remove_data(H_LIST_S *pList, void *pData);

int h_list_get_number_of_nodes(H_LIST_S *pList);
/* Free every node and its data (heap blocks); the list stays usable. */
int h_list_free_all_node(H_LIST_S *pList);
/* Free every node, its data, the lock and the list. */
void h_list_free_container(H_LIST_S *pList);

/* Walks: start takes the lock (also when it returns null), end releases it. */
H_LIST_NODE_S *h_list_lookup_start(H_LIST_S *pList);
H_LIST_NODE_S *h_list_lookup_next(H_LIST_S *pList, H_LIST_NODE_S *pNode);
int h_list_lookup_end(H_LIST_S *pList);
H_LIST_NODE_S *h_list_lookback_start(H_LIST_S *pList);
H_LIST_NODE_S *h_list_lookback_next(H_LIST_S *pList, H_LIST_NODE_S *pNode);
int h_list_lookback_end(H_LIST_S *pList);

H_LIST_NODE_S *h_list_get_from_front(H_LIST_S *pList);
H_LIST_NODE_S *h_list_get_from_back(H_LIST_S *pList);
int h_list_is_empty(H_LIST_S *pList);

#ifdef __cplusplus
}
#endif

#endif /* H_LIST_H */
