// The camera program from process entry to its main loop, and its stop.
//
// Signal handlers only record what was asked: the stop sequence joins
// threads and the SIGALRM work runs the shell, neither of which is safe in a
// handler, so the main loop carries both out on the main thread.
#include "vx_main.h"

#include <alsa/asoundlib.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <initializer_list>

#include "port_clock.h"
#include "port_dev.h"
#include "port_path.h"
#include "port_shell.h"
#include "port_timer.h"
#include "sys_os.h"
#include "vin_video.h"
#include "vx_2a_param.h"
#include "vx_data.h"
#include "vx_disp.h"
#include "vx_gpio.h"
#include "vx_gui_send.h"
#include "vx_key.h"
#include "vx_key_scan.h"
#include "vx_key_task.h"
#include "vx_lt86102.h"
#include "vx_lt8612.h"
#include "vx_mmc.h"
#include "vx_mode_ctrl.h"
#include "vx_osd_menu.h"
#include "vx_peer_calls.h"
#include "vx_player.h"
#include "vx_sdk_config.h"
#include "vx_sdk_video.h"
#include "vx_sdk_vo.h"
#include "vx_system_state.h"
#include "vx_timer.h"
#include "vx_uac.h"
#include "vx_uvc_cache.h"
#include "vx_uvc_camera.h"
#include "vx_uvc_conf.h"
#include "vx_uvc_stream.h"

