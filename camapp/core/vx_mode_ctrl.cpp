/*
 * Moves the camera between its running modes: Miracast, recording, snapshot, freeze, rotation and
 * the clean-up before a mode change. The functions share g_stConfig (streams, recorder, rotation),
 * g_stSystemState (live flags) and the current slot of g_stSystemData (saved settings), and read
 * the mode through Vx_State_GetMode to decide what is running. Most transitions follow one
 * pattern: stop the stream or recorder that depends on the old state, change the shared fields,
 * start it again, then tell the lens and the screen. A recording passes through vx_record_start
 * and vx_record_stop, which rotation and the mode clean-up also call, so the mode must still read
 * as recording when the stop is reached.
 */
#include "vx_mode_ctrl.h"

#include <semaphore.h>
#include <stdio.h>
#include <string.h>

#include "lens_cmd.h"
#include "mpi_isp.h"
#include "port_clock.h"
#include "port_shell.h"
#include "screenrelay.h"
#include "vx_data.h"
#include "vx_gpio.h"
#include "vx_gui_code.h"
#include "vx_gui_send.h"
#include "vx_mmc.h"
#include "vx_notify.h"
#include "vx_osd_menu.h"
#include "vx_photo.h"
#include "vx_pic_mode.h"
#include "vx_player.h"
#include "vx_record.h"
#include "vx_sdk_config.h"
#include "vx_sdk_video.h"
#include "vx_sdk_vo.h"
#include "vx_settings.h"
#include "vx_storage.h"
#include "vx_system_state.h"
#include "vx_timelapse.h"
#include "vx_uac.h"
#include "vx_wds.h"

// The lens library's notices, exported with C linkage.
extern "C" {
VX_INT32 lens_ctrl_menu_items(VX_INT32 value);
VX_INT32 lens_ctrl_rotate_state(VX_INT32 angle);
VX_INT32 lens_ctrl_rec_state(VX_INT32 value);
}

std::atomic<VX_UINT8> u8Flg{1};
// Set once the wireless display relay has been started and cleared when it is stopped, so a
// repeated start does not start it twice.
std::atomic<VX_INT32> s_miracast_poweron{0};
// Latch of vx_set_lens: while it is nonzero the saved lens settings are not sent again.
std::atomic<VX_UINT8> s_u8CheckKova{0};
std::atomic<VX_INT8> s_s8IconFlag{0};
std::atomic<VX_UINT16> u16Ledtime{0};

