// ISP picture tuning: the configuration blocks byte for byte, the conversions
// of Vx_Load2A and the levels outside the tables.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media_sim.h"
#include "mpi_isp.h"
#include "sim.h"
#include "support/stdout_of.h"
#include "vx_isp_tune.h"
#include "vx_sdk_config.h"
#include "vx_settings.h"
#include "vx_system_state.h"

namespace {

using Block = std::vector<uint8_t>;

// Assembles four bytes as a little-endian word, so 3C 00 00 00 reads as 60. The casts come before
// the shifts because a byte of 0x80 or more, promoted to int, would overflow when shifted by 24.
// Nothing checks the range: b must hold at least off + 4 bytes.
uint32_t word_at(const Block& b, size_t off) {
    return uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 | uint32_t(b[off + 3]) << 24;
}

// The order in SetUp matters: the ISP model is reset first, so ae_before holds the block as it
// stands before a test writes any level. Clearing the system state and saved data keeps a mode or
// setting from an earlier test out of the next.
struct IspTuneTest : ::testing::Test {
    vxsim::Sandbox sb;
    Block ae_before;
    void SetUp() override {
        vxmedia::reset();
        Vx_SdkConfig_Clear(&g_stConfig);
        Vx_SdkConfig_SetDefaults(&g_stConfig);
        Vx_SystemState_Clear();
        std::memset(&g_stSystemData, 0, sizeof(g_stSystemData));
        ae_before = vxmedia::isp_block(0, VX_ISP_GRP_DYNAMIC, VX_ISP_CFG_AE_TARGET);
    }
    void TearDown() override { vxmedia::reset(); }

    std::vector<uint32_t> ae_targets() const {
        const Block b = vxmedia::isp_block(0, VX_ISP_GRP_DYNAMIC, VX_ISP_CFG_AE_TARGET);
        std::vector<uint32_t> v;
        // The targets sit 56 bytes apart from byte 40, so the last one is at 40 + 56 * 13 = 768
        // and ends well inside the 1024-byte block.
        for (size_t i = 0; i < 14; ++i) v.push_back(word_at(b, 40 + 56 * i));
        return v;
    }
    // Every byte of the AE block outside the 14 target words is as the ISP had it.
    void expect_rest_of_ae_block_kept() const {
        Block now = vxmedia::isp_block(0, VX_ISP_GRP_DYNAMIC, VX_ISP_CFG_AE_TARGET);
        Block was = ae_before;
        // The size is checked before the loop writes through fixed offsets. A failed ASSERT leaves
        // only this helper, so the calling test carries on with its next check.
        ASSERT_EQ(now.size(), 1024u);
        for (size_t i = 0; i < 14; ++i) {
            // Zeroing the same words in both copies takes the targets out of the comparison, so a
            // difference found below lies in bytes the level must not touch.
            std::memset(&now[40 + 56 * i], 0, 4);
            std::memset(&was[40 + 56 * i], 0, 4);
        }
        EXPECT_EQ(now, was);
    }
    // The two runs of the 3D-noise-reduction block.
    std::vector<uint32_t> tdf_run(int run) const {
        const Block b = vxmedia::isp_block(0, VX_ISP_GRP_DYNAMIC, VX_ISP_CFG_3DNR);
        std::vector<uint32_t> v;
        // The runs share 48-byte records: run 0 takes the word at byte 20 of the block and run 1
        // the word 16 bytes later, at 36. For i = 13 these are bytes 644 and 660.
        for (size_t i = 0; i < 14; ++i) v.push_back(word_at(b, (run ? 36 : 20) + 48 * i));
        return v;
    }
};

TEST_F(IspTuneTest, BrightnessLevelsWriteTheirAeTargetsStrengthAndIspBrightness) {
    struct Case {
        int level;  // asked for
        std::vector<uint32_t> targets;
        int strength, brightness;
    };
    // Within a row the fourteen targets fall by one, for example 70 down to 57 at level 0.
    // Strength goes down as the level rises, from 50 to 10, while brightness goes up.
    const Case kCases[] = {
        {0, {70, 69, 68, 67, 66, 65, 64, 63, 62, 61, 60, 59, 58, 57}, 50, -6},
        {5, {95, 94, 93, 92, 91, 90, 89, 88, 87, 86, 85, 84, 83, 82}, 40, 15},
        {6, {105, 104, 103, 102, 101, 100, 99, 98, 97, 96, 95, 94, 93, 92}, 20, 35},
        {12, {140, 139, 138, 137, 136, 135, 134, 133, 132, 131, 130, 129, 128, 127}, 10, 115},
        // Outside the table: the nearest end, nothing read past it.
        {13, {140, 139, 138, 137, 136, 135, 134, 133, 132, 131, 130, 129, 128, 127}, 10, 115},
        {255, {140, 139, 138, 137, 136, 135, 134, 133, 132, 131, 130, 129, 128, 127}, 10, 115},
        {-1, {70, 69, 68, 67, 66, 65, 64, 63, 62, 61, 60, 59, 58, 57}, 50, -6},
    };
    // The model is not reset between rows, so each level is written over the one before. The bytes
    // around the targets must therefore survive repeated writes, still matching the copy taken in
    // SetUp.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.level);
        // Read before the call so that the last check counts this row alone: setting a level must
        // cost exactly one ISP update, although it changes targets, strength and brightness.
        const int updates = vxmedia::isp_updates(0);
        EXPECT_EQ(Vx_2A_Set_Bright_Level(c.level), SUCCESS);
        EXPECT_EQ(ae_targets(), c.targets);
        expect_rest_of_ae_block_kept();
        const vxmedia::IspControls ctl = vxmedia::isp_controls(0);
        EXPECT_EQ(ctl.nr3d, c.strength);
        EXPECT_EQ(ctl.brightness, c.brightness);
        EXPECT_EQ(vxmedia::isp_updates(0), updates + 1);
    }
}