namespace {

constexpr VX_INT32 kGpioPowerState = 201;
constexpr VX_INT32 kGpioVgaIn = 358;
constexpr VX_INT32 kGpio1080p = 264;

// What the handlers hand to the main loop.
volatile sig_atomic_t s_stopSignal = 0;
volatile sig_atomic_t s_alarm = 0;
bool s_stopped = false;

// SysInit's statics.
VX_UINT8 su8IsFactory = 0;
VX_UINT8 su8LedNum = 0;
VX_UINT8 su8DetTime = 10;

// The factory key handler's statics.
struct {
    VX_UINT8 setwififlag;
    VX_UINT8 su8IsFactory;
    VX_UINT8 su8hwFactory;
} s_factory;

VX_INT32 b1080p = 0;
timer_t s_tipTimer;
bool s_tipTimerMade = false;

// The main loop sleeps until it has work. What another thread or a handler
// hands it rings its bell: a stop, the tip's alarm, the tip's timer set.
constexpr VX_INT64 kMsNs = 1000000;
constexpr VX_UINT32 kMaxWaitMs = 1000;  // a bound only
std::atomic<VX_INT32> s_s32Bell{-1};
std::atomic<VX_INT64> s_s64TipDueNs{0};  // board time the tip's timer expires at
VX_INT64 s_s64LastPassNs = 0;            // board time of the main loop's last pass

VX_INT32 main_bell(VX_VOID) {
    VX_INT32 s32Bell = s_s32Bell;
    if (s32Bell >= 0) return s32Bell;
    const VX_INT32 s32New = sys_os_bell_open();
    if (s_s32Bell.compare_exchange_strong(s32Bell, s32New)) return s32New;
    sys_os_bell_close(s32New);
    return s32Bell;
}

// The first pass time of the 1 ms grid after s64Ns.
VX_INT64 tick_after(VX_INT64 s64Ns) { return s_s64LastPassNs + ((s64Ns - s_s64LastPassNs) / kMsNs + 1) * kMsNs; }

// Today's 1 ms pass while the key scan reads every tick. Otherwise the sleep
// lasts until the next timer is due, or the pass after the tip's alarm, or
// until a key, a remote frame or a remote key comes or the bell rings:
// that is taken on the next tick of the 1 ms grid, as a scan at every tick
// would have found it, so that all of a press (a frame and its hold line)
// has come.
VX_VOID wait_for_work(VX_VOID) {
    const VX_INT32 s32Bell = main_bell();
    if (s_s64LastPassNs == 0) s_s64LastPassNs = sys_os_get_mono_ns();
    VX_UINT8 u8Scan = VX_TIMER_MAX;
    VX_INT32 as32Fd[3] = {-1, -1, -1};
    const VX_BOOL bWaits = vx_key_scan_waits(&u8Scan, as32Fd);
    const VX_UINT32 u32Due = NextTimerDue(bWaits ? u8Scan : VX_TIMER_MAX);
    if (u32Due <= 1) {
        port_usleep(1000);
        return;
    }
    VX_INT64 s64WakeNs = s_s64LastPassNs + VX_INT64(u32Due < kMaxWaitMs ? u32Due : kMaxWaitMs) * kMsNs;
    const VX_INT64 s64Tip = s_s64TipDueNs;
    if (s64Tip > s_s64LastPassNs && tick_after(s64Tip) < s64WakeNs) s64WakeNs = tick_after(s64Tip);
    const VX_INT64 s64Now = sys_os_get_mono_ns();
    const VX_INT64 s64Ms = (s64WakeNs - s64Now + kMsNs - 1) / kMsNs;
    struct pollfd astFds[4];
    for (int i = 0; i < 3; ++i) astFds[i] = {bWaits ? as32Fd[i] : -1, POLLIN, 0};
    astFds[3] = {s32Bell, POLLIN, 0};
    const VX_INT32 s32Ready = port_poll(astFds, 4, VX_INT32(s64Ms > 1 ? s64Ms : 1));
    if (s32Ready <= 0 || s_stopSignal) return;
    if (astFds[3].revents) sys_os_bell_clear(s32Bell);
    const VX_INT64 s64Woke = sys_os_get_mono_ns();
    if (s64Woke >= s64WakeNs) return;  // due anyway
    const struct timespec stTick = {0, long(tick_after(s64Woke) - s64Woke)};
    port_nanosleep(&stTick, nullptr);
}

VX_VOID set_led(VX_UINT8 u8Bit, VX_BOOL bOn) { Vx_State_SetLed(u8Bit, bOn); }
VX_VOID update_leds(VX_VOID) { Vx_Led_System_State(g_stSystemState.u8LedState); }

// LED bits 0 and 1 after arming or stepping: bit 1 shows variant 0.
VX_VOID factory_variant_leds(VX_VOID) {
    set_led(0, 0);
    set_led(1, g_stSystemState.s32FwVariant == 0);
}

VX_VOID factory_save(VX_VOID) {
    Vx_Data_LanguageFollowFW();
    Vx_Data_SaveDataFile(g_stSystemData);
}

// The MCU text of the lens module into the identity and the variant.
VX_VOID read_mcu(VX_VOID) {
    getMCU_data(g_stSystemState.au8MCUAttr);
    vx_MCUtofw();
}

VX_VOID factory_capture_mac(VX_INT32 s32Word) {
    port_system("cd /mnt/app_data && ./set_wifi");
    VX_INT32 n = 0;
    while (Vx_Check_WifiOk() != 0) {
        printf("wait and do nothing\n");
        if (++n >= VX_WIFI_POLL_LIMIT) break;
        port_usleep(VX_WIFI_POLL_US);
    }
    s_factory.setwififlag = 1;
    if (n >= VX_WIFI_POLL_LIMIT) {
        // A module that never comes up shows as the Wi-Fi error LED; the
        // rest of the factory mode goes on without the MAC.
        printf("factory: Wi-Fi not ready, MAC not captured\n");
        set_led(VX_LED_MIRACAST_ERR, 1);
        update_leds();
        return;
    }
    VX_INT8 as8Mac[32] = {0};
    // An empty address would be kept for good, as if captured.
    if (Vx_NetUtil_GetMacAddress("/sys/class/net/wlan0/address", as8Mac) == 0 && as8Mac[0]) {
        Vx_Data_SetMacAttr(as8Mac);
        printf("current firmware version: %d,as8MacAttr = %s,pKeyCode = %d\n\n", int(g_stSystemState.s32FwVariant),
               as8Mac, s32Word);
    }
}

VX_VOID step_hw_version(VX_INT32 s32Step) {
    VX_INT32 v = g_stSystemState.s32HwVersion + s32Step;
    if (v > 4) v = 3;
    if (v <= 2) v = 4;
    Vx_Data_SetFWVersion(v);
    g_stSystemState.s32HwVersion = Vx_Data_GetFWVersion();
    printf("======== the s32HwVersion = %d\n\n", int(g_stSystemState.s32HwVersion));
    set_led(3, g_stSystemState.s32HwVersion == 3);
    set_led(4, g_stSystemState.s32HwVersion == 4);
    update_leds();
}

VX_VOID step_variant(VX_INT32 s32Step) {
    VX_INT32 v = g_stSystemState.s32FwVariant + s32Step;
    if (v > 4) v = 0;
    if (v < 0) v = 4;
    g_stSystemState.s32FwVariant = v;
    VX_UINT8 au8Data[8] = {0};
    memcpy(au8Data, vx_setmcu(), strlen(vx_setmcu()));
    printf("in factory set mcu = %s, &data[1] = %s\n", reinterpret_cast<char*>(au8Data),
           reinterpret_cast<char*>(au8Data + 1));
    setMCU_data(au8Data);
    VX_UINT8 au8Back[9] = {0};
    getMCU_data(au8Back);
    printf("in factory===== get mcu = %s\n", reinterpret_cast<char*>(au8Back));
    factory_save();
    factory_variant_leds();
    printf("Switch firmware version.......................... version: %d\r\n", v);
}

VX_VOID on_stop_signal(int s32Signal) { Destory(s32Signal); }
VX_VOID on_alarm(int s32Signal) { sigroutine(s32Signal); }

VX_VOID install(int s32Signal, void (*pfn)(int)) {
    struct sigaction sa {};
    sa.sa_handler = pfn;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(s32Signal, &sa, nullptr);
}

VX_VOID vin_report(int s32State) { Vx_Get_VinVedio(s32State); }

}  // namespace

