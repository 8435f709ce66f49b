// The key task: what Vx_KeyPressTsk_Create starts, and its two threads.
// "doublepress" turns the autofocus key into one-push AF and freeze;
// "time_reckon" blinks the LEDs during an SD-card update, stops a recording
// whose storage runs full, powers the camera off after the idle time of the
// settings and reboots the board after an ISP FIFO overflow. Both wait on a
// stop that the stop sequence signals, so they end at once when it comes.
#include "vx_key_task.h"

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "lens_cmd.h"
#include "port_clock.h"
#include "port_dev.h"
#include "port_shell.h"
#include "sys_os.h"
#include "vx_data.h"
#include "vx_disp.h"
#include "vx_fifo.h"
#include "vx_gpio.h"
#include "vx_gui_cmd.h"
#include "vx_gui_code.h"
#include "vx_gui_send.h"
#include "vx_ir.h"
#include "vx_key_dispatch.h"
#include "vx_key_scan.h"
#include "vx_mmc.h"
#include "vx_mode_ctrl.h"
#include "vx_record.h"
#include "vx_sdk_config.h"
#include "vx_sdk_vo.h"
#include "vx_system_state.h"
#include "vx_timer.h"
#include "vx_uart.h"

namespace {

constexpr VX_INT32 kGpioVgaIn = 358;

VX_UINT8 s_u8AgeTmrId = VX_TIMER_MAX;
pthread_t s_tTimeReckon;
pthread_t s_tDoublePress;
VX_BOOL s_bThreads = VX_FALSE;

// Sleeps on the board clock that the stop cuts short, and a bell the power
// key rings.
class StopWait {
public:
    // VX_FALSE once the stop came (at once, or during the wait).
    VX_BOOL sleep_ms(VX_INT32 s32Ms) { return wait(s32Ms, false, 0); }
    // Also ends at a ring after u32Seen was read from rings(): a ring between
    // that read and the sleep is not lost.
    VX_BOOL sleep_until_rung(VX_INT32 s32Ms, VX_UINT32 u32Seen) { return wait(s32Ms, true, u32Seen); }
    VX_UINT32 rings() {
        pthread_mutex_lock(&mu_);
        const VX_UINT32 u32Rings = rings_;
        pthread_mutex_unlock(&mu_);
        return u32Rings;
    }
    VX_VOID ring() {
        pthread_mutex_lock(&mu_);
        ++rings_;
        pthread_cond_broadcast(&cv_);
        pthread_mutex_unlock(&mu_);
    }
    VX_BOOL running() {
        pthread_mutex_lock(&mu_);
        const VX_BOOL bRun = stop_ ? VX_FALSE : VX_TRUE;
        pthread_mutex_unlock(&mu_);
        return bRun;
    }
    VX_VOID set_stop(bool bStop) {
        pthread_mutex_lock(&mu_);
        stop_ = bStop;
        pthread_cond_broadcast(&cv_);
        pthread_mutex_unlock(&mu_);
    }

private:
    VX_BOOL wait(VX_INT32 s32Ms, bool bRing, VX_UINT32 u32Seen) {
        struct timespec until;
        port_clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_sec += s32Ms / 1000;
        until.tv_nsec += long(s32Ms % 1000) * 1000000L;
        if (until.tv_nsec >= 1000000000L) {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000L;
        }
        pthread_mutex_lock(&mu_);
        while (!stop_ && !(bRing && rings_ != u32Seen) &&
               port_cond_timedwait(&cv_, &mu_, CLOCK_MONOTONIC, &until) != ETIMEDOUT) {}
        const VX_BOOL bRun = stop_ ? VX_FALSE : VX_TRUE;
        pthread_mutex_unlock(&mu_);
        return bRun;
    }
    pthread_mutex_t mu_ = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t cv_ = PTHREAD_COND_INITIALIZER;
    bool stop_ = false;
    VX_UINT32 rings_ = 0;
};
StopWait s_wait;

VX_OSD_DATA_S& osd(VX_VOID) { return g_stSystemData.stOsdData[VX_DATA_CURRENT]; }

VX_BOOL stream_or_miracast(VX_VOID) {
    return Vx_State_GetStreamState() != VX_STREAM_NONE || Vx_State_GetMode() == VX_MODE_MIRACAST ? VX_TRUE : VX_FALSE;
}

VX_BOOL af_key_down(VX_VOID) { return VX_Gpio_Get(VX_AF_KEY_GPIO) == 0 ? VX_TRUE : VX_FALSE; }

// Polls the key until it is let go; VX_FALSE when the stop came first.
VX_BOOL wait_release(VX_VOID) {
    while (af_key_down())
        if (!s_wait.sleep_ms(10)) return VX_FALSE;
    return VX_TRUE;
}

// Where a second press toggles the freeze.
VX_BOOL freeze_mode(VX_VOID) {
    const VX_UINT8 u8Mode = Vx_State_GetMode();
    const VX_BOOL bStream = Vx_State_GetStreamState() != VX_STREAM_NONE ? VX_TRUE : VX_FALSE;
    switch (u8Mode) {
    case VX_MODE_CAMERA:
        return bStream;
    case VX_MODE_HDMI_IN:
        return osd().sUsbMode == 0 && bStream ? VX_TRUE : VX_FALSE;
    case VX_MODE_RECORD:
    case VX_MODE_MICROSCOPE:
    case VX_MODE_MIRACAST:
        return VX_TRUE;
    default:
        return VX_FALSE;
    }
}

// One debounced press of the autofocus key.
VX_BOOL af_press(VX_VOID) {
    VX_SYSTEM_STATE_S& st = g_stSystemState;
    VX_INT32 s32Count = 0;
    while (af_key_down() && s32Count < 100) {
        ++s32Count;
        if (!s_wait.sleep_ms(10)) return VX_FALSE;
    }
    if (s32Count >= 100) {
        printf("\n\nAF_Press Long\n");
        return wait_release();
    }
    VX_BOOL bDouble = VX_FALSE;
    for (VX_INT32 i = 0; i < 10; ++i) {
        if (!s_wait.sleep_ms(20)) return VX_FALSE;
        if (!af_key_down()) continue;
        bDouble = VX_TRUE;
        if (!Vx_State_TestPlayer(VX_PLAYER_VIEW_OPEN) && osd().bDoubleAF) {
            if (freeze_mode()) {
                vx_freeze_setstate(st.bFreeze == 1 ? 0 : 1);
                st.s32IdleTime = 0;
            }
            printf("\n\nAF_Press Double\n");
        }
        if (!wait_release()) return VX_FALSE;
    }
    if (!bDouble && !Vx_State_TestPlayer(VX_PLAYER_VIEW_OPEN) && st.bFreeze == 0 && stream_or_miracast()) {
        printf("\n\nAF_Press\n");
        setOnePushAfTrig();
        VX_Send_SET_MESSAGE(FOCUS);
        st.s32IdleTime = 0;
    }
    return VX_TRUE;
}

VX_VOID* doublepress(VX_VOID*) {
    while (s_wait.running()) {
        const VX_UINT32 u32Rings = s_wait.rings();
        if (g_stSystemState.u8Power == 0) {
            // In standby it sleeps until the power key rings.
            s_wait.sleep_until_rung(VX_STANDBY_WAIT_MS, u32Rings);
            continue;
        }
        if (af_key_down()) {
            if (!s_wait.sleep_ms(20)) break;
            if (af_key_down() && !af_press()) break;
        }
        s_wait.sleep_ms(10);
    }
    return VX_NULL;
}

VX_BOOL under(const VX_INT8* ps8Path, const char* ps8Dir) {
    return strncmp(reinterpret_cast<const char*>(ps8Path), ps8Dir, strlen(ps8Dir)) == 0 ? VX_TRUE : VX_FALSE;
}

// A recording whose storage is (nearly) full, or whose recorder asked for
// the end, stops.
VX_VOID record_guard(VX_VOID) {
    const VX_INT8* ps8Root = g_stConfig.as8RecRootPath;
    VX_MMC_MEM_S stMem;
    memset(&stMem, 0, sizeof stMem);
    VX_INT32 s32Ret = VX_SUCCESS;
    VX_BOOL bRead = VX_TRUE;
    if (under(ps8Root, "/mnt/mmc/DCIM_Video"))
        s32Ret = Vx_Mmc_Get_Info(&stMem);
    else if (under(ps8Root, "/mnt/usb/DCIM_Video"))
        s32Ret = Vx_Usb_Get_Info(&stMem);
    else if (under(ps8Root, "/mnt/UDISK/DCIM_Video"))
        s32Ret = Vx_UDISK_Get_Info(&stMem);
    else
        bRead = VX_FALSE;  // a folder of no known medium: only the recorder's own end applies
    const VX_BOOL bFull =
        bRead && (s32Ret != VX_SUCCESS || stMem.s32Available <= VX_REC_MIN_FREE_KB) ? VX_TRUE : VX_FALSE;
    if (!bFull && g_stConfig.s32RecStatus != VX_REC_STATUS_STOP_ASKED) return;
    vx_record_stop();
    VX_Send_SET_MESSAGE(INDICATOROVER);
    printf("RootPath = %s,storage available size < 50M\r\n", reinterpret_cast<const char*>(ps8Root));
    Vx_State_SetMode(VX_MODE_CAMERA);
    if (g_stConfig.bUvcStreaming && (vx_disp_get_hdmi_state() || VX_Gpio_Get(kGpioVgaIn) == 0))
        Sdk_Video_StartVo(&g_stConfig);
}

VX_VOID power_off_key(VX_VOID) {
    const VX_INPUT_EVENT_S stEvent = {0, 0, 1, VX_KEY_POWER, 0};
    vx_key_process(&stEvent);
}

VX_VOID isp_check(VX_VOID) {
    if (isp_fifo_state() != 1) return;
    printf("\n\n\nvx detection isp fifo overflow, now restart\n\n");
    port_system("reboot");
}

// One second of the idle count. A recording holds the count, so the camera
// never powers off during one.
VX_VOID idle_second(VX_INT32 s32OffTime) {
    VX_SYSTEM_STATE_S& st = g_stSystemState;
    if (st.u8Power == 0) return;
    if (Vx_State_IsRecording() || g_stConfig.s32RecStatus != 0) {
        st.s32IdleTime = 0;
        return;
    }
    if (st.s32IdleTime < s32OffTime) ++st.s32IdleTime;
    if (st.s32IdleTime < s32OffTime) return;
    power_off_key();
    st.s32IdleTime = 0;  // counts afresh from the next power-on
}

VX_VOID* time_reckon(VX_VOID*) {
    VX_SYSTEM_STATE_S& st = g_stSystemState;
    VX_INT64 s64IspDueNs = 0;  // the next look at the overflow flag while nothing counts; 0: none yet
    VX_INT32 s32OffTime = 0;
    while (s_wait.running()) {
        // Read before the states below: a change rung after this read ends
        // the sleep at the bottom at once.
        const VX_UINT32 u32Rings = s_wait.rings();
        while (st.bSdUpgrade && s_wait.sleep_ms(500)) {
            Vx_State_SetLed(VX_LED_STANDBY, !Vx_State_GetLed(VX_LED_STANDBY));
            Vx_State_SetLed(VX_LED_CAMERA_ON, !Vx_State_GetLed(VX_LED_CAMERA_ON));
            Vx_Led_System_State(st.u8LedState);
        }
        if (Vx_State_GetMode() == VX_MODE_RECORD) {
            record_guard();
            st.s32IdleTime = 0;
            s_wait.sleep_ms(10000);
            continue;
        }
        s32OffTime = vx_power_off_seconds(osd().s8PowerOff, s32OffTime);
        if (s32OffTime != 0 && st.u8Power) {
            // Counting: a pass is one second, and reads the overflow flag too.
            if (!s_wait.sleep_ms(1000)) break;
            s64IspDueNs = 0;
            isp_check();
            idle_second(s32OffTime);
            continue;
        }
        // Nothing to count: the flag a millisecond after coming here, then
        // once per VX_ISP_CHECK_PASSES ms. In between the thread sleeps,
        // woken by whatever changes the states above (power, a recording,
        // an update, a key or a front-end command that may change the
        // power-off setting).
        const VX_INT64 s64Now = sys_os_get_mono_ns();
        if (s64IspDueNs == 0) s64IspDueNs = s64Now + 1000000;
        if (s64Now < s64IspDueNs) {
            if (!s_wait.sleep_until_rung(VX_INT32((s64IspDueNs - s64Now + 999999) / 1000000), u32Rings)) break;
            continue;
        }
        isp_check();
        s64IspDueNs = s64Now + VX_INT64(VX_ISP_CHECK_PASSES) * 1000000;
    }
    return VX_NULL;
}

// The front-end's commands count as activity, like the keys.
VX_VOID gui_command(VX_INT32 s32Code, const cJSON* pstMsg) {
    g_stSystemState.s32IdleTime = 0;
    Vx_GuiCmd_Dispatch(s32Code, pstMsg);
    Vx_State_Changed();
}

VX_VOID start_thread(pthread_t* ptThread, VX_VOID* (*pfn)(VX_VOID*), const char* ps8Name) {
    if (pthread_create(ptThread, VX_NULL, pfn, VX_NULL) != 0) {
        printf("create %s thread failed\n", ps8Name);
        *ptThread = 0;
    }
}

}  // namespace

