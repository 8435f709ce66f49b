// Requests to the lens motor device, the zoom-position hand-over to the save
// thread, the MCU data bridge, the digital-zoom bridge and the operating state
// that camapp reports. Every request opens its own descriptor and closes it.
#include <fcntl.h>
#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "lens_cmd.h"
#include "lens_ctl.h"
#include "port_clock.h"
#include "port_dev.h"

// Carries the driver task's requests to the motor device, and keeps the flags and camera state
// that other tasks consult. A drive record is built up in spi_write_vsync by lens_vd_data_set and
// lens_vd_pi_detect_set, then sent whole by lens_vd_data_execution. Zoom records take a slower
// path: file_write leaves them in a buffer and thread_save stores them later, both under
// mutex_save_data. The camera state words are atomics, and some changes to them stop zoom and
// focus.
VX_VSYNC_SPI_DATA_S spi_write_vsync;
// 1 while the video runs at 60, 0 at 30. Digital zoom steps are checked but not passed on while it
// is 1.
std::atomic<VX_UINT8> VsyncFreq_set_data{0};
std::atomic<VX_UINT8> LensCtrlFps_flg{0};
// Nonzero means adjust mode: state changes no longer stop the lens, the disable flag is held at 0,
// and get_cmd_camera_ope_status prints what it read.
std::atomic<VX_UINT8> flg_lens_cmd_exe{0};

namespace {

std::atomic<VX_UINT8> flg_disable_lens_cmd{0};
// Only a mark that the photo-interrupters are being watched. The driver task compares it with the
// lens state to call start or stop once per change.
std::atomic<VX_INT32> pi_thread_state{0};
std::atomic<VX_INT32> test_camera_ope_status{0};

std::atomic<VX_INT32> s_lens_ctrl_menu_items{0};
std::atomic<VX_INT32> s_lens_ctrl_rotate_state{0};
std::atomic<VX_INT32> s_lens_ctrl_menu_state{0};
std::atomic<VX_INT32> s_lens_ctrl_rec_state{0};
std::atomic<VX_INT32> s_lens_ctrl_usb_state{0};

// Zoom-position hand-over.
pthread_mutex_t mutex_save_data = PTHREAD_MUTEX_INITIALIZER;
// Holds a single record. A newer one replaces a record not yet written, so the store receives the
// latest position and not each one in between.
VX_UINT8 tx_save_data[32];
VX_UINT32 size_save_data;
bool flg_save_exe;  // under mutex_save_data
std::atomic<bool> s_save_run{true};
constexpr unsigned long kSavePassUs = 500000;

// One request: open, one ioctl, close. -1 for a failed open (after its
// line), else the ioctl's result (its failure line printed here).
int lens_request(unsigned long word, void *arg, const char *fail_line) {
    const int fd = port_open("/dev/lensvsync", O_RDWR);
    if (fd < 0) {
        printf("[kova]lensvsync open error!!!!!!!!!!\n");
        return -1;
    }
    const int r = port_ioctl(fd, word, arg);
    if (r < 0) printf("%s\n", fail_line);
    port_close(fd);
    // Callers see only 0 or -1, whatever value the ioctl returned.
    return r < 0 ? -1 : 0;
}

// Stores a state word; a change that calls for it (and not in adjust mode)
// stops zoom and focus. The value, or the last stop's result.
VX_INT32 store_state(std::atomic<VX_INT32> &word, VX_INT32 value, bool stop_on_change) {
    // The exchange stores the value and yields the old one in a single step, so repeating a state
    // does not stop the lens again. When a stop does run, the zoom stop's result is dropped and
    // the focus stop's is returned.
    if (word.exchange(value) == value || !stop_on_change || flg_lens_cmd_exe) return value;
    setZoomForcedStop();
    return setFocusForcedStop();
}

}  // namespace

// ---- lens device requests ----

VX_INT32 lens_vd_data_execution(VX_VOID) {
    return lens_request(VX_MOTOR_MS41949_WRITE_VSYNC, &spi_write_vsync,
                        "[kova]VX_MOTOR_MS41949_WRITE_VSYNC error!!!!!!!!!!");
}

