// Image-control handlers: the host's picture and lens controls to the ISP, the
// lens library and the settings file.
#include "vx_2a_param.h"

#include <stdio.h>

#include "lens_cmd.h"
#include "mpi_isp.h"
#include "vx_data.h"
#include "vx_isp_tune.h"
#include "vx_sdk_config.h"
#include "vx_settings.h"
#include "vx_system_state.h"

namespace {

// The ranges the gadget announces. A host keeps its values inside them; a value
// outside is taken as the nearest end, so that the ISP, the lens and the saved
// setting all hold the value that was applied, and no conversion wraps.
struct Range {
    VX_INT32 s32Min, s32Max;
};
constexpr Range kBrightness{0, 12};
constexpr Range kContrast{0, 20};
constexpr Range kHue{-180, 180};
constexpr Range kSaturation{0, 41};
constexpr Range kSharpness{1, 15};
constexpr Range kFlicker{1, 2};
constexpr Range kZoom{0, 31};
constexpr Range kFocus{0, 1023};

constexpr VX_INT32 kSharpnessZero = 5;   // what a sharpness of 0 is applied as
constexpr VX_INT32 kRollTurned = 180;    // the host's half turn: neither mirror nor flip
constexpr VX_INT8 kRollNormal = 0x11;    // flip and mirror both on: the upright picture
constexpr VX_INT32 kZoomShift = 10;      // zoom step to lens zoom position
constexpr VX_INT32 kFocusNear = 0xA001;  // lens focus position of focus 0
constexpr VX_INT32 kFocusStep = 36;      // lens focus steps per focus unit

VX_INT32 clamp(VX_INT32 s32Value, Range r) {
    return s32Value < r.s32Min ? r.s32Min : s32Value > r.s32Max ? r.s32Max : s32Value;
}

// The control's 16-bit data as a signed or an unsigned number.
VX_INT32 as_signed(VX_INT32 s32Value) { return (VX_INT16)(VX_UINT16)s32Value; }
VX_INT32 as_unsigned(VX_INT32 s32Value) { return (VX_UINT16)s32Value; }

VX_UVC_DATA_S &uvc_data() { return g_stSystemData.stUvcData[VX_DATA_CURRENT]; }

VX_INT32 isp_dev() { return g_stConfig.s32IspDev; }

// Every stored setting is written to the file at once, like every other
// setting of the camera: a value kept only in memory would reach the file with
// the next unrelated change, or be lost with the power.
VX_INT32 save() { return Vx_Data_SaveDataFile(g_stSystemData); }

bool bad_call(VX_INT32 s32Op, const VX_INT32 *ps32Value) {
    return !ps32Value || (s32Op != VX_2A_GET && s32Op != VX_2A_SET);
}

VX_INT32 lens_result(VX_INT32 s32Result) { return s32Result == LENS_RES_COMPLETION ? VX_SUCCESS : VX_FAILURE; }

constexpr VX_2A_FUNC_S make_table() {
    VX_2A_FUNC_S t{};
    t.apfnSlot[VX_2A_SLOT_BRIGHTNESS] = VX_2AFun_Brightness;
    t.apfnSlot[VX_2A_SLOT_ROLL] = VX_2AFun_Filp;
    t.apfnSlot[VX_2A_SLOT_ONE_PUSH_AF] = VX_2AFun_OnePushAf;
    t.apfnSlot[VX_2A_SLOT_ZOOM] = VX_2AFun_Zoom;
    t.apfnSlot[VX_2A_SLOT_FLICKER] = VX_2AFun_Flicker;
    t.apfnSlot[VX_2A_SLOT_CONTRAST] = VX_2AFun_Constrast;
    t.apfnSlot[VX_2A_SLOT_HUE] = VX_2AFun_Hue;
    t.apfnSlot[VX_2A_SLOT_SATURATION] = VX_2AFun_Saturation;
    t.apfnSlot[VX_2A_SLOT_SHARPNESS] = VX_2AFun_Sharpness;
    t.apfnSlot[VX_2A_SLOT_GAMMA] = VX_2AFun_Gamma;
    t.apfnSlot[VX_2A_SLOT_WB] = VX_2AFun_Wb;
    t.apfnSlot[VX_2A_SLOT_AWB] = VX_2AFun_Awb;
    t.apfnSlot[VX_2A_SLOT_BACKLIGHT] = VX_2AFun_BackLight;
    t.apfnSlot[VX_2A_SLOT_FOCUS] = VX_2AFun_Focus;
    t.apfnSlot[VX_2A_SLOT_AE_PRIORITY] = VX_2AFun_LowLight;
    return t;
}

}  // namespace