namespace {

constexpr VX_INT32 kWifiPowerGpio = 263;
constexpr VX_DOUBLE kMiraMbps = 6.0;
constexpr VX_DOUBLE kTimeLapseMbps = 6.0;
// 0xFE000000 bytes is 4064 MiB, 32 MiB under the 4 GiB mark.
constexpr VX_INT64 kSplitBytes = 0xFE000000LL;
// One second short of 30 minutes.
constexpr VX_INT64 kSplitSeconds = 1799;
constexpr VX_INT32 kLensStopWaitMs = 70;
constexpr VX_UINT32 kLensZoomMoving = 0x20;
constexpr VX_UINT32 kLensOnePushAf = 0x2000;
constexpr VX_INT32 kMinFreeKiB = 51200;

// These three return references into the live settings, so an assignment through them changes the
// current settings at once, but it reaches the data file only when save_settings runs.
VX_OSD_DATA_S &osd() { return g_stSystemData.stOsdData[VX_DATA_CURRENT]; }
VX_UVC_DATA_S &uvc() { return g_stSystemData.stUvcData[VX_DATA_CURRENT]; }
VX_SYS_DATA_S &sys() { return g_stSystemData.stSysData[VX_DATA_CURRENT]; }

// bMicSwitch 0 means the USB audio bridge is wanted.
VX_BOOL usb_audio_on() { return sys().bMicSwitch == 0 ? VX_TRUE : VX_FALSE; }

VX_VOID save_settings() { Vx_Data_SaveDataFile(g_stSystemData); }

// Noise reduction strength of the saved "denoise" level (as the video
// threads restore it).
VX_INT32 denoise_strength() { return 20 * uvc().s8DeNoise; }

// The bit rate of the display size and quality, VX_MBPS_NONE when no row fits.
VX_DOUBLE mbps_of(VX_INT32 s32Width, VX_INT32 s32Height, VX_UINT8 u8Angle, VX_UINT8 u8Quality) {
    static const VX_DOUBLE kW1280[] = {6, 5, 4, 3, 2};
    static const VX_DOUBLE kW3840Wide[] = {22, 19, 16, 13, 10};
    static const VX_DOUBLE kW3840Narrow[] = {27, 23, 19, 16, 13};
    static const VX_DOUBLE kW1920[] = {12, 11, 10, 9, 8};
    static const VX_DOUBLE kH768[] = {2, 1.5, 1, 0.5, 0.2};
    static const VX_DOUBLE kH480[] = {0.5, 0.3, 0.2, 0.1, 0.05};
    // The quality is an index into five-entry tables. Callers cast a signed setting to unsigned,
    // so -1 arrives as 255 and is refused here too.
    if (u8Quality > 4) return VX_MBPS_NONE;
    // Width is tested before height, so the order matters: 1280x768 at quality 2 gives 4 from the
    // 1280 row, not 1 from the 768 row. A 3840 width with an angle other than 0 or 1 matches
    // neither wide table and falls through to the later tests.
    if (s32Width == 1280) return kW1280[u8Quality];
    if (s32Width == 3840 && u8Angle == 0) return kW3840Wide[u8Quality];
    if (s32Width == 3840 && u8Angle == 1) return kW3840Narrow[u8Quality];
    if (s32Width == 1920) return kW1920[u8Quality];
    if (s32Height == 768) return kH768[u8Quality];
    if (s32Height == 480) return kH480[u8Quality];
    return VX_MBPS_NONE;
}

// Zoom position to the optical and digital steps of the zoom bar.
VX_VOID zoom_steps(VX_UINT16 u16Pos, VX_INT32 *ps32Optical, VX_INT32 *ps32Digital) {
    // Each entry is the last position that still belongs to its step. Position 5000 lies above
    // 4088 and not above 6132, so it is optical step 3. Position 23000 is past 17727, so optical
    // stays at 8, and it falls between 22015 and 25151, which is digital step 2.
    static const VX_UINT16 kOpticalEnds[] = {2043, 4088, 6132, 8176, 10221, 12265, 14324, 17727};
    static const VX_UINT16 kDigitalEnds[] = {22015, 25151, 27327, 29695, 31551, 31999};
    *ps32Optical = 0;
    *ps32Digital = 0;
    // Zero and anything past the last digital end show an empty bar, both steps 0.
    if (u16Pos == 0 || u16Pos >= 32000) return;
    for (VX_INT32 i = 0; i < 8; i++) {
        if (u16Pos <= kOpticalEnds[i]) {
            *ps32Optical = i + 1;
            return;
        }
    }
    *ps32Optical = 8;
    for (VX_INT32 i = 0; i < 6; i++) {
        if (u16Pos <= kDigitalEnds[i]) {
            *ps32Digital = i + 1;
            return;
        }
    }
}

// One rotation step of a running display or USB path, under the display
// frame lock so the display thread never sees a half-changed rotation.
VX_VOID rotate_step(VX_BOOL bLock) {
    // The wait and the post test the same bLock, so they always pair up. The USB path passes false
    // when the display stream is not part of the running streams.
    if (bLock) sem_wait(&g_stConfig.astSem[VX_SEM_VO_FRAME]);
    vx_rotate_add();
    if (bLock) sem_post(&g_stConfig.astSem[VX_SEM_VO_FRAME]);
    // vx_rotate_add changes only the running rotation; copying it into the settings is what lets
    // the caller's save_settings keep it.
    osd().s8CurrentRotate = (VX_INT8)g_stConfig.s8Rotate.load();
    g_stConfig.bVoDzoomUpdate = 1;
}

}  // namespace

VX_VOID SetChangeHdmi(VX_VOID) { u8Flg = 1; }

