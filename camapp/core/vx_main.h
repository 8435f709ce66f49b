/* The camera program's start-up, its main loop and its stop sequence.
 * main() is only vx_main_start, vx_main_loop and vx_main_stop in turn, so
 * tests run the same start-up in a child process on the virtual clock. */
#ifndef VX_MAIN_H
#define VX_MAIN_H

#include "vx_type.h"

/* Raw key words compared whole at power-on and in the factory mode. */
#define VX_KEYWORD_FACTORY  0x044
#define VX_KEYWORD_AGEING   0x0A18
#define VX_KEYWORD_HWFACT   0x0A4
#define VX_KEYWORD_RECORD   0x0001
#define VX_KEYWORD_SNAPSHOT 0x2000
#define VX_KEYWORD_ENTER    0x4000

VX_VOID SysInit(VX_VOID);
VX_INT32 vx_botton_factory(VX_INT32 s32Word);
VX_INT32 vx_led_fw_version(VX_VOID);
const char *vx_setmcu(VX_VOID);
VX_VOID vx_MCUtofw(VX_VOID);
VX_VOID Vx_ResetHdmiAudio(VX_VOID);
VX_INT32 Vx_TOOL_OpenInputDevice(const char *ps8Name);
VX_VOID Destory(VX_INT32 s32Signal);
VX_VOID sigroutine(VX_INT32 s32Signal);
VX_INT32 delay_tip(VX_VOID);
/* The hot-plug tip's timer deleted (the stop sequence's part). */
VX_VOID delay_tip_release(VX_VOID);
VX_INT32 Vx_Get_Lt86101_HPD(VX_INT32 s32Hpd);
VX_VOID Vx_Get_VinVedio(VX_INT32 s32State);

/* Everything before the main loop. */
VX_VOID vx_main_start(VX_VOID);
/* The loop: a 1 ms sleep, then a pass. Returns once a stop signal was
 * recorded. */
VX_VOID vx_main_loop(VX_VOID);
/* One pass of the loop: the SIGALRM work the handler handed over, then the
 * timers. */
VX_VOID vx_main_pass(VX_VOID);
/* The stop sequence, once, in order. */
VX_VOID vx_main_stop(VX_VOID);
/* A stop signal was recorded (for tests and the loop). */
VX_BOOL vx_main_stop_requested(VX_VOID);

#endif