TEST_F(IspTuneTest, BrightnessReadsBackAsItsLevelAndAnUnknownValueAsEight) {
    Vx_2A_Set_Bright_Level(9);
    EXPECT_EQ(Vx_2A_Get_Bright_Level(), 9);
    // Puts a value straight into the ISP that belongs to no level, so reading back cannot find a
    // match. The getter then reports on stdout and falls back to 8; level starts at -1 to show
    // that the 8 was really returned.
    vxmedia::isp_set_brightness(0, 42);  // set by another tool
    int level = -1;
    EXPECT_EQ(vxtest::stdout_of([&] { level = Vx_2A_Get_Bright_Level(); }),
              "Error Vx_BottonTsk_Get_Bright_Level...........\r");
    EXPECT_EQ(level, 8);
}

TEST_F(IspTuneTest, NoiseReductionRowsFillAClearedBlock) {
    // Round brackets matter here: they give fourteen elements of 255, where braces would give the
    // two elements 14 and 255.
    const std::vector<uint32_t> k255(14, 255);
    struct Case {
        int level;
        std::vector<uint32_t> first, second;
    };
    const Case kCases[] = {
        {0,
         {105, 105, 138, 105, 72, 72, 149, 255, 72, 72, 72, 72, 72, 72},
         {94, 94, 116, 94, 72, 72, 127, 239, 72, 72, 72, 72, 72, 72}},
        {9,
         {255, 255, 255, 255, 234, 234, 255, 255, 234, 234, 234, 234, 234, 234},
         {256, 256, 255, 256, 234, 234, 255, 255, 234, 234, 234, 234, 234, 234}},
        {15, k255, k255},
        {16, k255, k255},  // outside the table: row 15
        {-3,
         {105, 105, 138, 105, 72, 72, 149, 255, 72, 72, 72, 72, 72, 72},
         {94, 94, 116, 94, 72, 72, 127, 239, 72, 72, 72, 72, 72, 72}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(Vx_2A_Set_3DNR(c.level), 0);
        EXPECT_EQ(tdf_run(0), c.first);
        EXPECT_EQ(tdf_run(1), c.second);
        Block b = vxmedia::isp_block(0, VX_ISP_GRP_DYNAMIC, VX_ISP_CFG_3DNR);
        for (size_t i = 0; i < 14; ++i) {
            std::memset(&b[20 + 48 * i], 0, 4);
            std::memset(&b[36 + 48 * i], 0, 4);
        }
        // With both runs zeroed, the whole block must be zero. Unlike the AE block, whose other
        // bytes are kept, this one is built from a cleared buffer, so nothing of an earlier row
        // may remain.
        EXPECT_EQ(b, Block(2048, 0));
    }
}

TEST_F(IspTuneTest, FrameRateGoesToThreeTimingBlocksFromOneRead) {
    const Block was = vxmedia::isp_block(0, VX_ISP_GRP_SENSOR, VX_ISP_CFG_FPS_A);
    EXPECT_EQ(Vx_2A_Set_Fps(60), 0);
    // The expected block is the old content of FPS_A with three words replaced, and all three ids
    // are compared with it. Blocks B and C thus receive A's other bytes too, not their own. As 60
    // fits in one byte, the upper three bytes of each word become 0.
    Block want = was;
    for (size_t off : {8, 28, 32}) {
        want[off] = 60;
        want[off + 1] = want[off + 2] = want[off + 3] = 0;
    }
    for (unsigned id : {VX_ISP_CFG_FPS_A, VX_ISP_CFG_FPS_B, VX_ISP_CFG_FPS_C}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(vxmedia::isp_block(0, VX_ISP_GRP_SENSOR, id), want);
    }
}

TEST_F(IspTuneTest, Load2AConvertsTheSavedSettings) {
    struct Case {
        int contrast, hue, saturation, sharpness, auto_wb, balance, freq;
        int isp_contrast, isp_hue, isp_saturation, isp_sharpness, awb_mode, color_temp;
    };
    // The expected values follow simple scales. Contrast is (level - 10) * 6, so 13 gives 18;
    // saturation is level * 16, so 31 gives 496; sharpness is level - 7. Hue is scaled by 4/9,
    // with 180 added when negative: 90 gives 40 and -9 gives 180 - 4 = 176. With automatic balance
    // on, mode and colour temperature are 0 even if a balance of 3000 is saved.
    const Case kCases[] = {
        {10, 0, 31, 5, 1, 0, 1, 0, 0, 496, -2, 0, 0},        {20, -9, 32, 15, 0, 4500, 2, 60, 176, 512, 8, 1, 4500},
        {0, 180, 41, 1, 1, 3000, 1, -60, 80, 656, -6, 0, 0}, {13, -180, 0, 7, 0, 6500, 2, 18, 100, 0, 0, 1, 6500},
        {10, 90, 16, 5, 1, 0, 1, 0, 40, 256, -2, 0, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.hue);
        // Starts each row from a reset model, so a value set by one row, such as the colour
        // temperature 4500, cannot pass or fail the next.
        vxmedia::reset();
        VX_UVC_DATA_S& u = g_stSystemData.stUvcData[VX_DATA_CURRENT];
        u.s32Brightness = 4;
        u.s8Contrast = VX_INT8(c.contrast);
        u.s32Hue = c.hue;
        u.s8Saturation = VX_INT8(c.saturation);
        u.s8Sharpness = VX_INT8(c.sharpness);
        u.bAutoBalance = VX_INT8(c.auto_wb);
        u.s16Balance = VX_INT16(c.balance);
        u.s8Frequency = VX_INT8(c.freq);
        EXPECT_EQ(Vx_Load2A(&g_stConfig), 0);
        const vxmedia::IspControls ctl = vxmedia::isp_controls(0);
        EXPECT_EQ(ctl.brightness, 0);
        EXPECT_EQ(ctl.contrast, c.isp_contrast);
        EXPECT_EQ(ctl.hue, c.isp_hue);
        EXPECT_EQ(ctl.saturation, c.isp_saturation);
        EXPECT_EQ(ctl.sharpness, c.isp_sharpness);
        EXPECT_EQ(ctl.awb_mode, c.awb_mode);
        EXPECT_EQ(ctl.color_temp, c.color_temp);
        EXPECT_EQ(ctl.flicker, c.freq);
        const Block fps = vxmedia::isp_block(0, VX_ISP_GRP_SENSOR, VX_ISP_CFG_FPS_C);
        // The word at byte 8 is one of the three that hold the frame rate; 30 there shows that
        // loading the settings writes the timing blocks as well.
        EXPECT_EQ(word_at(fps, 8), 30u);
    }
}

TEST_F(IspTuneTest, Load2AInTheMicroscopeModeEndsAtLevelSeven) {
    // The saved level 2 differs from the expected result on purpose: brightness 65, first target
    // 115 and strength 10 can then only come from the mode overriding it.
    g_stSystemData.stUvcData[VX_DATA_CURRENT].s32Brightness = 2;
    Vx_State_SetMode(VX_MODE_MICROSCOPE);
    Vx_Load2A(&g_stConfig);
    EXPECT_EQ(vxmedia::isp_controls(0).brightness, 65);
    EXPECT_EQ(ae_targets().front(), 115u);
    EXPECT_EQ(vxmedia::isp_controls(0).nr3d, 10);
}

TEST_F(IspTuneTest, PictureModesWeightsAndExposureLock) {
    Vx_Set_DLPMode(&g_stConfig);
    EXPECT_EQ(vxmedia::isp_controls(0).contrast, -6);
    EXPECT_EQ(vxmedia::isp_controls(0).saturation, 320);
    Vx_Set_NormalMode(&g_stConfig);
    EXPECT_EQ(vxmedia::isp_controls(0).saturation, 256);

    EXPECT_EQ(Vx_Set_AeWeight_Center(1), SUCCESS);
    // Read as eight rows of eight, the weights rise from 1 at the edge to 6 in the middle four
    // cells. The comparison is over raw memory, so the model's weights must be ints as well.
    const int kCentre[64] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 2, 4, 4, 4, 4,
                             2, 1, 1, 2, 4, 6, 6, 4, 2, 1, 1, 2, 4, 6, 6, 4, 2, 1, 1, 2, 4, 4,
                             4, 4, 2, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(0, std::memcmp(vxmedia::isp_controls(0).weights, kCentre, sizeof(kCentre)));
    EXPECT_EQ(Vx_Set_AeWeight_Center(0), SUCCESS);
    // Cell 27 is row 3, column 3 (3 * 8 + 3), one of the middle four. It is 6 with argument 0 too,
    // so turning the centre option off does not flatten the weights.
    EXPECT_EQ(vxmedia::isp_controls(0).weights[27], 6);
    EXPECT_EQ(Vx_Set_AeWeight_Center(2), VX_FAILURE);

    EXPECT_EQ(Vx_AE_ExpLock(1), SUCCESS);
    EXPECT_EQ(vxmedia::isp_controls(0).ae_lock, 1);
    Vx_AE_ExpLock(0);
    EXPECT_EQ(vxmedia::isp_controls(0).ae_lock, 0);
}

}  // namespace