// Sleeps in 1 ms slices; a count of zero or less returns at once.
VX_VOID Vx_Set_Delay(VX_INT32 s32Ms) {
    for (VX_INT32 i = 0; i < s32Ms; i++) port_usleep(1000);
}

extern "C" VX_INT32 Vx_Get_SystemStart(VX_CAMERA_PUBLIC_STATUS_S *pstStatus) {
    if (!pstStatus) return VX_FAILURE;
    memset(pstStatus, 0, sizeof(*pstStatus));
    // The rotation is kept as quarter turns, so a stored 3 is reported as 270 degrees.
    pstStatus->s32RotateAngle = osd().s8CurrentRotate * 90;
    // The sense is inverted on the way out: a stored 0 is reported as 1.
    pstStatus->bMenuMode = osd().bMenuMode == 0 ? 1 : 0;
    if (Vx_State_GetOverlay() != VX_OVERLAY_NONE) {
        const VX_UINT8 u8Stream = Vx_State_GetStreamState();
        // An overlay alone does not count as an open menu. It must also be on the USB stream, or
        // the menu mode must be 0, or the full menu must be up.
        if ((u8Stream & VX_STREAM_UVC) || osd().bMenuMode == 0 || g_stSystemState.bFullMenu == 1)
            pstStatus->bMenuState = 1;
    }
    pstStatus->bRecordState = g_stConfig.s32RecStatus;
    pstStatus->bUsbState = g_stConfig.bUvcStreaming;
    return VX_SUCCESS;
}

VX_VOID Function(VX_INT32, VX_VOID *) {}

// Refused while USB video is streaming. The HDMI input and the USB audio bridge are stopped before
// the relay starts, and the mode is switched last.
VX_VOID Vx_Miracast_Start(VX_VOID) {
    if (g_stConfig.bUvcStreaming) return;
    if (g_stSystemState.bHdmiInStart == 1) Sdk_Video_Stop_HdmiInPut(&g_stConfig);
    Vx_State_SetOverlay(VX_OVERLAY_GUI);
    if (usb_audio_on()) Vx_Uac_Stop();
    printf("s_miracast_poweron = %d............\n", s_miracast_poweron.load());
    g_stSystemState.u8MiracastState = 1;
    // Wi-Fi power comes first, then the stream set-up and start, then the sender. On a repeated
    // call this block is skipped and just the overlay, state and mode are set again.
    if (!s_miracast_poweron) {
        printf("Start power on wifi............\r\n");
        VX_Gpio_Set(kWifiPowerGpio, 1);
        Vx_Wds_StreamInit();
        Vx_Wds_StreamStart(Function);
        Vx_Mira_Start(&g_stConfig, "test.ts", kMiraMbps);
        s_miracast_poweron = 1;
    }
    Vx_State_SetMode(VX_MODE_MIRACAST);
}

VX_VOID Vx_Miracast_Stop(VX_VOID) {
    Vx_Range_Close();
    const VX_UINT8 u8Mode = Vx_State_GetMode();
    // The relay is taken down only while the mode still says Miracast, so this must run before
    // another mode is set. The sender stops before the stream that carries it, the reverse of the
    // start.
    if ((u8Mode == VX_MODE_MIRACAST || u8Mode == VX_MODE_MIRA_PIN) && s_miracast_poweron) {
        Vx_Mira_Stop(&g_stConfig);
        Vx_Wds_StreamStop();
        s_miracast_poweron = 0;
    }
    g_stSystemState.u8MiracastState = 0;
    g_stConfig.s32StreamMode = VX_STREAM_MODE_ENC_VO;
    if (usb_audio_on()) Vx_Uac_Start(VX_UAC_CAPTURE_DEV);
    Vx_State_SetOverlay(VX_OVERLAY_NONE);
    Vx_State_SetLed(VX_LED_MIRACAST, VX_FALSE);
    Vx_State_SetLed(VX_LED_MIRACAST_ERR, VX_FALSE);
    Vx_Led_System_State(g_stSystemState.u8LedState);
    Vx_State_SetMode(VX_MODE_CAMERA);
}

