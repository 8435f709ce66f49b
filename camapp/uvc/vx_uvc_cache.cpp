/*
 * Moves video frames from producers to the gadget through a fixed set of preallocated nodes that
 * circulate between two mutex-guarded first-in, first-out queues. A producer takes a node from
 * free_queue, fills it without holding a lock and appends it to ok_queue; the consumer has to give
 * the node back to free_queue, or later frames are dropped for want of one. The frozen-frame copy
 * lies outside both queues and enters the same path when it is sent again. create_uvc_cache must
 * run first, since the other calls find the cache through g_uvc_cache and fail or do nothing while
 * it is null.
 */
#include "vx_uvc_cache.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <new>

#include "vx_uvc_conf.h"

// Set once the cache is completely built and cleared before it is torn down. The atomic covers the
// pointer alone, so users of the cache must have finished before destroy_uvc_cache runs.
std::atomic<uvc_cache_t*> g_uvc_cache{nullptr};

namespace {

const VX_INT32 kDefaultImageSize = 1843200;
const VX_INT32 kDefaultCacheCount = 6;

// Value-initialisation zeroes head, tail and count, so the queue starts empty. On failure nothing
// stays allocated and null is returned.
frame_queue_t* init_queue(VX_VOID) {
    frame_queue_t* q = new (std::nothrow) frame_queue_t();
    if (!q) return nullptr;
    q->cache = new (std::nothrow) frame_cache_t();
    if (!q->cache) {
        fprintf(stderr, "malloc frame cache failure\n");
        delete q;
        return nullptr;
    }
    pthread_mutex_init(&q->lock, nullptr);
    pthread_cond_init(&q->cond, nullptr);
    return q;
}

// Leaves the queued nodes alone: they belong to the cache's nodes array and are freed from there.
// Null is accepted, which create_uvc_cache relies on when its first queue could not be made.
VX_VOID release_queue(frame_queue_t* q) {
    if (!q) return;
    pthread_mutex_destroy(&q->lock);
    pthread_cond_destroy(&q->cond);
    delete q->cache;
    delete q;
}

bool lock_queue(frame_queue_t* q) {
    if (pthread_mutex_lock(&q->lock) == 0) return true;
    fprintf(stderr, "failed to lock frame cache\n");
    return false;
}

// The caller holds the queue's lock. The old link is cleared first because the node becomes the
// tail.
VX_VOID put_frame_into_cache(frame_cache_t* c, frame_node_t* node) {
    node->next = nullptr;
    c->count++;
    if (c->tail) {
        c->tail->next = node;
        c->tail = node;
    } else {
        c->head = c->tail = node;
    }
}

// The caller holds the queue's lock. On an empty queue *node becomes null and the call fails,
// which is what ends the draining loops.
VX_INT32 get_frame_from_cache(frame_cache_t* c, frame_node_t** node) {
    *node = c->head;
    if (!c->head) return VX_FAILURE;
    if (c->head->next) {
        c->head = c->head->next;
        c->count--;
    } else {
        // The last node leaves, so the tail must go too; otherwise the next append would link
        // behind a node that is no longer queued.
        c->head = c->tail = nullptr;
        c->count = 0;
    }
    (*node)->next = nullptr;
    return VX_SUCCESS;
}

VX_VOID free_node(frame_node_t* node) {
    free(node->mem);
    delete node;
}

// An allocation failure ends the list early and keeps the nodes made so far, so the cache may run
// with fewer than asked. Such an early return also leaves held null, and then no frame can be
// frozen.
VX_VOID create_cache_node_list(uvc_cache_t* cache, VX_UINT32 size, VX_UINT32 count) {
    const VX_UINT32 page = VX_UINT32(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: with 4096-byte pages 5000 becomes 9095 / 4096 = 2 pages, 8192
    // bytes, while the default 1843200 is exactly 450 pages and stays as it is.
    const VX_UINT32 rounded = (size + page - 1) / page * page;
    cache->nodes = new (std::nothrow) frame_node_t*[count]();
    if (!cache->nodes) return;
    for (VX_UINT32 i = 0; i < count; ++i) {
        frame_node_t* node = new (std::nothrow) frame_node_t();
        if (!node) {
            fprintf(stderr, "failed to malloc frame_node_t\n");
            return;
        }
        VX_VOID* mem = nullptr;
        if (posix_memalign(&mem, page, rounded) != 0) {
            fprintf(stderr, "failed to malloc frame_node_t->mem field\n");
            delete node;
            return;
        }
        node->mem = static_cast<VX_UINT8*>(mem);
        node->size = rounded;
        cache->nodes[cache->node_count++] = node;
        put_node_to_queue(cache->free_queue, node);
    }
    // The frozen-frame copy: allocated now so that streaming allocates nothing.
    VX_VOID* held = nullptr;
    if (posix_memalign(&held, page, rounded) == 0) cache->held = static_cast<VX_UINT8*>(held);
}

VX_UINT64 frame_length(const frame_seg_t* segs, VX_INT32 count) {
    // Summed in 64 bits so that large 32-bit lengths cannot wrap round and pass the size check.
    VX_UINT64 len = 0;
    for (VX_INT32 i = 0; i < count; ++i)
        if (segs[i].pData) len += segs[i].u32Len;
    return len;
}

// A frame that does not fit a node is counted; the caller drops it.
bool fits(uvc_cache_t* cache, const frame_seg_t* segs, VX_INT32 count) {
    // All nodes have the same size, so the first one speaks for the rest. Without nodes the check
    // passes, and put_filled then counts the frame as dropped instead of oversize.
    if (!cache->node_count || frame_length(segs, count) <= cache->nodes[0]->size) return true;
    cache->frames_oversize++;
    return false;
}

// Copies the pieces into dst, which has room for all of them.
VX_UINT32 copy_segments(VX_UINT8* dst, const frame_seg_t* segs, VX_INT32 count) {
    VX_UINT32 len = 0;
    for (VX_INT32 i = 0; i < count; ++i) {
        if (!segs[i].pData || !segs[i].u32Len) continue;
        memcpy(dst + len, segs[i].pData, segs[i].u32Len);
        len += segs[i].u32Len;
    }
    return len;
}

// Shifting out single bytes makes the result independent of the processor's byte order and of
// alignment: 0x01020304 is stored as 04 03 02 01.
VX_VOID put_le32(VX_UINT8* p, VX_UINT32 v) {
    for (VX_INT32 i = 0; i < 4; ++i) p[i] = VX_UINT8(v >> (8 * i));
}

// Takes every node out of the queue under its lock and releases it; the
// cache's list of nodes keeps only those elsewhere (lent to the video node).
VX_VOID release_queue_nodes(uvc_cache_t* cache, frame_queue_t* q) {
    if (!lock_queue(q)) return;
    frame_node_t* node = nullptr;
    while (get_frame_from_cache(q->cache, &node) == 0) {
        for (VX_UINT32 i = 0; i < cache->node_count; ++i)
            if (cache->nodes[i] == node) {
                // The last entry fills the gap: with 6 nodes and a match at index 2, entry 5 moves
                // to 2 and 5 remain. The node must leave the array before it is freed, or
                // destroy_uvc_cache would free it again.
                cache->nodes[i] = cache->nodes[--cache->node_count];
                break;
            }
        free_node(node);
    }
    pthread_mutex_unlock(&q->lock);
}

// Takes a free node, fills it and queues it as ready; the frame is dropped without one.
template <class Fill>
VX_INT32 put_filled(uvc_cache_t* cache, Fill fill) {
    frame_node_t* node = nullptr;
    if (!cache || get_node_from_queue(cache->free_queue, &node) != 0) {
        if (cache) cache->frames_dropped++;
        return VX_FAILURE;
    }
    // The node is in neither queue here, so the copy runs without a lock and does not hold up the
    // other side.
    node->len = fill(node);
    return put_node_to_queue(cache->ok_queue, node);
}

}  // namespace

VX_INT32 create_uvc_cache(VX_VOID) {
    if (g_uvc_cache.load()) return VX_SUCCESS;
    uvc_cache_t* cache = new (std::nothrow) uvc_cache_t();
    if (!cache) {
        fprintf(stderr, "malloc uvc_cache failure\n");
        return VX_FAILURE;
    }
    cache->ok_queue = init_queue();
    if (!cache->ok_queue) fprintf(stderr, "malloc ok_queue failure \n");
    cache->free_queue = cache->ok_queue ? init_queue() : nullptr;
    if (cache->ok_queue && !cache->free_queue) fprintf(stderr, "malloc free_queue failure\n");
    if (!cache->ok_queue || !cache->free_queue) {
        // If either queue is missing then free_queue is null, as it is tried after ok_queue;
        // ok_queue is the one that may need releasing.
        release_queue(cache->ok_queue);
        fprintf(stderr, "init uvc cache failure\n");
        delete cache;
        return VX_FAILURE;
    }
    VX_INT32 size = Vx_Config_Get_Value("uvc:imagesize", kDefaultImageSize);
    VX_INT32 count = Vx_Config_Get_Value("uvc:cache_count", kDefaultCacheCount);
    printf("buffer_size = %d cache_count= %d\n", size, count);
    // Negative settings become 0. A count of 0 still gives a cache, one that drops each frame put
    // into it.
    create_cache_node_list(cache, size > 0 ? VX_UINT32(size) : 0, count > 0 ? VX_UINT32(count) : 0);
    g_uvc_cache.store(cache);
    return VX_SUCCESS;
}

VX_VOID destroy_uvc_cache(VX_VOID) {
    // Taking the pointer out first lets a second call return at once and makes later lookups see
    // no cache.
    uvc_cache_t* cache = g_uvc_cache.exchange(nullptr);
    if (!cache) return;
    for (VX_UINT32 i = 0; i < cache->node_count; ++i) free_node(cache->nodes[i]);
    delete[] cache->nodes;
    free(cache->held);
    release_queue(cache->ok_queue);
    release_queue(cache->free_queue);
    delete cache;
}

uvc_cache_t* uvc_cache_get(VX_VOID) { return g_uvc_cache.load(); }

VX_INT32 put_node_to_queue(frame_queue_t* queue, frame_node_t* node) {
    if (!queue || !node || !lock_queue(queue)) return VX_FAILURE;
    put_frame_into_cache(queue->cache, node);
    pthread_mutex_unlock(&queue->lock);
    return VX_SUCCESS;
}

VX_INT32 get_node_from_queue(frame_queue_t* queue, frame_node_t** node) {
    if (!queue || !node || !lock_queue(queue)) return VX_FAILURE;
    VX_INT32 r = get_frame_from_cache(queue->cache, node);
    pthread_mutex_unlock(&queue->lock);
    return r;
}

VX_UINT32 queue_count(frame_queue_t* queue) {
    if (!queue || !lock_queue(queue)) return 0;
    VX_UINT32 n = queue->cache->count;
    pthread_mutex_unlock(&queue->lock);
    return n;
}

VX_VOID clear_ok_queue(VX_VOID) {
    uvc_cache_t* cache = g_uvc_cache.load();
    if (!cache) return;
    frame_node_t* node = nullptr;
    // Each call takes and releases one queue's lock, so the two locks are not held together and no
    // lock order is needed.
    while (get_node_from_queue(cache->ok_queue, &node) == 0) {
        node->len = 0;
        put_node_to_queue(cache->free_queue, node);
    }
}

VX_INT32 uvc_cache_put_frame(const frame_seg_t* segs, VX_INT32 count) {
    uvc_cache_t* cache = g_uvc_cache.load();
    // A null cache goes on to put_filled, which fails without counting anything.
    if (cache && !fits(cache, segs, count)) return VX_FAILURE;
    return put_filled(cache, [&](frame_node_t* node) { return copy_segments(node->mem, segs, count); });
}

VX_INT32 uvc_cache_hold_frame(const frame_seg_t* segs, VX_INT32 count) {
    uvc_cache_t* cache = g_uvc_cache.load();
    if (!cache || !cache->held) return VX_FAILURE;
    // Cleared before the size check, so a frame that does not fit leaves nothing held instead of
    // the previous picture.
    cache->held_len = 0;
    if (!fits(cache, segs, count)) return VX_FAILURE;
    cache->held_len = copy_segments(cache->held, segs, count);
    return VX_SUCCESS;
}

VX_INT32 uvc_cache_put_held(VX_VOID) {
    uvc_cache_t* cache = g_uvc_cache.load();
    if (!cache || !cache->held_len) return VX_FAILURE;
    return put_filled(cache, [&](frame_node_t* node) {
        // The held copy is kept, so it can be queued repeatedly until it is dropped or replaced.
        memcpy(node->mem, cache->held, cache->held_len);
        return cache->held_len;
    });
}

VX_VOID uvc_cache_drop_held(VX_VOID) {
    uvc_cache_t* cache = g_uvc_cache.load();
    if (cache) cache->held_len = 0;
}

VX_INT32 clear_uvc_cache(VX_VOID) {
    uvc_cache_t* cache = g_uvc_cache.load();
    if (!cache) return VX_SUCCESS;
    // The queues themselves survive; puts fail afterwards until a lent node returns to the free
    // queue.
    release_queue_nodes(cache, cache->free_queue);
    release_queue_nodes(cache, cache->ok_queue);
    return VX_SUCCESS;
}

VX_INT32 wait_queue(VX_VOID) { return VX_FAILURE; }

VX_VOID debug_dump_node(const frame_node_t* node) {
    const VX_UINT8* m = node->mem;
    fprintf(stderr, "0x%02x 0x%02x 0x%02x 0x%02x 0x%02x 0x%02x\n", m[0], m[1], m[2], m[3], m[4], m[5]);
}

VX_VOID add_multi_payload_header(frame_node_t* node, VX_UINT32 u32Value) {
    // Overwrites the first 26 bytes and moves nothing, so the frame data must already start at
    // offset 26. A len of 1000 becomes 1026.
    VX_UINT8* h = node->mem;
    memset(h, 0, UVC_MULTI_PAYLOAD_HEADER);
    h[1] = 1;
    h[2] = 22;
    put_le32(h + 4, u32Value);
    node->len += UVC_MULTI_PAYLOAD_HEADER;
}

VX_VOID set_multi_payload_size(frame_node_t* node) {
    // Expects len to include the header already: 1026 stores 1000 in bytes 22 to 25. A shorter len
    // stores 0 instead of wrapping round.
    put_le32(node->mem + 22, node->len > UVC_MULTI_PAYLOAD_HEADER ? node->len - UVC_MULTI_PAYLOAD_HEADER : 0);
}