VX_INT32 vx_led_fw_version(VX_VOID) {
    VX_UINT8 u8Led = g_stSystemState.u8LedState;
    const VX_UINT8 b0 = 1u << 0, b1 = 1u << 1;
    switch (g_stSystemState.s32FwVariant) {
    case 1:
        u8Led = VX_UINT8((u8Led & ~b0) ^ b1);
        break;
    case 2:
        u8Led = VX_UINT8((u8Led & ~b1) ^ b0);
        break;
    case 4:
        u8Led = VX_UINT8((u8Led & ~b0) | b1);
        break;
    default:
        u8Led = VX_UINT8(u8Led ^ (b0 | b1));
        break;
    }
    g_stSystemState.u8LedState = u8Led;
    update_leds();
    return 0;
}

const char* vx_setmcu(VX_VOID) {
    static const char* const texts[] = {"0", "1", "2", "3", "4"};
    VX_INT32 v = g_stSystemState.s32FwVariant;
    return (v >= 0 && v <= 4) ? texts[v] : texts[0];
}

VX_VOID vx_MCUtofw(VX_VOID) {
    const VX_UINT8* a = g_stSystemState.au8MCUAttr;
    if (a[0] >= '0' && a[0] <= '4' && a[1] == 0) g_stSystemState.s32FwVariant = a[0] - '0';
}

VX_VOID Vx_ResetHdmiAudio(VX_VOID) {
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "pcm.HdmiSoftVol", SND_PCM_STREAM_PLAYBACK, 0) == 0) snd_pcm_close(pcm);
}

VX_INT32 Vx_TOOL_OpenInputDevice(const char* ps8Name) {
    DIR* dir = port_opendir("/dev/input");
    if (!dir) return -1;
    VX_INT32 fd = -1;
    while (dirent* e = readdir(dir)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        char path[300];
        snprintf(path, sizeof path, "/dev/input/%s", e->d_name);
        VX_INT32 cand = port_open(path, O_RDONLY | O_NONBLOCK);
        if (cand < 0) continue;
        char name[80] = {0};
        if (port_ioctl(cand, EVIOCGNAME(sizeof name - 1), name) < 0) name[0] = 0;
        if (!strcmp(name, ps8Name)) {
            fd = cand;
            break;
        }
        port_close(cand);
    }
    closedir(dir);
    if (fd < 0)
        printf("couldn't find '%s' input device\r\n", ps8Name);
    else
        printf("Found '%s' input device in %s\r\n", ps8Name, "/dev/input");
    return fd;
}