// Sends the saved lens settings once. To have them sent again, s_u8CheckKova has to be cleared
// before the next call.
VX_VOID vx_set_lens(VX_VOID) {
    if (s_u8CheckKova) return;
    if (osd().bDigitalZoom)
        setDzoomOn();
    else
        setDzoomOff();
    setNdFilter(uvc().bNDFilter ? 2 : 3);
    if (osd().bAFMode)
        setAfModeZmTrig();
    else
        setAfModeOnePush();
    lens_ctrl_menu_items(osd().bMenuMode);
    lens_ctrl_rotate_state(osd().s8CurrentRotate * 90);
    s_u8CheckKova = 1;
}

VX_VOID vx_return_thumb(VX_VOID) {
    g_stSystemState.u8PlayerFlag = 0;
    VX_Send_SET_MESSAGE(FILE_ERROR);
    Vx_State_SetPlayScreen(VX_PLAY_SCREEN_THUMB);
}

VX_VOID vx_inq_zoompos(VX_VOID) {
    // Starts at 0 so that an inquiry that fills nothing in yields an empty bar rather than a
    // random one.
    VX_UINT16 u16Pos = 0;
    inqZoomPos(&u16Pos);
    VX_INT32 s32Optical, s32Digital;
    zoom_steps(u16Pos, &s32Optical, &s32Digital);
    // The last steps are remembered so that the bar is redrawn on a step change, not on every
    // small move of the lens. They are updated even when menu mode 0 keeps the bar from being
    // sent.
    if (s32Optical == g_stConfig.s32OpticalStep && s32Digital == g_stConfig.s32DigitalStep) return;
    g_stConfig.s32OpticalStep = s32Optical;
    g_stConfig.s32DigitalStep = s32Digital;
    if (osd().bMenuMode == 0) return;
    // With digital zoom switched off the digital part is shown as 0, whatever the position says.
    VX_Set_Zoom(s32Optical, osd().bDigitalZoom ? s32Digital : 0);
}

VX_INT32 vx_freeze_setstate(VX_INT32 s32State) {
    printf("Vx_Freeze_Set -> new: %d old: %d\r\n", s32State, g_stSystemState.bFreeze.load());
    // Any value other than 1 means unfreeze.
    const VX_INT32 bOn = s32State == 1 ? 1 : 0;
    VX_Send_SET_MESSAGE(bOn ? FREEZE_P : FREEZE_N);
    g_stSystemState.bFreeze = bOn;
    if (g_stConfig.s32StreamMode > 1) Vx_COMM_VIDEO_SetFreeze(bOn, &g_stConfig);
    return 0;
}

VX_INT32 vx_set_erroricon(VX_INT32 s32Icon) {
    const VX_UINT8 u8Stream = Vx_State_GetStreamState();
    printf("g_stSystemState.unModeType.camera.u8StreamState = %d\n", u8Stream);
    if ((u8Stream & VX_STREAM_UVC) || Vx_State_GetMode() == VX_MODE_MIRACAST) {
        // The 480-line USB picture gets icon 1 whatever the error was; other sizes get the icon
        // asked for.
        Vx_Range_SD_Error(g_stConfig.bUvcStreaming && g_stConfig.s32UvcHeight == 480 ? 1 : s32Icon);
        s_s8IconFlag = s32Icon == 1 ? 1 : 2;
        u16Ledtime = 0;
    }
    if (u8Stream & VX_STREAM_VO) VX_Set_ErrorIcon(s32Icon);
    return 0;
}