VX_INT32 vx_power_off_seconds(VX_INT32 s32Setting, VX_INT32 s32Last) {
    static const VX_INT32 kSeconds[] = {0, 1800, 3600, 7200, 10800};
    return s32Setting >= 0 && s32Setting <= 4 ? kSeconds[s32Setting] : s32Last;
}

VX_INT32 isp_fifo_state(VX_VOID) {
    char as8Flag[SYS_OS_READ_MAX] = {0};
    return read_data(VX_ISP_FIFO_FLAG, as8Flag) > 0 && as8Flag[0] == 'Y' ? 1 : 0;
}

VX_INT32 vx_age_led_mode(VX_INT32 s32Sec) {
    if (s32Sec < 2) return 0;
    if (s32Sec <= 599) return s32Sec % 2 == 0 ? 1 : 2;
    if (s32Sec >= 601 && s32Sec <= 1799) {
        static const VX_INT32 kCycle[] = {1, 2, 4};
        return kCycle[s32Sec % 3];
    }
    if (s32Sec >= 1801 && s32Sec <= 1809) return 7;
    return -1;
}

VX_VOID vx_age_proc(VX_UINT8) {
    StartTimer(s_u8AgeTmrId, 1, 10);
    VX_SYSTEM_STATE_S& st = g_stSystemState;
    if (st.bAgeing != 2 || !get_lens_init_status()) return;
    struct timeval stNow;
    port_gettimeofday(&stNow);
    const VX_INT32 s32Sec = VX_INT32(stNow.tv_sec - st.stAgeStartTime.tv_sec);
    if (s32Sec < 2 || s32Sec != st.s32AgeLastSec) {
        st.s32AgeLastSec = s32Sec;
        const VX_INT32 s32Mode = vx_age_led_mode(s32Sec);
        if (s32Mode >= 0) Vx_Led_Mode(s32Mode);
    }
    if (s32Sec > 5) {
        VX_UINT16 u16Pos = 0;
        inqZoomPos(&u16Pos);
        if (u16Pos <= 0x1000)
            setZoomTeleStd();
        else if (u16Pos > 0x3FFF)
            setZoomWideStd();
    }
}

