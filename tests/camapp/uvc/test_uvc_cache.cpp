// The frame cache: sizes from the configuration file, the queues, the
// producers' copy (oversize frames dropped), the frozen-frame copy and the
// helpers around the nodes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sim.h"
#include "support/stdout_of.h"
#include "vx_uvc_cache.h"
#include "vx_uvc_conf.h"

namespace {

struct UvcCacheTest : ::testing::Test {
    vxsim::Sandbox sb;
    void SetUp() override { ASSERT_EQ(Vx_Config_Svc_Creat(VX_UVC_CONF_FILE), 0); }
    void TearDown() override {
        destroy_uvc_cache();
        Vx_Config_Svc_Release();
    }
    uvc_cache_t* make() {
        EXPECT_EQ(create_uvc_cache(), 0);
        return uvc_cache_get();
    }
    static std::vector<frame_node_t*> take_all(frame_queue_t* q) {
        std::vector<frame_node_t*> v;
        frame_node_t* n = nullptr;
        while (get_node_from_queue(q, &n) == 0) v.push_back(n);
        return v;
    }
    static std::string text_of(const frame_node_t* n) { return std::string(reinterpret_cast<char*>(n->mem), n->len); }
};

TEST_F(UvcCacheTest, NodeSizeAndCountComeFromTheFileRoundedToPages) {
    struct Case {
        const char* conf;
        uint32_t size, count;
    };
    const Case cases[] = {
        {nullptr, 1843200, 6},  // no file: already whole 4096-byte pages
        {"[uvc]\nimagesize = 1000000\n", 1003520, 6},
        {"[uvc]\nimagesize = 4096\ncache_count = 3\n", 4096, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conf ? c.conf : "no file");
        if (c.conf) vxsim::write_file(VX_UVC_CONF_FILE, c.conf);
        std::string out = vxtest::stdout_of([&] { make(); });
        uvc_cache_t* cache = uvc_cache_get();
        ASSERT_NE(cache, nullptr);
        EXPECT_NE(out.find("buffer_size = "), std::string::npos);
        std::vector<frame_node_t*> nodes = take_all(cache->free_queue);
        ASSERT_EQ(nodes.size(), c.count);
        for (frame_node_t* n : nodes) {
            EXPECT_EQ(n->size, c.size);
            EXPECT_EQ(n->len, 0u);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(n->mem) % 4096, 0u);
            put_node_to_queue(cache->free_queue, n);
        }
        EXPECT_EQ(queue_count(cache->ok_queue), 0u);
        destroy_uvc_cache();
    }
}

TEST_F(UvcCacheTest, QueuesAreFirstInFirstOut) {
    uvc_cache_t* cache = make();
    std::vector<frame_node_t*> nodes = take_all(cache->free_queue);
    frame_node_t* none = nullptr;
    EXPECT_EQ(get_node_from_queue(cache->free_queue, &none), -1);
    EXPECT_EQ(queue_count(cache->free_queue), 0u);
    EXPECT_EQ(cache->free_queue->cache->head, nullptr);
    EXPECT_EQ(cache->free_queue->cache->tail, nullptr);

    for (int i : {2, 0, 1}) put_node_to_queue(cache->ok_queue, nodes[i]);
    EXPECT_EQ(queue_count(cache->ok_queue), 3u);
    EXPECT_EQ(take_all(cache->ok_queue), (std::vector<frame_node_t*>{nodes[2], nodes[0], nodes[1]}));
    EXPECT_EQ(cache->ok_queue->cache->head, nullptr);
    EXPECT_EQ(cache->ok_queue->cache->tail, nullptr);
    EXPECT_EQ(cache->ok_queue->cache->count, 0u);
    for (frame_node_t* n : nodes) put_node_to_queue(cache->free_queue, n);
}

TEST_F(UvcCacheTest, ClearingTheOkQueueEmptiesItsNodesIntoTheFreeQueue) {
    uvc_cache_t* cache = make();
    const frame_seg_t seg = {"frame", 5};
    for (int i = 0; i < 3; ++i) ASSERT_EQ(uvc_cache_put_frame(&seg, 1), 0);
    EXPECT_EQ(queue_count(cache->free_queue), 3u);
    clear_ok_queue();
    EXPECT_EQ(queue_count(cache->ok_queue), 0u);
    std::vector<frame_node_t*> free_nodes = take_all(cache->free_queue);
    EXPECT_EQ(free_nodes.size(), 6u);
    for (frame_node_t* n : free_nodes) EXPECT_EQ(n->len, 0u);
}

TEST_F(UvcCacheTest, FramesAreCopiedFromTheirPiecesAndOversizeOnesDropped) {
    vxsim::write_file(VX_UVC_CONF_FILE, "[uvc]\nimagesize = 4096\ncache_count = 2\n");
    uvc_cache_t* cache = make();
    const std::string head = "JPEG-head|", tail = "tail";
    const frame_seg_t two[] = {{head.data(), uint32_t(head.size())}, {tail.data(), uint32_t(tail.size())}};
    ASSERT_EQ(uvc_cache_put_frame(two, 2), 0);

    // An encoder frame larger than a node: a cut JPEG would be a corrupt
    // frame, so none is sent, nor held for a freeze; exactly a node's size fits.
    const std::string big(4097, 'x');
    const frame_seg_t over[] = {{big.data(), 3000}, {big.data() + 3000, 1097}};
    EXPECT_EQ(uvc_cache_put_frame(over, 2), -1);
    EXPECT_EQ(uvc_cache_hold_frame(over, 2), -1);
    EXPECT_EQ(uvc_cache_put_held(), -1);
    EXPECT_EQ(cache->frames_oversize.load(), 2u);
    EXPECT_EQ(queue_count(cache->free_queue), 1u);
    const frame_seg_t whole = {big.data(), 4096};
    ASSERT_EQ(uvc_cache_put_frame(&whole, 1), 0);

    // No node left: the frame is dropped.
    EXPECT_EQ(uvc_cache_put_frame(two, 2), -1);
    EXPECT_EQ(cache->frames_dropped.load(), 1u);
    EXPECT_EQ(cache->frames_oversize.load(), 2u);

    std::vector<frame_node_t*> ok = take_all(cache->ok_queue);
    ASSERT_EQ(ok.size(), 2u);
    EXPECT_EQ(text_of(ok[0]), "JPEG-head|tail");
    EXPECT_EQ(text_of(ok[1]), big.substr(0, 4096));
    for (frame_node_t* n : ok) put_node_to_queue(cache->free_queue, n);
}