// Returns the root type of the medium on success, or VX_FAILURE after showing an icon: 2 for write
// protection, 1 for a medium that cannot be read, 3 for too little space.
VX_INT32 vx_storage_check(VX_VOID) {
    // The medium measured is the one the file store picks, so a bare USB
    // mount point without its stick reads as unreadable, not as the
    // internal storage's free space.
    const VX_INT32 s32Root = Vx_Storage_RootType();
    VX_MMC_MEM_S stMem{};
    VX_INT32 s32Info;
    if (s32Root == VX_STORAGE_ROOT_MMC) {
        if (Vx_Mmc_Write_Protected() == 1) {
            vx_set_erroricon(2);
            printf("SD Write protected\r");
            return VX_FAILURE;
        }
        s32Info = Vx_Mmc_Get_Info(&stMem);
    } else if (s32Root == VX_STORAGE_ROOT_USB) {
        s32Info = Vx_Usb_Get_Info(&stMem);
    } else {
        s32Info = Vx_UDISK_Get_Info(&stMem);
    }
    if (s32Info < 0) {
        vx_set_erroricon(1);
        return VX_FAILURE;
    }
    // The limit is 50 MiB, and exactly 51200 KiB free is already refused.
    if (stMem.s32Available <= kMinFreeKiB) {
        vx_set_erroricon(3);
        return VX_FAILURE;
    }
    return s32Root;
}

VX_VOID vx_set_mbps(VX_UINT8 u8Angle, VX_UINT8, VX_UINT8 u8Quality) {
    // The size comes from g_stConfig, not from the arguments, so the display size must be set
    // before this is called.
    g_stConfig.fMbps = mbps_of(g_stConfig.s32VoWidth, g_stConfig.s32VoHeight, u8Angle, u8Quality);
}

// Works in three stages: checks that can refuse without side effects, then the shared state and
// the recorder start, then the mode change once the recorder has reported success. Returns 0 or
// VX_FAILURE, and each failure shows error icon 1.
VX_INT32 vx_record_start(VX_VOID) {
    VX_SDK_CONTEXT_S *c = &g_stConfig;
    VX_INT8 as8Root[64] = {0}, as8Dir[16] = {0}, as8File[16] = {0};
    if (Vx_Storage_FileName(1, as8Root, as8Dir, as8File) != 0) {
        printf("Vx_SDK_Record_Start ====> Vx_Storage_FileName err!\r\n");
        vx_set_erroricon(1);
        return VX_FAILURE;
    }
    const VX_BOOL bTimeLapse = osd().bVideoMode ? VX_TRUE : VX_FALSE;
    // A quality that gives no bit rate is refused before anything changes.
    if (!bTimeLapse) {
        vx_set_mbps((VX_UINT8)osd().s8ViewingAngle, (VX_UINT8)osd().s8Resolution, (VX_UINT8)osd().s8VideoRecQuality);
        if (c->fMbps <= VX_MBPS_NONE) {
            printf("Vx_SDK_Record_Start ====> invalid quality %d\r\n", osd().s8VideoRecQuality);
            vx_set_erroricon(1);
            return VX_FAILURE;
        }
    }
    // Setting 0 always stops the bridge, setting 1 stops it only while no USB video streams, and
    // other values leave it running. The result is kept so that the failure path restarts only
    // what was stopped here.
    const VX_BOOL bUacStopped =
        usb_audio_on() && (osd().bRecAudioOut == 0 || (osd().bRecAudioOut == 1 && !c->bUvcStreaming)) ? VX_TRUE
                                                                                                      : VX_FALSE;
    if (bUacStopped) Vx_Uac_Stop();
    lens_ctrl_rec_state(1);

    memset(c->as8RecRootPath, 0, sizeof(c->as8RecRootPath));
    snprintf(c->as8RecRootPath, sizeof(c->as8RecRootPath), "%s", as8Root);
    // The recorders copy the name into the record themselves: hand them a copy
    // of their own, not the field they write.
    VX_INT8 as8Path[VX_FILE_PATH_LEN];
    snprintf(as8Path, sizeof(as8Path), "%s/%s/%s", as8Root, as8Dir, as8File);
    snprintf(c->as8RecordFileName, sizeof(c->as8RecordFileName), "%s", as8Path);
    c->s32RecordCodec = VX_PT_H264;
    c->s32RecStatus = 1;
    printf("set RecordFileName = %s\n\n", c->as8RecordFileName);
    const VX_UINT8 u8PrevMode = Vx_State_GetMode();

    VX_INT32 s32Ret;
    if (bTimeLapse) {
        c->fMbps = kTimeLapseMbps;
        VX_Send_SET_MESSAGE(TimelapseMode);
        s32Ret = Vx_Storage_TimePlusStart(c, as8Path, kTimeLapseMbps);
    } else {
        // Exactly one of the two split limits is nonzero. A nonzero firmware variant, or 3840
        // width at quality 0 or 1, splits by size; everything else splits by time.
        if (g_stSystemState.s32FwVariant != 0 || (osd().s8VideoRecQuality <= 1 && c->s32VoWidth == 3840)) {
            c->s64MaxFileSeconds = 0;
            c->s64MaxFileBytes = kSplitBytes;
        } else {
            c->s64MaxFileSeconds = kSplitSeconds;
            c->s64MaxFileBytes = 0;
        }
        if (c->bUvcStreaming) {
            c->s32RecCapDev = 1;
            // While USB video streams, the recorder takes its picture size from the USB stream.
            c->s32VoWidth = c->s32UvcWidth;
            c->s32VoHeight = c->s32UvcHeight;
        } else {
            c->s32RecCapDev = 0;
        }
        VX_Send_SET_MESSAGE(VIDEOTAPE);
        s32Ret = Vx_Storage_RecordStart(c, as8Path, c->fMbps);
    }
    if (s32Ret != 0) {
        // The recorder did not start: nothing records, the mode stays.
        printf("Vx_SDK_Record_Start ====> recorder start err %d\r\n", s32Ret);
        // Undoes the steps taken above, so that the status, the lens and the USB audio do not go
        // on as if a recording were running.
        c->s32RecStatus = 0;
        lens_ctrl_rec_state(0);
        if (bUacStopped) Vx_Uac_Start(VX_UAC_CAPTURE_DEV);
        Vx_State_SetMode(u8PrevMode);
        vx_set_erroricon(1);
        return VX_FAILURE;
    }
    Vx_State_SetMode(VX_MODE_RECORD);
    Vx_State_Changed();  // the recording's guard looks at the free space at once
    // Takes a still under the recording's own file name.
    Vx_Storage_TakePhoto(c, c->as8RecordFileName);
    return 0;
}