VX_INT32 Vx_KeyPressTsk_Create(VX_VOID) {
    VX_SYSTEM_STATE_S& st = g_stSystemState;
    st.s32IrUartFd = VX_Init_Uart(reinterpret_cast<const VX_INT8*>(VX_IR_UART_DEV), 0);
    st.s32IrInputFd = vx_linux_ir_init();
    printf("oepn uart3!\r");
    vx_key_scan_start();
    Vx_Fifo_SetDispatch(gui_command);
    vx_fifo_create();
    if (st.bAgeing != 0) {
        port_gettimeofday(&st.stAgeStartTime);
        s_u8AgeTmrId = CreateTimer(0, vx_age_proc);
        StartTimer(s_u8AgeTmrId, 1, 10);
    }
    s_wait.set_stop(false);
    start_thread(&s_tTimeReckon, time_reckon, "time_reckon");
    start_thread(&s_tDoublePress, doublepress, "doublepress");
    s_bThreads = VX_TRUE;
    vx_key_set_power_hook(Vx_KeyPressTsk_PowerChanged);
    Vx_State_SetChangeHook(Vx_KeyPressTsk_PowerChanged);
    return 0;
}

VX_VOID Vx_KeyPressTsk_PowerChanged(VX_VOID) { s_wait.ring(); }

VX_VOID Vx_KeyPressTsk_Destroy(VX_VOID) {
    vx_key_set_power_hook(VX_NULL);
    Vx_State_SetChangeHook(VX_NULL);
    vx_key_scan_stop();
    if (s_u8AgeTmrId < VX_TIMER_MAX) {
        StopTimer(s_u8AgeTmrId);
        RemoveTimer(s_u8AgeTmrId);
        s_u8AgeTmrId = VX_TIMER_MAX;
    }
    if (s_bThreads) {
        s_wait.set_stop(true);
        for (pthread_t t : {s_tTimeReckon, s_tDoublePress})
            if (t) pthread_join(t, VX_NULL);
        s_bThreads = VX_FALSE;
    }
    vx_fifo_destroy();
    VX_SYSTEM_STATE_S& st = g_stSystemState;
    for (VX_ATOMIC<VX_INT32>* pFd : {&st.s32IrUartFd, &st.s32IrInputFd}) {
        if (*pFd >= 0) port_close(*pFd);
        *pFd = -1;
    }
}
