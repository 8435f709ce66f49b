// The camera state record: initial values and the storage-use answer.
#include <gtest/gtest.h>

#include <cstring>

#include "sim.h"
#include "vx_camera_state.h"

namespace {

// Seeds a full record, runs the set, init and get calls on it, and compares the words, so one left
// alone shows as clearly as one written.
struct CameraStateTest : ::testing::Test {
    vxsim::Sandbox sb;
};

TEST_F(CameraStateTest, InitSetsItsWordsAndLeavesTheLastThree) {
    VX_CAMERA_STATE_S s;
    // Word i starts as 100 + i, which matches none of the values init stores, so 135 to 137
    // afterwards prove words 35 to 37 were skipped.
    for (int i = 0; i < VX_CAMERA_STATE_WORDS; ++i) s.as32Word[i] = 100 + i;
    setCameraState(&s);
    initCameraState();
    VX_CAMERA_STATE_S got{};
    EXPECT_EQ(getCameraState(&got), &got);
    const VX_INT32 want[VX_CAMERA_STATE_WORDS] = {
        0,   0,   0,   0, 0, 0, 0, 0, 0, 0,  // 0-9
        2,   0,   3,   0, 0, 0, 0, 0, 0, 0,  // 10-19
        0,   0,   1,   0, 0, 0, 0, 0, 0, 0,  // 20-29
        0,   0,   0,   0, 2,                 // 30-34
        135, 136, 137,                       // 35-37 as they were
    };
    for (int i = 0; i < VX_CAMERA_STATE_WORDS; ++i) EXPECT_EQ(got.as32Word[i], want[i]) << "word " << i;
}

TEST_F(CameraStateTest, StorageUseFollowsWord32AndChangesNothing) {
    struct Case {
        VX_INT32 word32;
        VX_INT32 want;
    };
    // A 1 answers 0, while 0 and 2 both answer 2, so 2 is not treated as a variant of 1.
    for (const Case& c : {Case{1, 0}, Case{0, 2}, Case{2, 2}}) {
        initCameraState();
        VX_CAMERA_STATE_S s{};
        getCameraState(&s);
        s.as32Word[32] = c.word32;
        setCameraState(&s);
        EXPECT_EQ(upDateUseOfStorage(), c.want) << c.word32;
        VX_CAMERA_STATE_S after{};
        getCameraState(&after);
        EXPECT_EQ(0, memcmp(&after, &s, sizeof s));
    }
}

}  // namespace