VX_VOID vx_record_stop(VX_VOID) {
    if (Vx_State_GetMode() == VX_MODE_RECORD) {
        // The video mode setting picks which recorder to stop, so it must not change between
        // vx_record_start and this point, or the wrong one would be stopped.
        if (osd().bVideoMode)
            Vx_Storage_TimePlusStop(&g_stConfig);
        else
            Vx_Storage_RecordStop(&g_stConfig);
        // Flushes written data to the medium before the status reports the recording as over.
        port_system("sync");
        g_stConfig.s32RecStatus = 0;
        g_stSystemState.bRecLedBlink = 0;
        Vx_Led_Mode(1);
        u16Ledtime = 0;
        if (usb_audio_on()) Vx_Uac_Start(VX_UAC_CAPTURE_DEV);
    }
    // Sits outside the mode test, so the lens is told even when nothing was recording.
    lens_ctrl_rec_state(0);
}

VX_VOID Vx_ReadyChnage_Mode(VX_VOID) {
    // Unfreezes first, so the next mode does not inherit a held picture.
    if (g_stSystemState.bFreeze) vx_freeze_setstate(0);
    if (Vx_State_GetMode() == VX_MODE_RECORD) vx_record_stop();
    if (Vx_State_GetOverlay() == VX_OVERLAY_OSD_AND_VO) Vx_Range_Close();
}

VX_VOID Vx_Reset_Mode(VX_VOID) {
    if (Vx_State_GetPlayScreen() == VX_PLAY_SCREEN_VIDEO) {
        Vx_Decode_Stop(&g_stDecContext);
        // The list file is closed after the decoder has stopped, and the pointer is cleared so
        // that a second call does not close it again.
        if (g_stConfig.pstListFile) {
            fclose(g_stConfig.pstListFile);
            g_stConfig.pstListFile = VX_NULL;
        }
    } else {
        const VX_UINT8 u8Mode = Vx_State_GetMode();
        if (u8Mode == VX_MODE_RECORD) {
            vx_record_stop();
        } else if (u8Mode == VX_MODE_MICROSCOPE) {
            // Leaving the microscope mode puts back what it overrides: mirror and flip, zoom
            // position, autofocus mode and picture mode. The one-push focus follows the zoom move
            // so that it focuses at the new position.
            Vx_COMM_VIDEO_SetMiAndFlipFollowSYS();
            setZoomDirect(0);
            if (osd().bAFMode) setAfModeZmTrig();
            setOnePushAfTrig();
            Vx_Set_PicMode();
        }
    }
    if (g_stSystemState.bHdmiInStart == 1) Sdk_Video_Stop_HdmiInPut(&g_stConfig);
}