// Null outputs are skipped, and after a failed request no output is touched, so the caller must
// test the result before using the values.
VX_INT32 get_pi(VX_UINT32 *vari, VX_UINT32 *vr3g, VX_UINT32 *comp) {
    VX_PI_STATE_S pi_data{};
    const int r = lens_request(VX_MOTOR_PI_GET, &pi_data, "[kova]VX_MOTOR_PI_GET error!!!!!!!!!!");
    if (r != 0) return r;
    if (vari) *vari = pi_data.pi[3];
    if (vr3g) *vr3g = pi_data.pi[1];
    if (comp) *comp = pi_data.pi[0];
    return 0;
}

VX_INT32 lens_init_vsync(VX_VOID) {
    return lens_request(VX_MOTOR_INIT_TIMER_DEL, nullptr, "[lens_cmd]VX_MOTOR_INIT_TIMER_DEL error!!!!!!!!!!");
}

// The result reports the argument check only; a failed request is printed by lens_request and
// still gives 0.
VX_INT32 lens_nd_vsync(VX_INT32 on) {
    if (on != 0 && on != 1) {
        printf("[kova]nd set param error!!!!!!!!!!\n");
        return -1;
    }
    VX_ND_SET_S nd_set_data = {static_cast<__u8>(on)};
    lens_request(VX_MOTOR_ND_SET, &nd_set_data, "[lens_cmd]VX_MOTOR_ND_SET error!!!!!!!!!!");
    return 0;
}

VX_INT32 lens_ctrl_freq_vsync(VX_UINT8 fps15) {
    VX_LENS_CTRL_FREQ_SET_S d = {fps15};
    return lens_request(VX_MOTOR_LENS_CTRL_FREQ_SET, &d, "[lens_cmd]VX_MOTOR_LENS_CTRL_FREQ_SET error!!!!!!!!!!");
}

VX_INT32 set_vsync_freq(VX_INT32 rate) {
    printf("[kova] vsync set %d\n", rate);
    // Other rates are turned away before the flag or the digital zoom state changes.
    if (rate != 30 && rate != 60) {
        printf("[kova] vsync set error\n");
        return -1;
    }
    if (rate == 60) {
        setDzoomImpossible();
        VsyncFreq_set_data = 1;
    } else {
        setDzoomPossible();
        VsyncFreq_set_data = 0;
    }
    VX_VSYNC_FREQ_SET_S d = {VsyncFreq_set_data};
    lens_request(VX_MOTOR_VSYNC_FREQ_SET, &d, "[lens_cmd]VX_MOTOR_VSYNC_FREQ_SET error!!!!!!!!!!");
    return 0;
}

VX_INT32 lens_vd_pi_detect_set(const VX_UINT8 *six) {
    // Copies the detect bytes over the first six bytes of the record, so the source must hold at
    // least six.
    memcpy(&spi_write_vsync, six, 6);
    return 0;
}

// Slots 0 to 5 hold three pairs, one per lens group: the step word goes into an even slot and its
// period into the next. Slots not set again keep their earlier values and go out with the next
// record.
VX_INT32 lens_vd_data_set(VX_INT32 index, VX_UINT8 reg, VX_UINT16 value) {
    if (index < 0 || index > 5) return -1;
    spi_write_vsync.spi[index].adr = reg;
    spi_write_vsync.spi[index].pad = 0;
    spi_write_vsync.spi[index].data = value;
    return 0;
}

VX_INT32 thread_pi_start(VX_VOID) {
    printf("[kova]  thread_pi_start\r");
    pi_thread_state = 1;
    return 0;
}

VX_INT32 thread_pi_stop(VX_VOID) {
    printf("[kova]  thread_pi_stop\r");
    pi_thread_state = 0;
    return 0;
}

VX_INT32 get_pi_thread_state(VX_VOID) { return pi_thread_state; }

// ---- zoom-position record ----