const VX_2A_FUNC_S Vx_2A_Param = make_table();

VX_2A_HANDLER Vx_2A_GetSlot(const VX_2A_FUNC_S *pstTable, VX_INT32 s32Slot) {
    if (!pstTable || s32Slot < 0 || s32Slot >= VX_2A_SLOTS) return nullptr;
    return pstTable->apfnSlot[s32Slot];
}

VX_INT32 VX_2AFun_Brightness(VX_INT32 s32Op, VX_INT32 *ps32Value) {
    if (bad_call(s32Op, ps32Value)) return VX_FAILURE;
    if (s32Op == VX_2A_GET) {
        *ps32Value = Vx_2A_Get_Bright_Level();
        return VX_SUCCESS;
    }
    const VX_INT32 s32Level = clamp(as_signed(*ps32Value), kBrightness);
    Vx_2A_Set_Bright_Level(s32Level);
    uvc_data().s32Brightness = s32Level;
    return save();
}

VX_INT32 VX_2AFun_Constrast(VX_INT32 s32Op, VX_INT32 *ps32Value) {
    if (bad_call(s32Op, ps32Value)) return VX_FAILURE;
    if (s32Op == VX_2A_GET) {
        VX_INT32 s32Isp = 0;
        AW_MPI_ISP_GetContrast(isp_dev(), &s32Isp);
        *ps32Value = s32Isp / 6 + 10;
        return VX_SUCCESS;
    }
    const VX_INT32 s32Value = clamp(as_signed(*ps32Value), kContrast);
    AW_MPI_ISP_SetContrast(isp_dev(), (s32Value - 10) * 6);
    uvc_data().s8Contrast = (VX_INT8)s32Value;
    return save();
}

// 9 degrees are 4 ISP units; negative angles wrap to 100..176.
VX_INT32 VX_2AFun_Hue(VX_INT32 s32Op, VX_INT32 *ps32Value) {
    if (bad_call(s32Op, ps32Value)) return VX_FAILURE;
    if (s32Op == VX_2A_GET) {
        VX_INT32 s32Isp = 0;
        AW_MPI_ISP_GetHue(isp_dev(), &s32Isp);
        if (s32Isp > 90) s32Isp -= 180;
        *ps32Value = s32Isp / 4 * 9;
        return VX_SUCCESS;
    }
    const VX_INT32 s32Value = clamp(as_signed(*ps32Value), kHue);
    VX_INT32 s32Isp = s32Value / 9 * 4;
    if (s32Isp < 0) s32Isp += 180;
    AW_MPI_ISP_SetHue(isp_dev(), s32Isp);
    uvc_data().s32Hue = s32Value;
    return save();
}

VX_INT32 VX_2AFun_Saturation(VX_INT32 s32Op, VX_INT32 *ps32Value) {
    if (bad_call(s32Op, ps32Value)) return VX_FAILURE;
    printf("%s rw = %d\tp = %d\n", "VX_2AFun_Saturation", s32Op, as_signed(*ps32Value));
    if (s32Op == VX_2A_GET) {
        VX_INT32 s32Isp = 0;
        AW_MPI_ISP_GetSaturation(isp_dev(), &s32Isp);
        *ps32Value = s32Isp < 497 ? s32Isp / 16 : (s32Isp - 496) / 51 + 31;
        return VX_SUCCESS;
    }
    const VX_INT32 s32Value = clamp(as_unsigned(*ps32Value), kSaturation);
    AW_MPI_ISP_SetSaturation(isp_dev(), Vx_2A_SaturationToIsp(s32Value));
    uvc_data().s8Saturation = (VX_INT8)s32Value;
    return save();
}