VX_INT32 vx_take_snap(VX_VOID) {
    if (Vx_State_GetMode() == VX_MODE_RECORD) {
        printf("Now in record, can't snap.........\r\n");
        // Returns 0 although no photo was taken, so 0 does not prove that a file exists.
        return 0;
    }
    VX_INT8 as8Root[64] = {0}, as8Dir[16] = {0}, as8File[16] = {0};
    if (Vx_Storage_FileName(0, as8Root, as8Dir, as8File) != 0) {
        printf("Vx_Storage_TakePhoto generate filename err.............\r\n");
        vx_set_erroricon(1);
        return VX_FAILURE;
    }
    VX_SDK_CONTEXT_S *c = &g_stConfig;
    snprintf(c->as8PhotoFileName, sizeof(c->as8PhotoFileName), "%s/%s/%s", as8Root, as8Dir, as8File);
    g_stSystemState.bTakePhoto = 1;
    printf("Vx_Storage_TakePhoto ============>\t%s\r\n", c->as8PhotoFileName);
    VX_Send_SET_MESSAGE(CAPTURE);
    Vx_Storage_TakePhoto(c, c->as8PhotoFileName);
    return 0;
}

// The roll setting keeps flip in the high nibble and mirror in the low one,
// as the display path reads it; each nibble holds the state to apply.
VX_VOID vx_rotate_setroll(VX_VOID) {
    const VX_UINT8 m = g_stSystemState.u8MirrorState;
    const VX_UINT8 f = g_stSystemState.u8FlipState;
    VX_UINT8 u8Roll;
    if (Vx_State_GetMode() == VX_MODE_MIRROR) {
        const VX_UINT8 u8Rot = g_stConfig.s8Rotate;
        // In mirror mode one state drives both nibbles: the mirror state at rotation 0 and 2, the
        // flip state at 1 and 3. A state of 0 gives 0x11, any other gives 0.
        u8Roll = ((u8Rot == 0 || u8Rot == 2) ? m : f) == 0 ? 0x11 : 0;
    } else {
        // Each nibble becomes the opposite of its state: flip 1 with mirror 0 gives 0x01.
        u8Roll = (VX_UINT8)((f == 0 ? 0x10 : 0) + (m == 0 ? 0x01 : 0));
    }
    uvc().s8Roll = (VX_INT8)u8Roll;
}

VX_VOID vx_rotate_add(VX_VOID) {
    const VX_UINT8 u8Rot = (VX_UINT8)((g_stConfig.s8Rotate + 1) % 4);
    g_stConfig.s8Rotate = u8Rot;
    // Quarter turns 1 and 3 leave the roll alone. On reaching 0 or 2 the roll is unpacked into the
    // two states and vx_rotate_setroll inverts both, so outside mirror mode 0x11 becomes 0 and
    // 0x10 becomes 0x01.
    if (u8Rot == 0 || u8Rot == 2) {
        const VX_UINT8 u8Roll = (VX_UINT8)uvc().s8Roll;
        g_stSystemState.u8FlipState = u8Roll >> 4;
        g_stSystemState.u8MirrorState = u8Roll & 0x0F;
        vx_rotate_setroll();
    }
}

