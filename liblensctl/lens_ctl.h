// The lens library's own services between its parts: the lens device
// requests, the stored data, the library's state, the driver task, and the
// callbacks it resolves from the process that loads it (camapp, libafplug,
// the media platform and the motor-data store).
#ifndef LENS_CTL_H
#define LENS_CTL_H

#include <atomic>

#include "lens_msg.h"
#include "lensvsync_ioctl.h"

// ---- from the loading process ----
typedef struct {
    VX_INT32 s32RotateAngle;
    VX_INT32 bMenuState;
    VX_INT32 bMenuMode;
    VX_INT32 bRecordState;
    VX_INT32 bUsbState;
} VX_CAMERA_PUBLIC_STATUS_S;

// The AF plug-in's records.
typedef struct {
    VX_UINT16 startx;
    VX_UINT16 starty;
    VX_UINT16 endx;
    VX_UINT16 endy;
} FOCUS_WIN_S;

typedef struct {
    VX_UINT32 af_h_d1[64];
    VX_UINT32 af_h_d2[64];
    VX_UINT32 af_v_d1[64];
    VX_UINT32 af_v_d2[64];
} FV_CELL_S;

#define AFCtrlRead      1
#define AFCtrlSetWeight 4
#define AFCtrlGetWeight 5
#define AFCtrlSetAFWin  6
#define AFCtrlGetAFWin  7
#define AFCtrlGetAFCell 8
#define MAX_AF_WINDOW   5

extern "C" {
VX_INT32 Vx_Get_SystemStart(VX_CAMERA_PUBLIC_STATUS_S *status);
VX_INT32 Vx_AE_ExpLock(VX_INT32 lock);
VX_INT32 Vx_SetDzoom(VX_INT32 step);
VX_INT32 Vx_2A_Set_Bright_Level(VX_INT32 level);
VX_INT32 Vx_2A_Set_3DNR(VX_INT32 level);
VX_INT32 VX_AfCtrl(VX_INT32 handle, VX_UINT32 command, VX_VOID *buffer);
VX_INT32 VX_AF_EdgeSum_Num(VX_UINT8 count, VX_UINT32 *buffer);
int Vx_GetMotordata(unsigned int size, unsigned char *buffer);
int Vx_SetMotordata(unsigned int size, unsigned char *buffer);
int Vx_LoadMotordata(unsigned int size, unsigned char *buffer);
int Vx_SaveMotordata(unsigned int size, unsigned char *buffer);
VX_INT32 AW_MPI_ISP_AE_SetMode(VX_INT32 isp, VX_INT32 mode);
VX_INT32 AW_MPI_ISP_AE_SetExposure(VX_INT32 isp, VX_INT32 exposure);
VX_INT32 AW_MPI_ISP_AE_SetGain(VX_INT32 isp, VX_INT32 gain);
VX_INT32 AW_MPI_ISP_AE_SetExposureBias(VX_INT32 isp, VX_INT32 bias);

// The lens task's focus evaluation takes the AF statistics here.
VX_INT32 af_stats_set(const VX_UINT32 *lo, const VX_UINT32 *hi, const VX_UINT32 *lumi);

// ---- exported by the library ----
VX_INT32 kv_lens_init(VX_VOID);
VX_INT32 kv_lens_exit(VX_VOID);
VX_INT32 get_lens_init_status(VX_VOID);
VX_INT32 set_vsync_freq(VX_INT32 rate);
VX_INT32 getMCU_data(VX_UINT8 *buffer);
VX_INT32 setMCU_data(VX_UINT8 *buffer);
VX_INT32 lens_ctrl_menu_items(VX_INT32 value);
VX_INT32 lens_ctrl_rotate_state(VX_INT32 angle);
VX_INT32 lens_ctrl_menu_state(VX_INT32 value);
VX_INT32 lens_ctrl_rec_state(VX_INT32 value);
VX_INT32 lens_ctrl_usb_state(VX_INT32 value);
VX_INT32 set_disable_lens_command(VX_INT32 value);
}

// ---- lens device requests and drive record ----
extern VX_VSYNC_SPI_DATA_S spi_write_vsync;
VX_INT32 lens_vd_data_execution(VX_VOID);
VX_INT32 get_pi(VX_UINT32 *vari, VX_UINT32 *vr3g, VX_UINT32 *comp);
VX_INT32 lens_init_vsync(VX_VOID);
VX_INT32 lens_nd_vsync(VX_INT32 on);
VX_INT32 lens_ctrl_freq_vsync(VX_UINT8 fps15);
VX_INT32 lens_vd_pi_detect_set(const VX_UINT8 *six);
VX_INT32 lens_vd_data_set(VX_INT32 index, VX_UINT8 reg, VX_UINT16 value);
VX_INT32 thread_pi_start(VX_VOID);
VX_INT32 thread_pi_stop(VX_VOID);
VX_INT32 get_pi_thread_state(VX_VOID);