VX_INT32 VX_2AFun_Sharpness(VX_INT32 s32Op, VX_INT32 *ps32Value) {
    if (bad_call(s32Op, ps32Value)) return VX_FAILURE;
    if (s32Op == VX_2A_GET) {
        VX_INT32 s32Isp = 0;
        AW_MPI_ISP_GetSharpness(isp_dev(), &s32Isp);
        *ps32Value = s32Isp + 7;
        return VX_SUCCESS;
    }
    VX_INT32 s32Value = as_unsigned(*ps32Value);
    if (s32Value == 0) *ps32Value = s32Value = kSharpnessZero;
    s32Value = clamp(s32Value, kSharpness);
    AW_MPI_ISP_SetSharpness(isp_dev(), s32Value - 7);
    uvc_data().s8Sharpness = (VX_INT8)s32Value;
    return save();
}

// The gamma control is offered to the host but changes nothing.
VX_INT32 VX_2AFun_Gamma(VX_INT32 s32Op, VX_INT32 *ps32Value) {
    return bad_call(s32Op, ps32Value) ? VX_FAILURE : VX_SUCCESS;
}

VX_INT32 VX_2AFun_Wb(VX_INT32 s32Op, VX_INT32 *ps32Value) {
    if (bad_call(s32Op, ps32Value)) return VX_FAILURE;
    if (s32Op == VX_2A_GET) {
        VX_INT32 s32Temp = 0;
        AW_MPI_ISP_AWB_GetColorTemp(isp_dev(), &s32Temp);
        // The host's scale is its own: it reads back the value it set.
        *ps32Value = s32Temp != 0 ? uvc_data().s16Balance : 0;
        return VX_SUCCESS;
    }
    const VX_INT32 s32Value = as_signed(*ps32Value);
    AW_MPI_ISP_AWB_SetColorTemp(isp_dev(), s32Value);
    uvc_data().s16Balance = (VX_INT16)s32Value;
    return save();
}

// The platform's white-balance mode 0 is automatic.
VX_INT32 VX_2AFun_Awb(VX_INT32 s32Op, VX_INT32 *ps32Value) {
    if (bad_call(s32Op, ps32Value)) return VX_FAILURE;
    if (s32Op == VX_2A_GET) {
        VX_INT32 s32Mode = 0;
        AW_MPI_ISP_AWB_GetMode(isp_dev(), &s32Mode);
        *ps32Value = s32Mode == 0 ? 1 : 0;
        return VX_SUCCESS;
    }
    const bool bAuto = as_unsigned(*ps32Value) != 0;
    AW_MPI_ISP_AWB_SetMode(isp_dev(), bAuto ? 0 : 1);
    uvc_data().bAutoBalance = bAuto ? 1 : 0;
    return save();
}

VX_INT32 VX_2AFun_Flicker(VX_INT32 s32Op, VX_INT32 *ps32Value) {
    if (bad_call(s32Op, ps32Value)) return VX_FAILURE;
    if (s32Op == VX_2A_GET) {
        VX_INT32 s32Isp = 0;
        AW_MPI_ISP_GetFlicker(isp_dev(), &s32Isp);
        *ps32Value = as_signed(s32Isp);
        return VX_SUCCESS;
    }
    const VX_INT32 s32Value = clamp(as_unsigned(*ps32Value), kFlicker);
    AW_MPI_ISP_SetFlicker(isp_dev(), s32Value);
    uvc_data().s8Frequency = (VX_INT8)s32Value;
    return save();
}