VX_INT32 vx_botton_factory(VX_INT32 s32Word) {
    if (!s_factory.setwififlag) factory_capture_mac(s32Word);
    const bool armed = s_factory.su8IsFactory, hw = s_factory.su8hwFactory;
    if (s32Word == VX_KEYWORD_FACTORY) {
        s_factory.su8IsFactory = 1;
        factory_variant_leds();
    } else if (s32Word == VX_KEYWORD_ENTER && (armed || hw)) {
        Vx_Data_LoadDataFile(&g_stSystemData, 1);
        g_stSystemData.stOsdData[VX_DATA_CURRENT] = g_stSystemData.stOsdData[0];
        g_stSystemData.stUvcData[VX_DATA_CURRENT] = g_stSystemData.stUvcData[0];
        g_stSystemData.stSysData[VX_DATA_CURRENT] = g_stSystemData.stSysData[0];
        factory_save();
        s_factory.su8IsFactory = 0;
        port_system("reboot");
    } else if ((s32Word == VX_KEYWORD_RECORD || s32Word == VX_KEYWORD_SNAPSHOT) && armed && !hw) {
        step_variant(s32Word == VX_KEYWORD_RECORD ? 1 : -1);
    } else if (s32Word == VX_KEYWORD_HWFACT && armed && !hw) {
        s_factory.su8hwFactory = 1;
        g_stSystemState.s32HwVersion = 4;
        set_led(2, 1);
        set_led(4, 1);
        update_leds();
    } else if (s32Word == VX_KEYWORD_HWFACT && hw) {
        s_factory.su8hwFactory = 0;
        set_led(2, 0);
        set_led(3, 0);
        set_led(4, 0);
        update_leds();
    } else if ((s32Word == VX_KEYWORD_RECORD || s32Word == VX_KEYWORD_SNAPSHOT) && hw) {
        step_hw_version(s32Word == VX_KEYWORD_RECORD ? 1 : -1);
    }
    return 0;
}

VX_VOID SysInit(VX_VOID) {
    for (sem_t& s : g_stConfig.astSem) sem_init(&s, 0, 1);
    if (VX_Gpio_Init() < 0) {
        printf("Initialize the Gpio failure!");
        exit(0);
    }
    if (VX_Button_Init() < 0) {
        printf("Initialize the Button failure!");
        exit(0);
    }
    g_stConfig.s32KeyFd = Vx_TOOL_OpenInputDevice("vx_button");
    if (g_stConfig.s32KeyFd < 0) {
        printf("open button input[%s] failed\r\n", "/dev/input/event2");
        exit(0);
    }
    vx_disp_init();
    Vx_ResetHdmiAudio();

    // The raw word is the level of the keys held: the factory mode acts on
    // each change of it, so a key held for a while counts once.
    VX_UINT32 u32Last = 0;
    VX_INT32 k = 1;
    while (k) {
        VX_UINT32 u32Word = 0;
        if (Vx_Button_Get_Raw(&u32Word) == 0) {
            if (u32Word == VX_KEYWORD_FACTORY) {
                // The lens MCU is read only after SysInit: the stepping starts
                // at variant 0, so N presses give the same region on every unit.
                su8IsFactory = 1;
            } else if (u32Word == VX_KEYWORD_AGEING) {
                g_stSystemState.bAgeing = 1;
                printf("\n\n\n----------g_stSystemState.bAgeing = %d------------\n\n\n", int(g_stSystemState.bAgeing));
            }
            if (su8IsFactory && u32Word != u32Last) vx_botton_factory(VX_INT32(u32Word));
            u32Last = u32Word;
        }
        if (su8IsFactory) {
            if (su8LedNum >= 100) {
                vx_led_fw_version();
                su8LedNum = 0;
            }
            su8LedNum++;
            port_usleep(5 * 1000);
        } else {
            printf("the dettime = %d,k = %d\n\n", su8DetTime, k);
            if (--su8DetTime == 0) k = 0;
        }
    }
    set_led(0, 1);
    set_led(1, 0);
    update_leds();
}

VX_VOID Destory(VX_INT32 s32Signal) {
    s_stopSignal = s32Signal;
    sys_os_bell_ring(s_s32Bell);
    Vx_Lt86101_Stop_Request();
}

VX_VOID sigroutine(VX_INT32 s32Signal) {
    if (s32Signal == SIGALRM) {
        s_alarm = 1;
        sys_os_bell_ring(s_s32Bell);
        return;
    }
    char msg[40];
    int n = snprintf(msg, sizeof msg, "Catch a signal -- %d\n", s32Signal);
    if (write(STDOUT_FILENO, msg, size_t(n)) < 0) return;
}