// ---- zoom-position hand-over and save thread ----
VX_INT32 file_write(VX_INT32 first, const VX_UINT8 *data, VX_UINT32 size);
VX_INT32 file_read(VX_INT32 first, VX_UINT8 *buffer, VX_UINT32 size);
VX_VOID *thread_save(VX_VOID *arg);
VX_VOID save_thread_stop(VX_VOID);  // asks thread_save to end after a pending record
VX_INT32 save_mutex_init(VX_VOID);
VX_INT32 save_mutex_destroy(VX_VOID);

// ---- state ----
VX_INT32 IF_SetDzoom(VX_INT32 step);
// IF_SetDzoom with the video rate as the caller read it (true at 60 frames a
// second): one read decides both the call and what the caller makes of it.
VX_INT32 lens_set_dzoom(VX_INT32 step, bool video_60);
VX_INT32 get_camera_ope_status(VX_VOID);
VX_INT32 get_cmd_camera_ope_status(VX_VOID);
VX_INT32 set_cmd_camera_ope_status(VX_INT32 value);
VX_INT32 get_disable_lens_command(VX_VOID);
VX_INT32 get_kv_lens_adjust_mode(VX_VOID);
VX_VOID lens_state_reset(VX_VOID);  // the words kv_lens_init resets
extern std::atomic<VX_UINT8> VsyncFreq_set_data;
extern std::atomic<VX_UINT8> LensCtrlFps_flg;
extern std::atomic<VX_UINT8> flg_lens_cmd_exe;

// ---- stored lens data ----
VX_INT32 eeprom_read(VX_UINT32 offset, VX_UINT8 *dst, VX_UINT32 len);
VX_INT32 eeprom_write(VX_UINT32 offset, const VX_UINT8 *src, VX_UINT32 len);
VX_UINT8 calcCheckSum(const VX_UINT8 *record, VX_UINT32 checksum_at);
VX_VOID sendBfAdj(bool at_start);  // reads the back-focus record, notifies 94
VX_VOID getHallAdj(VX_VOID);
VX_VOID getMemZoomData(VX_VOID);
VX_VOID drv_cmd_lens_memory(const VX_UINT8 *param);
VX_INT32 procDrvMemCmd(const VX_UINT8 *param);  // B4 sub-codes
// Posts a notify 81 0A 04 code payload FF in a block of the receiver's pool.
ER drv_post_notify(ID mbxid, ID mpfid, VX_UINT8 code, const VX_UINT8 *payload, VX_UINT32 len);

// ---- driver task ----
typedef struct {
    VX_FLOAT f32DzoomMag;
    VX_INT32 s32CompPending;
    VX_INT32 s32VariPending;
    VX_INT32 s32Vr3gPending;
    VX_INT32 s32CompPos;
    VX_INT32 s32VariPos;
    VX_INT32 s32Vr3gPos;
    VX_UINT32 u32Count0;
    VX_UINT32 u32Count1;
    VX_UINT32 u32Count2;
    VX_VOID (*pfnDzoomCtrl)(VX_VOID);
    VX_UINT16 au16Hall[2];
    VX_UINT8 u8FpsIndex;
    VX_UINT8 u8DzoomPos;
    VX_UINT8 u8FlickerRow;
    VX_UINT8 au8PiDetect[6];
} DRV_INFO_S;
extern DRV_INFO_S drv_info;  // the driver task's alone
extern const VX_UINT16 (&spd_arrMS41949)[3][128];
// Handles one block of the driver mailbox (not the quit); the result code.
VX_INT32 procDrvMsg(const LensMsgBlock *blk);
VX_VOID drv_info_reset(VX_VOID);
VX_UINT32 get_pi_read_failures(VX_VOID);  // tick notifies that sent no FA, the read having failed
// The lens task's drive request of a tick (D0 00 with the three positions);
// a request the driver's pool or mailbox cannot take is logged as lost.
ER lens_drv_drive_post(VX_INT32 comp, VX_INT32 vari, VX_INT32 vr3g);

// ---- library entry ----
VX_INT32 lens_ctrl_freq_change(VX_INT32 rate);
VX_INT32 get_lens_ctrl_freq(VX_VOID);
VX_INT32 set_af_window(VX_VOID);
VX_INT32 set_af_weight_all(VX_VOID);
VX_INT32 set_af_weight(VX_VOID);
VX_INT32 get_af_window(VX_VOID);
VX_INT32 get_af_weight(VX_VOID);
VX_INT32 get_kv_lens_version(VX_VOID);
VX_INT32 set_tilt_af_window(VX_INT32 which, VX_INT32 starty, VX_INT32 startx, VX_INT32 endy, VX_INT32 endx);
VX_INT32 set_af_data_log_on(VX_INT32 on);
VX_INT32 get_af_data_log_on(VX_VOID);
VX_INT32 getCameraInitSequenceInfo(VX_VOID);
VX_VOID set_af_data(VX_VOID);
VX_UINT32 get_af_read_failures(VX_VOID);  // statistics reads that failed, all runs

// ---- adjust-mode command channel ----
VX_INT32 create_lens_cmd_task(VX_VOID);
VX_INT32 destroy_lens_cmd_task(VX_VOID);
// VX_TRUE while a thread asked to stop by destroy_lens_cmd_task, which
// missed its join there, still runs (joined here once it has ended).
VX_BOOL lens_cmd_task_alive(VX_VOID);

#endif