// Backlight compensation and the low-light priority are only kept.
VX_INT32 VX_2AFun_BackLight(VX_INT32 s32Op, VX_INT32 *ps32Value) {
    if (bad_call(s32Op, ps32Value)) return VX_FAILURE;
    if (s32Op == VX_2A_GET) {
        *ps32Value = as_signed((VX_INT32)uvc_data().bBackLight);
        return VX_SUCCESS;
    }
    uvc_data().bBackLight = (VX_BOOL)as_unsigned(*ps32Value);
    return save();
}

VX_INT32 VX_2AFun_LowLight(VX_INT32 s32Op, VX_INT32 *ps32Value) {
    if (bad_call(s32Op, ps32Value)) return VX_FAILURE;
    if (s32Op == VX_2A_GET) {
        *ps32Value = (VX_UINT8)uvc_data().s8Priority;
        return VX_SUCCESS;
    }
    uvc_data().s8Priority = (VX_INT8)*ps32Value;
    return save();
}

// The host's roll 0 is the upright picture, for which the capture mirrors and
// flips the sensor's picture; 180 is neither. It reads 0 only while both are on.
VX_INT32 VX_2AFun_Filp(VX_INT32 s32Op, VX_INT32 *ps32Value) {
    if (bad_call(s32Op, ps32Value)) return VX_FAILURE;
    if (s32Op == VX_2A_GET) {
        *ps32Value = g_stSystemState.u8FlipState == 0 || g_stSystemState.u8MirrorState == 0 ? kRollTurned : 0;
        return VX_SUCCESS;
    }
    const bool bTurned = as_unsigned(*ps32Value) == kRollTurned;
    const VX_UINT8 u8State = bTurned ? 0 : 1;
    g_stSystemState.u8FlipState = u8State;
    g_stSystemState.u8MirrorState = u8State;
    Vx_COMM_VIDEO_SetVideoMirrorAndFlip(u8State, u8State);
    uvc_data().s8Roll = bTurned ? 0 : kRollNormal;
    return save();
}

// Zoom steps of 1024 lens positions; 31 is the end of the digital range.
VX_INT32 VX_2AFun_Zoom(VX_INT32 s32Op, VX_INT32 *ps32Value) {
    if (bad_call(s32Op, ps32Value)) return VX_FAILURE;
    if (s32Op == VX_2A_GET) {
        VX_UINT16 u16Pos = 0;
        if (lens_result(inqZoomPos(&u16Pos)) != VX_SUCCESS) return VX_FAILURE;
        *ps32Value = u16Pos >> kZoomShift;
        return VX_SUCCESS;
    }
    const VX_INT32 s32Value = clamp(as_unsigned(*ps32Value), kZoom);
    return lens_result(setZoomDirect((VX_UINT16)(s32Value << kZoomShift)));
}

// Focus 0 is the near end; each unit is 36 lens steps towards the far end.
VX_INT32 VX_2AFun_Focus(VX_INT32 s32Op, VX_INT32 *ps32Value) {
    if (bad_call(s32Op, ps32Value)) return VX_FAILURE;
    if (s32Op == VX_2A_GET) {
        VX_UINT16 u16Pos = 0;
        if (lens_result(inqFocusPos(&u16Pos)) != VX_SUCCESS) return VX_FAILURE;
        // The far end lies a fraction beyond focus 1023: report it as 1023.
        *ps32Value = clamp((kFocusNear - u16Pos) / kFocusStep, kFocus);
        return VX_SUCCESS;
    }
    const VX_INT32 s32Value = clamp(as_unsigned(*ps32Value), kFocus);
    return lens_result(setFocusDirect((VX_UINT16)(kFocusNear - kFocusStep * s32Value)));
}

// A set is a trigger: the value does not matter.
VX_INT32 VX_2AFun_OnePushAf(VX_INT32 s32Op, VX_INT32 *ps32Value) {
    if (bad_call(s32Op, ps32Value)) return VX_FAILURE;
    return s32Op == VX_2A_SET ? lens_result(setOnePushAfTrig()) : VX_SUCCESS;
}