VX_INT32 delay_tip(VX_VOID) {
    if (!s_tipTimerMade) {
        struct sigevent sev {};
        sev.sigev_notify = SIGEV_SIGNAL;
        sev.sigev_signo = SIGALRM;
        if (port_timer_create(CLOCK_MONOTONIC, &sev, &s_tipTimer) != 0) return 0;
        s_tipTimerMade = true;
    }
    struct itimerspec tip_value {};
    tip_value.it_value.tv_sec = 1;
    tip_value.it_value.tv_nsec = 500000 * 1000L;
    s_s64TipDueNs = sys_os_get_mono_ns() + tip_value.it_value.tv_sec * 1000000000LL + tip_value.it_value.tv_nsec;
    port_timer_settime(s_tipTimer, 0, &tip_value, nullptr);
    sys_os_bell_ring(main_bell());
    return 0;
}

VX_VOID delay_tip_release(VX_VOID) {
    if (!s_tipTimerMade) return;
    port_timer_delete(s_tipTimer);
    s_tipTimerMade = false;
}

VX_INT32 Vx_Get_Lt86101_HPD(VX_INT32 s32Hpd) {
    g_stSystemState.b86101ToHpdState = s32Hpd;
    if (g_stSystemState.bAgeing != 0) return 0;
    if (VX_Gpio_Get(kGpioVgaIn) != 0) {
        if (vx_disp_get_hdmi_state()) {
            port_system("echo 0x10 > /sys/class/hdmi/hdmi/attr/hpd_mask");
            delay_tip();
        }
    } else if (s32Hpd != 0) {
        port_system("echo 0x10 > /sys/class/hdmi/hdmi/attr/hpd_mask");
        delay_tip();
    } else {
        port_system("echo 0x11 > /sys/class/hdmi/hdmi/attr/hpd_mask");
        SetChangeHdmi();
    }
    return 0;
}

VX_VOID Vx_Get_VinVedio(VX_INT32 s32State) {
    VX_SYSTEM_STATE_S& st = g_stSystemState;
    if (s32State == st.u8VinState || st.u8Power == 0) {
        if (VX_Gpio_Get(kGpio1080p) == b1080p) return;
    }
    st.u8VinState = VX_UINT8(s32State);
    b1080p = VX_Gpio_Get(kGpio1080p);
    st.b1080pInput = b1080p;
    if (st.s32HwVersion == 3) {
        if (st.u8VinState != 0) {
            Vx_Set_HDMI_State(3);
            st.b1080pInput = 1;
        } else {
            Vx_Set_HDMI_State(0);
        }
        return;
    }
    if (g_stSystemData.stOsdData[VX_DATA_CURRENT].sUsbMode != 0 && Vx_State_GetMode() == VX_MODE_HDMI_IN) {
        VX_Send_SET_MESSAGE(b1080p == 1 && st.u8VinState != 0 ? 3012 : 3247);
        return;
    }
    Vx_Set_HDMI_State(s32State == 1 ? 1 + 2 * b1080p : 0);
}