VX_INT32 save_mutex_init(VX_VOID) {
    // Lets thread_save run again after an earlier save_thread_stop, so this has to come before the
    // thread is started.
    s_save_run = true;
    if (pthread_mutex_init(&mutex_save_data, nullptr) != 0) {
        printf("[kova]%s :pthread_mutex_init() failed.\n", "kv_lens_init");
        return -1;
    }
    return 0;
}

// Call it only after thread_save has ended, because its last pass still takes this mutex.
VX_INT32 save_mutex_destroy(VX_VOID) { return pthread_mutex_destroy(&mutex_save_data); }

VX_INT32 file_write(VX_INT32 first, const VX_UINT8 *data, VX_UINT32 size) {
    (void)first;
    if (size > sizeof tx_save_data) return -1;
    // A trylock, because thread_save holds the mutex during the write to the store and the driver
    // task must not wait for that. When busy, the new record is not kept and the result is still
    // 0, so 0 does not confirm a hand-over.
    const int r = pthread_mutex_trylock(&mutex_save_data);
    if (r == EBUSY) {
        printf("[kova]%s : pthread_mutex_lock() failed. -busy\n", "file_write");
        return 0;
    }
    if (r != 0) {
        printf("[kova]%s : pthread_mutex_lock() failed.\n", "file_write");
        return 0;
    }
    memcpy(tx_save_data, data, size);
    size_save_data = size;
    flg_save_exe = true;
    pthread_mutex_unlock(&mutex_save_data);
    return 0;
}

// Reads the store directly and not tx_save_data, so a record still waiting for thread_save is not
// seen here.
VX_INT32 file_read(VX_INT32 first, VX_UINT8 *buffer, VX_UINT32 size) {
    (void)first;
    const int r = Vx_LoadMotordata(size, buffer);
    if (r == -1) printf("[kova]Vx_LoadMotordata[zoom pos read] failed !!!!!!!!\n");
    return r;
}

namespace {

// Writes a pending record; the mark is cleared under the mutex.
VX_VOID save_pending() {
    if (pthread_mutex_lock(&mutex_save_data) != 0) {
        printf("[kova]%s : pthread_mutex_lock() failed.\n", "thread_save");
        return;
    }
    if (flg_save_exe) {
        // Cleared before the write, so a failed write is printed but not tried again; the next
        // file_write sets it anew.
        flg_save_exe = false;
        if (Vx_SaveMotordata(size_save_data, tx_save_data) == -1)
            printf("[kova]Vx_SaveMotordata[zoom pos write] failed !!!!!!!!\n");
    }
    if (pthread_mutex_unlock(&mutex_save_data) != 0)
        printf("[kova]%s : pthread_mutex_unlock() failed.\n", "thread_save");
}

}  // namespace

VX_VOID *thread_save(VX_VOID *arg) {
    (void)arg;
    while (s_save_run) {
        port_usleep(kSavePassUs);
        save_pending();
    }
    // Catches a record handed over after the loop's last pass, so a stop does not lose it.
    save_pending();
    return nullptr;
}

// Only clears the flag. The thread notices after finishing its current sleep and pass, up to half
// a second plus the write, so join it before going on.
VX_VOID save_thread_stop(VX_VOID) { s_save_run = false; }

// ---- MCU data ----

VX_INT32 getMCU_data(VX_UINT8 *buffer) {
    const VX_INT32 r = eeprom_read(22, buffer, 8);
    if (r == -1) printf("[kova]getMCU_data failed !!!!!!!!\n");
    return r;
}

VX_INT32 setMCU_data(VX_UINT8 *buffer) {
    const VX_INT32 r = eeprom_write(22, buffer, 8);
    if (r == -1) printf("[kova]setMCU_data failed !!!!!!!!\n");
    return r;
}

// ---- digital zoom bridge ----

VX_INT32 lens_set_dzoom(VX_INT32 step, bool video_60) {
    if (step < 0 || step > 170) {
        printf("[kova] Vx_SetDzoom val error!!\n");
        return -1;
    }
    if (video_60) return 0;
    return Vx_SetDzoom(step);
}