// The helpers nothing in the camera calls: the multi-payload header, the
// node dump, the release of the queued nodes.
TEST_F(UvcCacheTest, MultiPayloadHeaderDumpAndClear) {
    uvc_cache_t* cache = make();
    frame_node_t* node = nullptr;
    ASSERT_EQ(get_node_from_queue(cache->free_queue, &node), 0);
    add_multi_payload_header(node, 0x11223344);
    EXPECT_EQ(node->len, 26u);
    memset(node->mem + 26, 0xAB, 1000);
    node->len += 1000;
    set_multi_payload_size(node);
    EXPECT_EQ(std::vector<uint8_t>(node->mem, node->mem + 26),
              (std::vector<uint8_t>{0, 1, 22, 0, 0x44, 0x33, 0x22, 0x11, 0, 0,    0,    0, 0,
                                    0, 0, 0,  0, 0,    0,    0,    0,    0, 0xE8, 0x03, 0, 0}));
    EXPECT_EQ(vxtest::stderr_of([&] { debug_dump_node(node); }), "0x00 0x01 0x16 0x00 0x44 0x33\n");
    EXPECT_EQ(wait_queue(), -1);

    // One node lent (held here), two ready, three free: the clear releases
    // the five queued ones with their memory and keeps the lent one.
    const frame_seg_t seg = {"frame", 5};
    ASSERT_EQ(uvc_cache_put_frame(&seg, 1), 0);
    ASSERT_EQ(uvc_cache_put_frame(&seg, 1), 0);
    EXPECT_EQ(clear_uvc_cache(), 0);
    EXPECT_EQ(queue_count(cache->free_queue), 0u);
    EXPECT_EQ(queue_count(cache->ok_queue), 0u);
    ASSERT_EQ(cache->node_count, 1u);
    EXPECT_EQ(cache->nodes[0], node);
    EXPECT_EQ(uvc_cache_put_frame(&seg, 1), -1);
    put_node_to_queue(cache->free_queue, node);
    EXPECT_EQ(uvc_cache_put_frame(&seg, 1), 0);
}

TEST_F(UvcCacheTest, WithoutACacheFramesAreDropped) {
    const frame_seg_t seg = {"x", 1};
    EXPECT_EQ(uvc_cache_put_frame(&seg, 1), -1);
    EXPECT_EQ(uvc_cache_hold_frame(&seg, 1), -1);
    EXPECT_EQ(uvc_cache_put_held(), -1);
    clear_ok_queue();
}

TEST_F(UvcCacheTest, TheFrozenFrameIsSentFromTheCacheOwnCopy) {
    uvc_cache_t* cache = make();
    EXPECT_EQ(uvc_cache_put_held(), -1);  // nothing held yet

    // The encoder's frame buffer is taken back (and reused) right after the hold.
    std::string encoder = "frozen page";
    const frame_seg_t seg = {encoder.data(), uint32_t(encoder.size())};
    ASSERT_EQ(uvc_cache_hold_frame(&seg, 1), 0);
    encoder.assign(encoder.size(), '\0');

    ASSERT_EQ(uvc_cache_put_held(), 0);
    ASSERT_EQ(uvc_cache_put_held(), 0);
    std::vector<frame_node_t*> ok = take_all(cache->ok_queue);
    ASSERT_EQ(ok.size(), 2u);
    for (frame_node_t* n : ok) {
        EXPECT_EQ(text_of(n), "frozen page");
        put_node_to_queue(cache->free_queue, n);
    }
    uvc_cache_drop_held();
    EXPECT_EQ(uvc_cache_put_held(), -1);
}

TEST_F(UvcCacheTest, ASecondCreateKeepsTheCacheAndDestroyReleasesLentNodes) {
    uvc_cache_t* cache = make();
    EXPECT_EQ(create_uvc_cache(), 0);
    EXPECT_EQ(uvc_cache_get(), cache);

    // Two nodes out of both queues, as the video node holds them: the cache
    // still releases them (the leak check of the sanitizer build sees it).
    frame_node_t* lent[2];
    ASSERT_EQ(get_node_from_queue(cache->free_queue, &lent[0]), 0);
    ASSERT_EQ(get_node_from_queue(cache->free_queue, &lent[1]), 0);
    destroy_uvc_cache();
    EXPECT_EQ(uvc_cache_get(), nullptr);
    destroy_uvc_cache();

    // A start after the release makes a new cache.
    ASSERT_EQ(create_uvc_cache(), 0);
    EXPECT_EQ(queue_count(uvc_cache_get()->free_queue), 6u);
}

}  // namespace
