// The picture mode on the ISP: which configuration each mode selects and
// which controls it sets, starting from controls another mode left behind.
#include <gtest/gtest.h>

#include <cstring>

#include "media_sim.h"
#include "mpi_isp.h"
#include "sim.h"
#include "vx_pic_mode.h"
#include "vx_sdk_config.h"
#include "vx_settings.h"
#include "vx_system_state.h"

namespace {

const int kLeft = 77;  // every control as the previous mode left it

struct PicModeTest : ::testing::Test {
    vxsim::Sandbox sb;
    void SetUp() override { fresh(); }
    void TearDown() override { vxmedia::reset(); }
    void fresh() {
        vxmedia::reset();
        Vx_SdkConfig_Clear(&g_stConfig);
        Vx_SdkConfig_SetDefaults(&g_stConfig);
        Vx_SystemState_Clear();
        std::memset(&g_stSystemData, 0, sizeof(g_stSystemData));
        VX_UVC_DATA_S& u = g_stSystemData.stUvcData[VX_DATA_CURRENT];
        u.s8Contrast = 12;    // contrast (12 - 10) x 6
        u.s32Hue = 18;        // hue 4 x 18 / 9
        u.s8Saturation = 10;  // saturation 16 x 10
        u.s8Sharpness = 9;    // sharpness 9 - 7
        u.bAutoBalance = 0;   // manual white balance (mode 1) at the saved temperature
        u.s16Balance = 5000;
        u.s8Frequency = 2;
        const int dev = g_stConfig.s32IspDev;
        AW_MPI_ISP_SwitchIspConfig(dev, 1);
        for (auto set : {AW_MPI_ISP_SetContrast, AW_MPI_ISP_SetHue, AW_MPI_ISP_SetSaturation, AW_MPI_ISP_SetSharpness,
                         AW_MPI_ISP_SetFlicker, AW_MPI_ISP_AWB_SetMode, AW_MPI_ISP_AWB_SetColorTemp})
            set(dev, kLeft);
    }
};

struct ModeCase {
    int mode;
    int config, contrast, hue, saturation, sharpness, flicker, awb_mode, color_temp;
    bool updated;  // the ISP's own update of its parameters followed
};

TEST_F(PicModeTest, EachModeSetsItsConfigurationAndControls) {
    const ModeCase cases[] = {
        // Normal: configuration 0, the saved settings, then the normal saturation.
        {0, 0, 12, 8, 256, 2, 2, 1, 5000, true},
        // Black and white: only the configuration; nothing re-applied.
        {1, 1, kLeft, kLeft, kLeft, kLeft, kLeft, kLeft, kLeft, false},
        // Projector: the saved settings, then contrast -6 and saturation 320.
        {2, 0, -6, 8, 320, 2, 2, 1, 5000, true},
        // Colour emphasis and anything unknown: the saved settings only.
        {3, 0, 12, 8, 160, 2, 2, 1, 5000, true},
        {4, 0, 12, 8, 160, 2, 2, 1, 5000, true},
        {-1, 0, 12, 8, 160, 2, 2, 1, 5000, true},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.mode);
        fresh();
        const int dev = g_stConfig.s32IspDev;
        const int updates_before = vxmedia::isp_updates(dev);
        g_stSystemData.stUvcData[VX_DATA_CURRENT].s8PictureMode = VX_INT8(c.mode);
        Vx_Set_PicMode();
        const vxmedia::IspControls isp = vxmedia::isp_controls(dev);
        EXPECT_EQ(isp.config, c.config);
        EXPECT_EQ(isp.contrast, c.contrast);
        EXPECT_EQ(isp.hue, c.hue);
        EXPECT_EQ(isp.saturation, c.saturation);
        EXPECT_EQ(isp.sharpness, c.sharpness);
        EXPECT_EQ(isp.flicker, c.flicker);
        EXPECT_EQ(isp.awb_mode, c.awb_mode);
        EXPECT_EQ(isp.color_temp, c.color_temp);
        EXPECT_EQ(vxmedia::isp_updates(dev) > updates_before, c.updated);
    }
}

TEST_F(PicModeTest, IspAnd2AReturnsToConfigurationZeroWhateverTheMode) {
    g_stSystemData.stUvcData[VX_DATA_CURRENT].s8PictureMode = VX_PICMODE_MONO;
    EXPECT_EQ(Vx_Set_IspAnd2A(), 0);
    const vxmedia::IspControls isp = vxmedia::isp_controls(g_stConfig.s32IspDev);
    EXPECT_EQ(isp.config, 0);
    EXPECT_EQ(isp.contrast, 12);
    EXPECT_EQ(isp.saturation, 160);
}

}  // namespace