VX_VOID vx_main_start(VX_VOID) {
    Vx_SdkConfig_Clear(&g_stConfig);
    memset(&g_stSystemData, 0, sizeof g_stSystemData);
    Vx_SystemState_Clear();
    port_system("cat /sys/devices/platform/soc/usbc0/usb_null");
    Vx_SdkConfig_SetDefaults(&g_stConfig);
    g_stSystemState.u8VinState = 3;
    kv_lens_init();
    SysInit();
    read_mcu();
    g_stSystemState.s32HwVersion = Vx_Data_GetFWVersion();
    if (g_stSystemState.s32HwVersion == 3) VX_Gpio_Set(kGpioPowerState, 1);
    Vx_Data_LoadDataFile(&g_stSystemData, 0);
    Vx_Data_LoadDataFile(&g_stSystemData, 1);
    printf("======== the s32HwVersion = %d\n\n", int(g_stSystemState.s32HwVersion));
    printf("======== the AFLibVersion = %s\n\n", VX_Get_AFLibVersion());
    if (port_access("/mnt/app_data/Sd_Upgrade_First", F_OK) == 0) {
        port_system("rm /etc/mac_attr.ini -rf");
        port_system("rm /mnt/app_data/Sd_Upgrade_First -rf");
        port_system("sync");
    }
    Vx_Data_GetMacAttr(g_stSystemState.as8MacAttr);
    printf("============ au8MCUAttr = %s, as8MacAttr = %s, fw = %d\r\n",
           reinterpret_cast<const char*>(g_stSystemState.au8MCUAttr), g_stSystemState.as8MacAttr,
           int(g_stSystemState.s32FwVariant));
    Vx_RegsiterLt86101(Vx_Get_Lt86101_HPD);
    Vx_Lt86101_Create_Tsk();
    Sdk_Video_Init();

    const VX_OSD_DATA_S& osd = g_stSystemData.stOsdData[VX_DATA_CURRENT];
    const VX_SYS_DATA_S& sys = g_stSystemData.stSysData[VX_DATA_CURRENT];
    g_stSystemState.stSetting.s8ViewingAngle = VX_UINT8(osd.s8ViewingAngle);
    g_stSystemState.stSetting.s8Resolution = VX_UINT8(osd.s8Resolution);
    g_stSystemState.stSetting.bAutoStart = VX_INT32(osd.bAutoStart);
    g_stSystemState.stSetting.bModeR1 = sys.bModeR1;
    g_stSystemState.s32InOutSwitch = VX_INT32(sys.bInOutSwitch);
    g_stSystemState.s32AudioSwitch = VX_INT32(sys.bAudioSwitch);
    g_stSystemState.bSdConnect = VX_UINT8(Vx_Mmc_Check_Connect());
    g_stSystemState.bUsbConnect = VX_UINT8(Vx_Usb_Check_Connect());

    VX_Regsiter2AParam(&Vx_2A_Param);
    VX_RegsiterVexorVedio(&Vx_Vexor_Stream);
    install(SIGALRM, on_alarm);
    Vx_VinVideo_Regsiter(vin_report);
    g_stConfig.s32StreamMode = VX_STREAM_MODE_ENC_VO;
    for (int sig : {SIGINT, SIGQUIT, SIGUSR1, SIGTERM}) install(sig, on_stop_signal);
    InitTimerMan(getSysTick());
    Vx_KeyPressTsk_Create();
    VX_Uac_CreateTsk();
    Vx_Range_Init();
    VX_Send_SET_VERSION(3199);
}

VX_BOOL vx_main_stop_requested(VX_VOID) { return s_stopSignal != 0; }

VX_VOID vx_main_pass(VX_VOID) {
    if (s_alarm) {
        s_alarm = 0;
        port_system("echo 0x1000 > /sys/class/hdmi/hdmi/attr/hpd_mask");
        SetChangeHdmi();
    }
    vx_TimerEntry(getSysTick());
}

VX_VOID vx_main_loop(VX_VOID) {
    while (!s_stopSignal) {
        wait_for_work();
        s_s64LastPassNs = sys_os_get_mono_ns();
        vx_main_pass();
    }
}

VX_VOID vx_main_stop(VX_VOID) {
    if (s_stopped) return;
    s_stopped = true;
    // The worker threads and the front-end's commands first, so that none of
    // them calls into a service the steps below have stopped.
    Vx_KeyPressTsk_Destroy();
    Vx_VinVideo_Regsiter(nullptr);
    // A recording or the wireless display is ended while its capture,
    // encoder and card are still there: the file stays playable and no
    // thread of theirs outlives main.
    const VX_UINT8 u8Mode = Vx_State_GetMode();
    if (u8Mode == VX_MODE_RECORD) vx_record_stop();
    if (u8Mode == VX_MODE_MIRACAST || u8Mode == VX_MODE_MIRA_PIN) Vx_Miracast_Stop();
    Vx_Uac_Uinit();
    Vx_Lt86101_Stop();
    delay_tip_release();
    LT8612_exit();
    Sdk_Video_StopVo(&g_stConfig);
    Vx_Range_Exit();
    Vx_Uvc_Uinit();
    Vx_Config_Svc_Release();
    destroy_uvc_cache();
    kv_lens_exit();
    if (Vx_State_TestPlayer(VX_PLAYER_PLAYING)) {
        Vx_Decode_Stop(&g_stDecContext);
        Vx_State_SetPlayer(VX_PLAYER_PLAYING, 0);
    }
    if (g_stSystemState.bHdmiInStart == 1) Sdk_Video_Stop_HdmiInPut(&g_stConfig);
    // Last: nothing rings the main loop's bell any more (a handler that
    // still runs finds none).
    sys_os_bell_close(s_s32Bell.exchange(-1));
}
