// The adjust-mode command channel: request lines from "/tmp/q40r_cmd",
// executed through the library, answered in "/tmp/q40r_cmd_return"; and the
// files it refuses, since anyone can write in /tmp.
#include <sys/stat.h>
#include <unistd.h>

#include "lens_board.h"

namespace {

const char *const kRequest = "/tmp/q40r_cmd";
const char *const kResponse = "/tmp/q40r_cmd_return";

Packet cmd(std::initializer_list<uint8_t> body) { return drv_cmd(body); }

class AdjustMode : public LensCore {
protected:
    vxsim::VirtualClock clock;
    void SetUp() override {
        LensCore::SetUp();
        standin::clear();
        vxlens::store_clear_faults();
        vxsim::make_dirs("/tmp");
        ASSERT_TRUE(vxsim::write_file("/mnt/mmc/q40r_adj_mode", ""));
        std::string out = stdout_of([] { EXPECT_EQ(create_lens_cmd_task(), 0); });
        EXPECT_EQ(out, "[lensCmdTask] Create thread -- Q-40R Adjust Mode\n");
        ASSERT_TRUE(vxsim::clock_wait_sleepers(1));
    }
    void TearDown() override {
        // Fine steps: the bounded join polls each board millisecond, and the
        // ending thread needs real time between them to finish.
        vxsim::run_stepping([] { EXPECT_EQ(destroy_lens_cmd_task(), 0); });
        LensCore::TearDown();
    }
    // One pass of the channel's thread; what it printed.
    std::string pass() {
        return stdout_of([] {
            vxsim::clock_advance_ms(300);
            vxsim::clock_wait_sleepers(1);
        });
    }
    // Writes a request file, runs one pass; the response line, "" for none.
    std::string ask(const std::string &line) {
        vxsim::write_file(kRequest, line);
        vxsim::write_file(kResponse, "stale\n");
        printed = pass();
        EXPECT_FALSE(vxsim::exists(kRequest));
        std::string r = vxsim::read_file(kResponse);
        return r == "stale\n" ? "" : r;
    }
    static std::string host(const char *board) { return vxsim::host_path(board); }
    std::string printed;
};

TEST_F(AdjustMode, RequestsAreExecutedAndAnswered) {
    stCamInfo.u16ZoomPos = 0x4000;
    stCamInfo.u16FocusPos = 0x1234;
    setNdFilter(3);  // the ND filter out, whatever an earlier run left
    drain(MBXID_CAMERA);
    struct Case {
        std::string line;
        Packets posted;
        std::string response;
    };
    const std::string zeros = " 00000000 00000000 00000000 00000000\n";
    const Case cases[] = {
        {"Request 0xE0100 0x200\n", {cmd({0x07, 0x02})}, "Response 0x0e0100" + zeros},
        {"Request 0x800E0100 0x400\n", {}, "Response 0x800e0100 0x004000 00000000 00000000 00000000\n"},
        {"Request 0x800E0200 0x400", {}, "Response 0x800e0200 0x001234 00000000 00000000 00000000\n"},
        {"Request 0x800E0100 0x500\n", {}, "Response 0x800e0100 0xffffffff 00000000 00000000 00000000\n"},
        {"Request 0x12345 1\n", {}, "Response 0x012345 0xffffffff 00000000 00000000 00000000\n"},
        {"request 0xE0100 0x200\n", {}, ""},
        {"Request 0xE0100 0x400 0xFFFF\n", {}, "Response 0x0e0100" + zeros},
        {"Request 0xE0100 0x400 0xFFFE\n", {cmd({0x47, 0x0F, 0x0F, 0x0F, 0x0E})}, "Response 0x0e0100" + zeros},
        {"Request 0xE0100 0x200 0 0 0 7 8\n", {cmd({0x07, 0x02})}, "Response 0x0e0100" + zeros},
        {"Request 918016 0400\n", {cmd({0x08, 0x00})}, "Response 0x0e0200" + zeros},  // decimal, octal
        {"Request 0xE0200 0x999\n", {}, "Response 0x0e0200" + zeros},                 // no such row
        {"Request 0xE0600 0x200 2\n", {cmd({0xF5, 0x02})}, "Response 0x0e0600" + zeros},
        {"", {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ask(c.line), c.response);
        EXPECT_EQ(drain(MBXID_CAMERA), c.posted);
    }
}

TEST_F(AdjustMode, RequestsReachCamappTheMediaPlatformAndTheStore) {
    struct Case {
        std::string line;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"Request 0xE0600 0xAF 5", {"Vx_AE_ExpLock 1"}},
        {"Request 0xE0600 0xAF 7 5", {"Vx_2A_Set_Bright_Level 5"}},
        {"Request 0xE0600 0xAF 8 -2", {"Vx_2A_Set_3DNR -2"}},
        {"Request 0xE0900 0x100 2", {"AW_MPI_ISP_AE_SetMode 0 1"}},
        {"Request 0xE0900 0x100 3 1000", {"AW_MPI_ISP_AE_SetExposure 0 1000"}},
        {"Request 0xE0900 0x100 4 64", {"AW_MPI_ISP_AE_SetGain 0 64"}},
        {"Request 0xE0900 0x100 5 3", {"AW_MPI_ISP_AE_SetExposureBias 0 3"}},
        {"Request 0xE0100 0x600 170", {"Vx_SetDzoom 170"}},
        {"Request 0xE0100 0x600 -1", {}},  // refused by the bridge
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        standin::clear();
        ask(c.line);
        std::vector<std::string> got;
        for (const std::string &s : standin::calls())
            if (s.rfind("VX_AfCtrl", 0) != 0 && s != "Vx_Get_SystemStart") got.push_back(s);
        EXPECT_EQ(got, c.calls);
    }
    EXPECT_TRUE(printed.find("[kova] Vx_SetDzoom val error!!\n") != std::string::npos);

    vxlens::store_set_block(std::vector<uint8_t>(30, 0x33));
    ask("Request 0xE0600 0xAF 9 0x1FF");
    std::vector<uint8_t> want(22, 0x33);
    want.push_back(0xFF);
    want.resize(30, 0);
    EXPECT_EQ(vxlens::store_block(), want);
    ask("Request 0xE0600 0x100 0xE");  // the back-focus dump: its heads end in a carriage return alone
    EXPECT_NE(printed.find("------Vx_GetMotordata---------\r[0] 0x33\r\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("[21] 0x33\r\n------Lens BF Data---------\r[vari_org] 858993459\n"), std::string::npos)
        << printed;
    ask("Request 0xE0600 0xAF 10");
    EXPECT_TRUE(printed.find("[kova]LENS_CMD_ADJ_GET_MCU\nget_mcu_data[0]=255\nget_mcu_data[1]=0\n") !=
                std::string::npos);

    ask("Request 0xE0600 0x300 2 0x00010001 0x00020002");
    EXPECT_TRUE(printed.find("Tilt B: 1, 1, 2, 2\n") != std::string::npos) << printed;
}

// d2 and d3 carry a tilt window's start and end (row << 16 | column); a
// start past its end would be a window of no cell, which the plug-in cannot
// weigh: refused, the windows stay as they were.
TEST_F(AdjustMode, TiltWindowWhoseStartLiesPastItsEndIsRefused) {
    ask("Request 0xE0600 0x300 3 0x00010001 0x00020002");
    const std::vector<uint16_t> kept = standin::last_windows();
    for (const char *line : {"Request 0xE0600 0x300 1 0x00030001 0x00020002",     // rows 3 to 2
                             "Request 0xE0600 0x300 2 0x00010004 0x00020002",     // columns 4 to 2
                             "Request 0xE0600 0x300 3 0x00070007 0x00000000"}) {  // both
        SCOPED_TRACE(line);
        standin::clear();
        ask(line);
        EXPECT_NE(printed.find("[kova] set tilt param error\n"), std::string::npos) << printed;
        EXPECT_TRUE(standin::calls_of("VX_AfCtrl 6").empty());
        EXPECT_EQ(standin::last_windows(), kept);
    }
    // A window of one cell is a window.
    ask("Request 0xE0600 0x300 1 0x00040004 0x00040004");
    EXPECT_NE(printed.find("Tilt A: 4, 4, 4, 4\n"), std::string::npos) << printed;
}

// A thread busy past its bounded join keeps its stop asked for: no second
// thread starts while it runs, it takes no further request, and a later
// destroy joins it.
TEST_F(AdjustMode, ThreadThatMissesItsJoinIsStillStopped) {
    standin::hold("Vx_AE_ExpLock");
    vxsim::write_file(kRequest, "Request 0xE0600 0xAF 5");
    vxsim::clock_advance_ms(300);
    standin::wait_held();  // the thread is inside the request
    std::string o;
    o = stdout_of([] { vxsim::run_stepping([] { EXPECT_EQ(destroy_lens_cmd_task(), -1); }); });
    EXPECT_EQ(o, "[lensCmdTask] Failed.Can't destroy thread\n");
    EXPECT_TRUE(lens_cmd_task_alive());
    EXPECT_EQ(stdout_of([] { EXPECT_EQ(create_lens_cmd_task(), -1); }),
              "[lensCmdTask] Failed. The last thread still runs\n");
    vxsim::write_file(kRequest, "Request 0xE0100 0x200");
    standin::release();
    o = stdout_of([] { vxsim::run_stepping([] { EXPECT_EQ(destroy_lens_cmd_task(), 0); }); });
    EXPECT_EQ(o, "[lensCmdTask] Destroy thread\n");
    EXPECT_FALSE(lens_cmd_task_alive());
    EXPECT_TRUE(vxsim::exists(kRequest));  // not taken: the stop held
    EXPECT_TRUE(drain(MBXID_CAMERA).empty());
}

// ---- files the channel must not trust ----

TEST_F(AdjustMode, LinkPlantedAsTheRequestIsRemovedNotFollowed) {
    ASSERT_TRUE(vxsim::write_file("/mnt/app_data/other", "Request 0xE0100 0x200\n"));
    ASSERT_EQ(symlink(host("/mnt/app_data/other").c_str(), host(kRequest).c_str()), 0);
    EXPECT_EQ(pass(), "[lensCmdTask] Request file refused\n");
    EXPECT_TRUE(drain(MBXID_CAMERA).empty());
    struct stat st;
    EXPECT_NE(lstat(host(kRequest).c_str(), &st), 0);
    EXPECT_EQ(vxsim::read_file("/mnt/app_data/other"), "Request 0xE0100 0x200\n");
    EXPECT_FALSE(vxsim::exists(kResponse));
}

TEST_F(AdjustMode, RequestOthersCanWriteIsRefused) {
    ASSERT_TRUE(vxsim::write_file(kRequest, "Request 0xE0100 0x200\n"));
    ASSERT_EQ(chmod(host(kRequest).c_str(), 0666), 0);
    EXPECT_EQ(pass(), "[lensCmdTask] Request file refused\n");
    EXPECT_TRUE(drain(MBXID_CAMERA).empty());
    EXPECT_FALSE(vxsim::exists(kRequest));
    EXPECT_FALSE(vxsim::exists(kResponse));
}

TEST_F(AdjustMode, RequestOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    ASSERT_TRUE(vxsim::write_file(kRequest, "Request 0xE0100 0x200\n"));
    ASSERT_EQ(chown(host(kRequest).c_str(), 65534, 65534), 0);
    EXPECT_EQ(pass(), "[lensCmdTask] Request file refused\n");
    EXPECT_TRUE(drain(MBXID_CAMERA).empty());
}

TEST_F(AdjustMode, LinkPlantedAsTheResponseIsReplacedNotTruncated) {
    ASSERT_TRUE(vxsim::write_file("/mnt/app_data/victim", "keep me\n"));
    ASSERT_EQ(symlink(host("/mnt/app_data/victim").c_str(), host(kResponse).c_str()), 0);
    vxsim::write_file(kRequest, "Request 0x12345 1\n");
    pass();
    EXPECT_EQ(vxsim::read_file("/mnt/app_data/victim"), "keep me\n");
    struct stat st;
    ASSERT_EQ(lstat(host(kResponse).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(vxsim::read_file(kResponse), "Response 0x012345 0xffffffff 00000000 00000000 00000000\n");
}

// The channel's files are board files: their faults reach it.
TEST_F(AdjustMode, FileFaultsDropTheRequestOrTheResponse) {
    const struct {
        const char *name;
        vxsim::FileOp op;
        const char *path;
        bool warned;  // "Response not written"
        bool executed, answered;
    } kCases[] = {
        {"request unreadable", vxsim::FileOp::Read, kRequest, false, false, false},
        {"response not written", vxsim::FileOp::Write, kResponse, true, true, false},
        {"response not closed", vxsim::FileOp::Close, kResponse, true, true, true},
    };
    const std::string response = "Response 0x0e0100 00000000 00000000 00000000 00000000\n";
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        vxsim::fail_file(c.op, c.path, EIO, 1);
        EXPECT_EQ(ask("Request 0xE0100 0x200\n"), c.answered ? response : "");
        EXPECT_EQ(printed.find("[lensCmdTask] Response not written\n") != std::string::npos, c.warned);
        EXPECT_EQ(drain(MBXID_CAMERA), c.executed ? Packets{cmd({0x07, 0x02})} : Packets{});
        vxsim::clear_file_faults();
    }
}

TEST(AdjustModeStart, WithoutTheMarkerThereIsNoChannel) {
    vxsim::Sandbox sandbox;
    EXPECT_EQ(stdout_of([] { EXPECT_EQ(create_lens_cmd_task(), -1); }), "[lensCmdTask] Failed. Not Adjust Mode File\n");
}

}  // namespace
