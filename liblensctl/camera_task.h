// The camera task, the library's front door: it routes the command packets to
// the lens and driver tasks, turns each vsync tick into tick notifies for them
// and keeps the status mirror from the notifies they send back.
#ifndef LENS_CAMERA_TASK_H
#define LENS_CAMERA_TASK_H

#include <atomic>

#include "lens_msg.h"

// Status mirror, written only by the camera task and read by the inquiries on
// their callers' threads: each field is one atomic word, never torn.
typedef struct {
    std::atomic<VX_UINT32> u32VariPos;  // ideal positions, 1/16 step
    std::atomic<VX_UINT32> u32Vr3gPos;
    std::atomic<VX_UINT32> u32CompPos;
    std::atomic<VX_UINT16> u16ZoomPos;
    std::atomic<VX_UINT16> u16ZoomOptEnd;
    std::atomic<VX_UINT16> u16ZoomDigEnd;
    std::atomic<VX_UINT16> u16ZoomWideEnd;
    std::atomic<VX_FLOAT> f32OptMag;
    std::atomic<VX_FLOAT> f32DigMag;
    std::atomic<VX_UINT16> u16FocusPos;
    std::atomic<VX_UINT16> u16FocusMax;
    std::atomic<VX_UINT16> u16FocusMin;
    std::atomic<VX_UINT8> u8FocusMode;
    std::atomic<VX_UINT8> u8AfMode;
    std::atomic<VX_UINT32> au32TiltPos[4];
} CAM_INFO_S;

// Service mirror: stepper counts and photo-interrupter states from the driver task.
typedef struct {
    std::atomic<VX_UINT32> au32StmCount[3];
    std::atomic<VX_UINT8> au8PiVal[3];  // 2G, 3G, 4G
} CAM_SP_S;

// Ids by task, mailbox, flag and pool number, filled as the objects are created.
typedef struct {
    pthread_t tskid[5];
    ID mbxid[5];
    ID flgid[6];
    ID mpfid[6];
} CTASK_INFO_S;

extern CAM_INFO_S stCamInfo;
extern CAM_SP_S stCamSp;
extern CTASK_INFO_S ctask_info;

// Creates the pools, flags and mailboxes, then the driver, lens and camera
// tasks; returns the camera task's id.
pthread_t cam_task_init(VX_VOID);
// Which entry a task starts with at the next cam_task_init; nullptr starts
// none, leaving its mailbox to another receiver (a stand-in, a debugger).
VX_VOID cam_task_set_entry(ID tskno, FP entry);
// The objects alone, as cam_task_init creates them (re-creating empties them).
VX_VOID cam_obj_create(VX_VOID);
// Quits and joins the three tasks, clears the tick latch and the flags. A
// task that misses its join is kept (its stop asked for, the flags left as
// they are) for cam_task_alive to join.
VX_VOID cam_task_exit(VX_VOID);
// Joins the tasks a stop left running that have ended since; VX_TRUE while
// one still runs.
VX_BOOL cam_task_alive(VX_VOID);
// Posts the quit block to the camera, driver and lens mailboxes.
VX_VOID camera_close_msg(VX_VOID);
// Once per vsync tick, on the vsync thread.
VX_VOID camera_vsync_callback(VX_VOID);
VX_VOID *task_camera(VX_VOID *arg);
VX_VOID *task_drv_lens(VX_VOID *arg);  // the driver task (lens_drv.cpp)
VX_VOID *task_lens(VX_VOID *arg);      // the lens task (lens_task.cpp)
// A task's loop: each block of its mailbox goes to handle, the result to the
// reply step when the block asks for one, and the block back to its pool;
// the quit block ends the loop, whatever waits behind it.
VX_VOID lens_serve_mailbox(ID mbxid, VX_INT32 (*handle)(const LensMsgBlock *));
// Handles one block of the camera mailbox; the result code.
VX_INT32 procCamCmdMsg(const LensMsgBlock *blk);
// Copies a block into a new block of the destination's pool and posts it.
VX_INT32 distributeCmdMsg(ID mbxid, ID mpfid, const LensMsgBlock *blk);
// Builds the reply packet for a result; there is no device to send it to.
VX_VOID visca_reply_message(VX_INT32 result);
VX_VOID nop(VX_VOID);

pthread_t cam_get_task_id(VX_INT16 index);
ID cam_get_mbx_id(VX_INT16 index);
ID cam_get_flg_id(VX_INT16 index);
ID cam_get_mpf_id(VX_INT16 index);

#endif