VX_VOID vx_rotate_setindex(VX_VOID) {
    VX_SDK_CONTEXT_S *c = &g_stConfig;
    // The pending restore is cancelled before the noise reduction is turned off, so it is not
    // brought back in the middle of the change. Every way out must then either restore the
    // strength directly or set bDenoiseRestore again.
    g_stSystemState.bDenoiseRestore = 0;
    AW_MPI_ISP_Set3NRAttr(c->s32IspDev, 0);
    // With a nonzero rotate angle setting the picture is turned by inverting both flip and mirror,
    // and no quarter step is made. The roll is worked out from the states just read, so it matches
    // the inverted pair applied below.
    if (osd().s8RotateAngle != 0) {
        VX_INT32 s32Flip = 0, s32Mirror = 0;
        Vx_COMM_VIDEO_GetVideoMirrorAndFlip(&s32Flip, &s32Mirror);
        g_stSystemState.u8MirrorState = (VX_UINT8)s32Mirror;
        g_stSystemState.u8FlipState = (VX_UINT8)s32Flip;
        vx_rotate_setroll();
        Vx_COMM_VIDEO_SetVideoMirrorAndFlip(!s32Flip, !s32Mirror);
        save_settings();
        g_stSystemState.bDenoiseRestore = 1;
        return;
    }
    const VX_UINT8 u8Mode = Vx_State_GetMode();
    if (c->s32SrcFps == 60 || u8Mode == VX_MODE_MIRACAST) {
        // Refused: nothing rotates, so the noise reduction comes straight back.
        AW_MPI_ISP_Set3NRAttr(c->s32IspDev, denoise_strength());
        return;
    }
    if (!c->bUvcStreaming) {
        const VX_BOOL bRec = u8Mode == VX_MODE_RECORD ? VX_TRUE : VX_FALSE;
        if (u8Mode == VX_MODE_CAMERA && g_stSystemState.u8MiracastState != 0) {
            AW_MPI_ISP_Set3NRAttr(c->s32IspDev, denoise_strength());
            return;
        }
        if (bRec || u8Mode == VX_MODE_CAMERA) {
            // A running recording is closed before its source stops and begun again once the
            // source is back, so the rotation never changes inside a file.
            if (bRec) vx_record_stop();
            Sdk_Video_StopVo(c);
            rotate_step(VX_TRUE);
            Sdk_Video_StartVo(c);
            if (bRec) vx_record_start();
        }
    } else {
        const VX_BOOL bRec = u8Mode == VX_MODE_RECORD ? VX_TRUE : VX_FALSE;
        if (bRec) vx_record_stop();
        const VX_UINT8 u8Stream = Vx_State_GetStreamState();
        // Only these two stream combinations are rotated. USB output restarts around the step, and
        // the frame lock is needed just where the display runs beside it.
        if (u8Stream == (VX_STREAM_VO | VX_STREAM_UVC) || u8Stream == VX_STREAM_UVC) {
            Sdk_Video_StopUvc(VX_CAP_DEV_CAMERA, c);
            rotate_step(u8Stream == (VX_STREAM_VO | VX_STREAM_UVC) ? VX_TRUE : VX_FALSE);
            Sdk_Video_StartUvc(VX_CAP_DEV_CAMERA, c);
        }
        if (bRec) vx_record_start();
    }
    save_settings();
    lens_ctrl_rotate_state(osd().s8CurrentRotate * 90);
    g_stSystemState.bDenoiseRestore = 1;
}

// Stops whichever lens motor is moving and reports those that were idle. A clear bit therefore
// means that motor was interrupted: with both moving the result is 0 after two 70 ms waits, with
// neither moving both bits are set and there is no wait.
VX_UINT8 Vx_ModeSwitch_MotorState(VX_VOID) {
    VX_UINT32 u32Info = 0;
    inqLensInfo(&u32Info);
    VX_UINT8 u8Ret = 0;
    if (u32Info & kLensZoomMoving) {
        setZoomStop();
        Vx_Set_Delay(kLensStopWaitMs);
    } else {
        u8Ret |= VX_MOTOR_ZOOM_IDLE;
    }
    if (u32Info & kLensOnePushAf) {
        setFocusStop();
        Vx_Set_Delay(kLensStopWaitMs);
    } else {
        u8Ret |= VX_MOTOR_FOCUS_IDLE;
    }
    return u8Ret;
}
