// The USB camera's frame cache: page-aligned frame buffers that circulate
// between a free queue and an ok (ready) queue. Producers fill free nodes and
// queue them as ready; the gadget lends ready nodes to the video node as
// user-pointer buffers, so a frame is copied once, into its node.
#ifndef VX_UVC_CACHE_H
#define VX_UVC_CACHE_H

#include <pthread.h>

#include <atomic>

#include "vx_type.h"

typedef struct frame_node {
    VX_UINT8* mem;   // page-aligned
    VX_UINT32 size;  // usable bytes of mem: the buffer size rounded up to whole pages
    VX_UINT32 len;   // bytes of frame data (0 while free)
    struct frame_node* next;
} frame_node_t;

typedef struct {
    frame_node_t* head;
    frame_node_t* tail;
    VX_UINT32 count;
} frame_cache_t;

typedef struct {
    frame_cache_t* cache;
    pthread_mutex_t lock;
    pthread_cond_t cond;
} frame_queue_t;

// One piece of a frame; an encoder hands a frame over in up to two pieces.
typedef struct {
    const VX_VOID* pData;
    VX_UINT32 u32Len;
} frame_seg_t;

typedef struct {
    frame_queue_t* ok_queue;    // frames ready to send, oldest first
    frame_queue_t* free_queue;  // empty nodes
    // Every node made, wherever it is now (a queue or lent to the video node),
    // so the cache can release them all.
    frame_node_t** nodes;
    VX_UINT32 node_count;
    // A copy of the frame the picture is frozen on, sent again while frozen.
    VX_UINT8* held;
    VX_UINT32 held_len;
    std::atomic<VX_UINT32> frames_oversize;  // frames longer than a node, dropped (a cut JPEG is corrupt)
    std::atomic<VX_UINT32> frames_dropped;   // frames that found no free node
} uvc_cache_t;

extern std::atomic<uvc_cache_t*> g_uvc_cache;

// Creates the cache ("uvc:imagesize" bytes a node, "uvc:cache_count" nodes);
// 0, or -1 (no cache). A cache that exists is kept.
VX_INT32 create_uvc_cache(VX_VOID);
// Releases every node, lent ones included, and the cache.
VX_VOID destroy_uvc_cache(VX_VOID);
uvc_cache_t* uvc_cache_get(VX_VOID);

VX_INT32 put_node_to_queue(frame_queue_t* queue, frame_node_t* node);
// The head node, or -1 when the queue is empty.
VX_INT32 get_node_from_queue(frame_queue_t* queue, frame_node_t** node);
VX_UINT32 queue_count(frame_queue_t* queue);
// Every ready node back to the free queue, emptied.
VX_VOID clear_ok_queue(VX_VOID);

// Producer side: copies a frame from its pieces into a free node and queues
// it as ready. 0, or -1 when the frame is dropped: no cache, no free node,
// or longer than a node (counted in frames_oversize).
VX_INT32 uvc_cache_put_frame(const frame_seg_t* segs, VX_INT32 count);
// Keeps a copy of a frame so that it can be sent again while the picture is
// frozen, after the encoder has taken the frame back; -1 (nothing held) for a
// frame longer than a node.
VX_INT32 uvc_cache_hold_frame(const frame_seg_t* segs, VX_INT32 count);
// Queues the held copy; -1 without one, or when no node is free.
VX_INT32 uvc_cache_put_held(VX_VOID);
VX_VOID uvc_cache_drop_held(VX_VOID);

// Releases every node of the free queue, then of the ok queue, with its
// memory; nodes lent to the video node stay. 0.
VX_INT32 clear_uvc_cache(VX_VOID);
// Does nothing; -1.
VX_INT32 wait_queue(VX_VOID);
// Prints the node's first 6 bytes to standard error.
VX_VOID debug_dump_node(const frame_node_t* node);

// The multi-payload framing: a 26-byte header at the start of mem (0, 1, 22,
// 0, the 32-bit value, 14 zero bytes, the payload size), all little-endian.
#define UVC_MULTI_PAYLOAD_HEADER 26
// Writes the header (payload size 0) and adds its 26 bytes to len.
VX_VOID add_multi_payload_header(frame_node_t* node, VX_UINT32 u32Value);
// Writes len - 26 into the header's size field.
VX_VOID set_multi_payload_size(frame_node_t* node);

#endif
