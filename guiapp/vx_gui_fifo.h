// The front-end's end of the pipe link to the camera: its pipes, the reader
// thread that turns the camera's messages into state and window codes, and
// the writers of its requests. The setting variables live here.
#ifndef VX_GUI_FIFO_H
#define VX_GUI_FIFO_H

#include <atomic>

#include "vx_type.h"

// Setting variables: loaded at start, replaced by the settings snapshot 3199.
extern std::atomic<VX_INT32> Menu, HZ, ND, Miracast_Auto, Resolution, DisplayRatio, AudioSwitching, AudioOut, Volume,
    UsbCamera, ImageQuality, VideoQuality, REC, Timelapse, AutoOff, Language, Angle, Rotate, AutoStartup, AF,
    Digitalzoom, RECFreeze, WB, VideoMode, ContourCorrection, Contrast, MF, Noise, UVCVoice, R1, DoubleAF, Repeat;

// What the camera reported.
extern std::atomic<VX_INT32> Err_Message, Optical_Lv, Digital_Lv, HDMI_State, UVC_State, FPS_State, RGB_State;

// Makes and opens both pipes (owner-only, checked to be this user's FIFOs).
// 0, or -1 after a line saying what failed.
VX_INT32 vx_fifo_create(VX_VOID);
// Opens a pipe of the front-end (read-write, non-blocking) and checks it is
// this user's FIFO: the descriptor, or -1 after a line (ps8NoReader when no
// process reads it).
VX_INT32 Vx_Fifo_OpenPipe(const VX_INT8 *ps8Path, const VX_INT8 *ps8NoReader);
// A reader's wait for the next bytes of its pipe: back as soon as there are
// some, else after VX_FIFO_WAIT_MS so that a stop is seen.
#define VX_FIFO_WAIT_MS 100
VX_VOID Vx_Fifo_WaitInput(VX_INT32 s32Fd);
// The reader thread; arg is the MiniguiTest object the codes go to.
VX_VOID *vx_fifo_proc(VX_VOID *arg);
// Asks the reader to end (tests and a clean stop), and closes both pipes once it has.
VX_VOID vx_fifo_stop(VX_VOID);
VX_VOID vx_fifo_close(VX_VOID);
// Waits for the camera's start notice (1000): 0, or -1 after 200 empty reads.
VX_INT32 vx_wait_notify_start(VX_VOID);
// Handles one message from the camera on the reader's behalf (the reader and
// the fuzz harness); codes go to the object's window.
VX_VOID Vx_Fifo_Handle(VX_INT32 s32Code, const struct cJSON *pstMsg, VX_VOID *pvGui);

VX_INT32 VX_Send_SET_MESSAGE(int message);
VX_INT32 VX_Send_MiracastName(const VX_INT8 *Name);
VX_INT32 VX_Send_Macaddress(const VX_INT8 *Mac);
VX_INT32 VX_Set_Menu(int Menu_Lv, int Menu_L1Lv, int Menu_L2Lv, int Menu_L3Lv, int Menu_Set);
VX_INT32 VX_Set_HDMI_State(int State);
VX_INT32 VX_Send_VIDEO_Play(int VideoNum, int path);
VX_INT32 VX_Send_VIDEO_Layout(int mode, int camlayout, int hdmilayout);
VX_INT32 VX_Send_Cam_Connect(int UVC, int RGB);

// The texts the camera sent; GUI thread only (a copy taken under the reader's lock).
const VX_INT8 *VX_Get_ProductName(VX_VOID);
const VX_INT8 *VX_Get_FWver(VX_VOID);
const VX_INT8 *VX_Get_Destination(VX_VOID);
const VX_INT8 *VX_Get_Macaddress(VX_VOID);
const VX_INT8 *VX_Get_MiracastName(VX_VOID);

// Puts the setting and reported variables back to their start values.
VX_VOID Vx_Fifo_ResetState(VX_VOID);

#endif
