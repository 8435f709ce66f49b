// The plug-in's start: the handle it keeps and the shared memory segment of
// key FV_BUF_KEY. The segment is the host's, so these cases hold a CTest lock
// on it and remove it before and after each case.
#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <array>

#include "isp_stats_stub.h"
#include "support/stdout_of.h"
#include "vx_af.h"

namespace {

void remove_segment() {
    const int id = shmget(FV_BUF_KEY, 0, 0);
    if (id >= 0) shmctl(id, IPC_RMID, nullptr);
}

HW_U64 three(int, int) { return 3; }

class AfInit : public testing::Test {
protected:
    void SetUp() override {
        remove_segment();
        afstub::stub() = afstub::Stub{};
        afstub::fill_cells(afstub::stub().stats, three, three);
    }
    void TearDown() override {
        VX_AfExit(0);
        remove_segment();
    }
    // A segment made ahead with owner access, which VX_AfInit then opens.
    static void make_segment(size_t size) { ASSERT_GE(shmget(FV_BUF_KEY, size, IPC_CREAT | 0600), 0); }
    static bool cells_zero() {
        FV_CELL_S c;
        memset(&c, 0xEE, sizeof c);
        EXPECT_EQ(VX_AfCtrl(0, AFCtrlGetAFCell, &c), 0);
        const FV_CELL_S z{};
        return memcmp(&c, &z, sizeof c) == 0;
    }
    static void read_once() {
        std::array<VX_UINT32, MAX_AF_WINDOW> v{};
        ASSERT_EQ(VX_AfCtrl(0, AFCtrlRead, v.data()), 0);
    }
};

TEST_F(AfInit, CreatesTheSegmentOfItsKeyWithoutPermissionBits) {
    VX_AfInit(0, nullptr);  // the attach needs privileges on a segment without permission bits
    const int id = shmget(FV_BUF_KEY, 0, 0);
    ASSERT_GE(id, 0);
    shmid_ds ds{};
    ASSERT_EQ(shmctl(id, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.shm_segsz, 20u);
    EXPECT_EQ(ds.shm_perm.mode & 0777, 0u);
}

TEST_F(AfInit, OpensAnExistingSegmentAndClearsTheCells) {
    make_segment(FV_BUF_SIZE);
    read_once();
    ASSERT_FALSE(cells_zero());
    EXPECT_EQ(vxtest::stdout_of([] { EXPECT_EQ(VX_AfInit(0, nullptr), 0); }), "");
    EXPECT_TRUE(cells_zero());
}

TEST_F(AfInit, AnotherHandleLocksOutHandle0UntilExit) {
    make_segment(FV_BUF_SIZE);
    ASSERT_EQ(VX_AfInit(7, nullptr), 0);
    std::array<VX_UINT32, MAX_AF_WINDOW> v{};
    EXPECT_EQ(VX_AfCtrl(0, AFCtrlRead, v.data()), -1);
    EXPECT_EQ(VX_AfCtrl(7, AFCtrlRead, v.data()), 0);
    EXPECT_EQ(VX_AfExit(7), 0);
    EXPECT_EQ(VX_AfCtrl(7, AFCtrlRead, v.data()), -1);
    EXPECT_EQ(VX_AfCtrl(0, AFCtrlRead, v.data()), 0);
    EXPECT_EQ(VX_AfExit(3), 0);  // the handle given to exit does not matter
    EXPECT_EQ(VX_AfCtrl(0, AFCtrlRead, v.data()), 0);
}

TEST_F(AfInit, ASegmentThatCannotBeOpenedFailsButKeepsTheHandle) {
    make_segment(4);  // too small for the plug-in's 20 bytes
    read_once();
    EXPECT_EQ(vxtest::stdout_of([] { EXPECT_EQ(VX_AfInit(5, nullptr), -1); }), "fv shmget error \n");
    std::array<VX_UINT32, MAX_AF_WINDOW> v{};
    EXPECT_EQ(VX_AfCtrl(0, AFCtrlRead, v.data()), -1);
    FV_CELL_S c{};
    ASSERT_EQ(VX_AfCtrl(5, AFCtrlGetAFCell, &c), 0);
    EXPECT_EQ(c.af_h_d1[0][0], 0u);  // 3 >> 4: the cells stay those of the read
    EXPECT_EQ(VX_AfExit(5), 0);
}

}  // namespace