VX_INT32 IF_SetDzoom(VX_INT32 step) { return lens_set_dzoom(step, VsyncFreq_set_data == 1); }

// ---- operating state ----

VX_VOID lens_state_reset(VX_VOID) {
    VsyncFreq_set_data = 0;
    LensCtrlFps_flg = 0;
    flg_disable_lens_cmd = 0;
}

VX_INT32 lens_ctrl_menu_items(VX_INT32 value) {
    s_lens_ctrl_menu_items = value;
    return value;
}

VX_INT32 lens_ctrl_rotate_state(VX_INT32 angle) {
    // Any change of angle counts, in either direction, but only while the USB state is 1.
    return store_state(s_lens_ctrl_rotate_state, angle, s_lens_ctrl_usb_state == 1);
}

VX_INT32 lens_ctrl_menu_state(VX_INT32 value) {
    // Only a change to 1 stops the lens; going back to another value does not.
    return store_state(s_lens_ctrl_menu_state, value, value == 1 && s_lens_ctrl_usb_state == 1);
}

VX_INT32 lens_ctrl_rec_state(VX_INT32 value) {
    s_lens_ctrl_rec_state = value;
    return value;
}

VX_INT32 lens_ctrl_usb_state(VX_INT32 value) { return store_state(s_lens_ctrl_usb_state, value, value == 1); }

VX_INT32 set_disable_lens_command(VX_INT32 value) {
    // In adjust mode the flag is forced to 0, yet the caller still gets its own value back.
    flg_disable_lens_cmd = flg_lens_cmd_exe ? 0 : static_cast<VX_UINT8>(value);
    return value;
}

VX_INT32 get_disable_lens_command(VX_VOID) { return flg_disable_lens_cmd; }

VX_INT32 get_kv_lens_adjust_mode(VX_VOID) { return flg_lens_cmd_exe; }

VX_INT32 get_camera_ope_status(VX_VOID) {
    VX_CAMERA_PUBLIC_STATUS_S st{};
    Vx_Get_SystemStart(&st);
    // The order of the tests decides. Without USB the answer is 0 whatever else is set; with USB,
    // angle 90 gives 1 even when bMenuMode is nonzero. Only a state that passes all the tests
    // gives 2.
    if (st.bUsbState != 1) return 0;
    if (st.s32RotateAngle == 90 || st.s32RotateAngle == 270 || st.bMenuState == 1) return 1;
    if (st.bMenuMode != 0) return 0;
    return 2;
}

VX_INT32 get_cmd_camera_ope_status(VX_VOID) {
    VX_CAMERA_PUBLIC_STATUS_S st{};
    Vx_Get_SystemStart(&st);
    // The words are stored directly and not through store_state, so this refresh never stops the
    // lens.
    s_lens_ctrl_menu_items = st.bMenuMode;
    s_lens_ctrl_rotate_state = st.s32RotateAngle;
    s_lens_ctrl_menu_state = st.bMenuState;
    s_lens_ctrl_rec_state = st.bRecordState;
    s_lens_ctrl_usb_state = st.bUsbState;
    if (flg_lens_cmd_exe) {
        printf("[kova]test_camera_ope_status get s32RotateAngle=%d\n", st.s32RotateAngle);
        printf("[kova]test_camera_ope_status get bMenuState=%d\n", st.bMenuState);
        printf("[kova]test_camera_ope_status get bMenuMode=%d\n", st.bMenuMode);
        printf("[kova]test_camera_ope_status get bRecordState=%d\n", st.bRecordState);
        printf("[kova]test_camera_ope_status get bUsbState=%d\n", st.bUsbState);
    }
    return 0;
}

VX_INT32 set_cmd_camera_ope_status(VX_INT32 value) {
    // 3 is an order to stop and not a state, so it is not stored.
    if (value == 3) {
        printf("[kova]test_camera_ope_status set STOP\n");
        setZoomStop();
        setFocusStop();
        return 0;
    }
    test_camera_ope_status = value;
    printf("[kova]test_camera_ope_status set %d\n", value);
    return 0;
}
