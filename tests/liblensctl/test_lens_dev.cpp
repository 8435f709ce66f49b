// Lens device requests, the digital-zoom and video-rate bridges, and the
// operating state that camapp reports.
#include "lens_board.h"

namespace {

Packet cmd(std::initializer_list<uint8_t> body) { return drv_cmd(body); }

// Fixture for the state setters and bridges, which keep their values in library globals that
// outlive a test. Set-up and tear-down put those globals back so that the tests do not depend on
// their order.
class LensState : public LensCore {
protected:
    void SetUp() override {
        LensCore::SetUp();
        standin::clear();
        // Adjust mode must be off before the state is reset below, because in that mode the status
        // call prints and changes of state send no stops.
        flg_lens_cmd_exe = 0;
        // The stored state back to what camapp reports at load.
        standin::set_status({0, 0, 0, 0, 0});
        get_cmd_camera_ope_status();
        // Drops commands posted by the reset, so a test's first drain shows its own.
        drain(MBXID_CAMERA);
    }
    void TearDown() override {
        flg_lens_cmd_exe = 0;
        // A rate of 60 left behind would keep `IF_SetDzoom` from reaching the camera in later
        // tests.
        VsyncFreq_set_data = 0;
        LensCore::TearDown();
    }
};

using DeviceMissing = LensState;

TEST_F(DeviceMissing, RequestsReportTheFailedOpen) {
    VX_UINT32 vari = 7, vr3g = 7, comp = 7;
    EXPECT_EQ(stdout_of([&] { EXPECT_EQ(get_pi(&vari, &vr3g, &comp), -1); }), "[kova]lensvsync open error!!!!!!!!!!\n");
    EXPECT_EQ(vari + vr3g + comp, 21U);  // untouched
    EXPECT_EQ(stdout_of([] { EXPECT_EQ(lens_vd_data_execution(), -1); }), "[kova]lensvsync open error!!!!!!!!!!\n");
    // Callers that ignore the result go on: the ND request still answers 0.
    EXPECT_EQ(stdout_of([] { EXPECT_EQ(lens_nd_vsync(1), 0); }), "[kova]lensvsync open error!!!!!!!!!!\n");
}

TEST_F(DeviceMissing, RecordSettersCheckTheirArguments) {
    // The parameter is checked before the device is opened, so the open error is not printed here.
    EXPECT_EQ(stdout_of([] { EXPECT_EQ(lens_nd_vsync(2), -1); }), "[kova]nd set param error!!!!!!!!!!\n");
    const VX_VSYNC_SPI_DATA_S before = spi_write_vsync;
    // Valid indices are 0 to 5. One past either end is refused, and the comparison below shows
    // that no part of the record changed.
    EXPECT_EQ(lens_vd_data_set(6, 0x24, 0x400), -1);
    EXPECT_EQ(lens_vd_data_set(-1, 0x24, 0x400), -1);
    EXPECT_EQ(memcmp(&before, &spi_write_vsync, sizeof before), 0);
    EXPECT_EQ(lens_vd_data_set(5, 0x2A, 0x1234), 0);
    EXPECT_EQ(spi_write_vsync.spi[5].adr, 0x2A);
    EXPECT_EQ(spi_write_vsync.spi[5].data, 0x1234);
    const VX_UINT8 pi[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(lens_vd_pi_detect_set(pi), 0);
    EXPECT_EQ(spi_write_vsync.vari_pi_detect_flg, 1);
    EXPECT_EQ(spi_write_vsync.vr3g_pi_detect_value, 6);
}

// Steps 0 to 170 are accepted. At a video rate of 60 a valid step still answers 0 but is not
// passed on to `Vx_SetDzoom`.
TEST_F(LensState, DigitalZoomBridgeChecksTheStepAndTheVideoRate) {
    EXPECT_EQ(stdout_of([] { EXPECT_EQ(IF_SetDzoom(171), -1); }), "[kova] Vx_SetDzoom val error!!\n");
    EXPECT_EQ(stdout_of([] { EXPECT_EQ(IF_SetDzoom(-1), -1); }), "[kova] Vx_SetDzoom val error!!\n");
    standin::set_dzoom_result(0);
    EXPECT_EQ(IF_SetDzoom(170), 0);
    EXPECT_EQ(standin::calls_of("Vx_SetDzoom"), std::vector<std::string>{"Vx_SetDzoom 170"});

    struct Case {
        VX_INT32 rate, result;
        Packets posted;
        std::vector<std::string> dzoom;  // what IF_SetDzoom(50) reaches afterwards
    };
    // The rows run in order and build on each other: 25 is refused and posts nothing, so the rate
    // stays at 60 and the zoom stays blocked until the row with 30.
    const Case cases[] = {
        {60, 0, {cmd({0x06, 0x50})}, {}},
        {25, -1, {}, {}},  // refused: still at 60
        {30, 0, {cmd({0x06, 0x51})}, {"Vx_SetDzoom 50"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        standin::clear();
        EXPECT_EQ(set_vsync_freq(c.rate), c.result);
        EXPECT_EQ(drain(MBXID_CAMERA), c.posted);
        EXPECT_EQ(IF_SetDzoom(50), 0);
        EXPECT_EQ(standin::calls_of("Vx_SetDzoom"), c.dzoom);
    }
}

TEST_F(LensState, SettersStopTheLensOnlyOnAChangeThatMatters) {
    // The forced stops, zoom first and then focus.
    const Packets stops = {cmd({0x07, 0x40}), cmd({0x08, 0x40})}, none;
    EXPECT_EQ(lens_ctrl_usb_state(1), LENS_RES_COMPLETION);
    EXPECT_EQ(drain(MBXID_CAMERA), stops);
    // A setter that stops the lens answers with a result code; otherwise it returns the value it
    // was given, here 1.
    EXPECT_EQ(lens_ctrl_usb_state(1), 1);  // no change
    EXPECT_EQ(drain(MBXID_CAMERA), none);
    lens_ctrl_rotate_state(90);
    // The rotation stops the lens because USB streaming was switched on above.
    EXPECT_EQ(drain(MBXID_CAMERA), stops);
    lens_ctrl_menu_state(1);
    EXPECT_EQ(drain(MBXID_CAMERA), stops);
    // Entering the menu stops the lens, leaving it does not.
    EXPECT_EQ(lens_ctrl_menu_state(0), 0);
    EXPECT_EQ(drain(MBXID_CAMERA), none);
    EXPECT_EQ(lens_ctrl_rec_state(1), 1);
    EXPECT_EQ(lens_ctrl_menu_items(3), 3);
    EXPECT_EQ(drain(MBXID_CAMERA), none);

    // Without USB streaming a rotation stops nothing; in adjust mode nothing does.
    lens_ctrl_usb_state(0);
    lens_ctrl_rotate_state(180);
    // This drain covers both calls before it, so switching USB streaming off posts no stop either.
    EXPECT_EQ(drain(MBXID_CAMERA), none);
    flg_lens_cmd_exe = 1;
    // The same change from 0 to 1 that stopped the lens at the start of the test now just returns
    // its value.
    EXPECT_EQ(lens_ctrl_usb_state(1), 1);
    EXPECT_EQ(drain(MBXID_CAMERA), none);
}

TEST_F(LensState, CommandLockOutIsNeverOnInAdjustMode) {
    EXPECT_EQ(set_disable_lens_command(1), 1);
    EXPECT_EQ(get_disable_lens_command(), 1);
    flg_lens_cmd_exe = 1;
    // The setter's answer is the same in both modes, so the lock-out actually in force has to be
    // read with the getter.
    EXPECT_EQ(set_disable_lens_command(1), 1);
    EXPECT_EQ(get_disable_lens_command(), 0);
    EXPECT_EQ(get_kv_lens_adjust_mode(), 1);
}

// The fields are rotation angle, menu state, menu mode, record state and USB state. Without USB
// the result is 0 whatever the rest says. With it, menu mode gives 0, a rotation of 90 or 270 or
// an open menu gives 1, and none of these gives 2.
TEST_F(LensState, OperatingStateGivesTheControlCycle) {
    struct Case {
        VX_CAMERA_PUBLIC_STATUS_S st;
        VX_INT32 result;
    };
    const Case cases[] = {
        {{90, 0, 0, 0, 1}, 1}, {{270, 0, 0, 0, 1}, 1}, {{0, 1, 0, 0, 1}, 1},
        {{0, 0, 1, 0, 1}, 0},  {{0, 0, 0, 0, 1}, 2},   {{90, 1, 1, 1, 0}, 0},
    };
    for (const Case &c : cases) {
        standin::set_status(c.st);
        EXPECT_EQ(get_camera_ope_status(), c.result);
    }
}

TEST_F(LensState, AdjustModeStatusCallsPrintAndStop) {
    standin::set_status({90, 1, 2, 3, 1});
    flg_lens_cmd_exe = 1;
    EXPECT_EQ(stdout_of([] { get_cmd_camera_ope_status(); }),
              "[kova]test_camera_ope_status get s32RotateAngle=90\n"
              "[kova]test_camera_ope_status get bMenuState=1\n"
              "[kova]test_camera_ope_status get bMenuMode=2\n"
              "[kova]test_camera_ope_status get bRecordState=3\n"
              "[kova]test_camera_ope_status get bUsbState=1\n");
    EXPECT_EQ(stdout_of([] { set_cmd_camera_ope_status(2); }), "[kova]test_camera_ope_status set 2\n");
    EXPECT_EQ(drain(MBXID_CAMERA), Packets{});
    // More output follows the STOP line, so just its start is compared.
    EXPECT_THAT(stdout_of([] { set_cmd_camera_ope_status(3); }),
                testing::StartsWith("[kova]test_camera_ope_status set STOP\n"));
    // Value 3 sends the plain stops (00), not the forced ones (40) that the state setters send.
    EXPECT_EQ(drain(MBXID_CAMERA), (Packets{cmd({0x07, 0x00}), cmd({0x08, 0x00})}));
}

// With the module loaded the requests reach it.
class LensDevice : public LensBoard {};

TEST_F(LensDevice, RequestsReachTheModule) {
    lens->set_position(vxlens::kComp, 5000);
    lens->set_position(vxlens::kVari, 5000);  // below its edge: the variator reads 1
    // The tick comes before `get_pi`, because the sensor levels it returns are those the lens last
    // reported.
    ASSERT_NE(tick(), 0);                     // the lens reports its sensors
    // Starting from 9, a value no sensor gives, shows that all three outputs were written.
    VX_UINT32 vari = 9, vr3g = 9, comp = 9;
    EXPECT_EQ(get_pi(&vari, &vr3g, &comp), 0);
    EXPECT_EQ(vari, 1U);
    EXPECT_EQ(vr3g, 0U);
    EXPECT_EQ(comp, 1U);
    // The module is told 1 for a rate of 60 and 0 for 30, not the rate itself.
    EXPECT_EQ(set_vsync_freq(60), 0);
    EXPECT_TRUE(logged("VX_MOTOR_VSYNC_FREQ_SET [1]", 'd'));
    EXPECT_EQ(set_vsync_freq(30), 0);
    EXPECT_TRUE(logged("VX_MOTOR_VSYNC_FREQ_SET [0]", 'd'));
    EXPECT_EQ(lens_ctrl_freq_vsync(1), 0);
    EXPECT_TRUE(logged("VX_MOTOR_LENS_CTRL_FREQ_SET [1]", 'd'));
    EXPECT_EQ(lens_nd_vsync(0), 0);
    EXPECT_TRUE(logged("VX_MOTOR_ND_SET [0]", 'd'));
    EXPECT_EQ(vxsim::dev_open_count("/dev/lensvsync"), 0);  // each request closed its descriptor
}

}  // namespace
