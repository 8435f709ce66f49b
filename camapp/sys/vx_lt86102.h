/* HDMI splitter on "/dev/i2c-3" (8-bit address 0x70): polled state machines
 * that reset and initialise the chip, follow the transmitters' hot-plug bits,
 * drive the receiver's hot-plug line (reported through a callback), detect a
 * stable input clock and calibrate the PLLs and the equaliser for it; and the
 * task that steps them, one step per pass, all delays counted in passes. */
#ifndef VX_LT86102_H
#define VX_LT86102_H

#include <atomic>

#include "vx_type.h"

typedef VX_INT32 (*VX_LT86101_HPD_FN)(VX_INT32 s32Hpd);

/* ---- task (start, restart, stop, callback) ---- */
VX_INT32 Vx_RegsiterLt86101(VX_LT86101_HPD_FN pfnHpd);
/* Starts the task once; 0, or -1 when its thread could not be created. */
VX_INT32 Vx_Lt86101_Create_Tsk(void);
/* The chip is reset and initialised again from the task's next pass. */
VX_VOID Vx_Lt86101_Reset(VX_VOID);
/* Stops and joins the task and closes its device. Not from a signal handler:
 * there the handler calls Vx_Lt86101_Stop_Request and normal context calls
 * this once Vx_Lt86101_Stop_Requested() says so. */
VX_VOID Vx_Lt86101_Stop(VX_VOID);
/* Async-signal-safe: the task ends after its current pass; the join and the
 * close are left to Vx_Lt86101_Stop. */
VX_VOID Vx_Lt86101_Stop_Request(VX_VOID);
VX_INT32 Vx_Lt86101_Stop_Requested(VX_VOID);
/* One pass of the task: the chip-init machine, or the working machines. */
VX_VOID vx_vdChip_init_tsk(VX_VOID);

/* ---- splitter I2C access (current address I2CADR) ---- */
VX_INT32 Vx_I2C_Init(VX_VOID);
VX_INT32 Vx_I2C_Exit(VX_VOID);
VX_INT32 HDMI_WriteI2C_Byte(VX_UINT8 u8Reg, VX_UINT8 u8Value);
/* 0xFF when the read failed. */
VX_INT32 HDMI_ReadI2C_Byte(VX_UINT8 u8Reg);
/* The byte, or -1 when the read failed (printed, with what the caller does
 * instead: by default it holds back the write made from the value). */
VX_INT32 HDMI_ReadI2C_Checked(VX_UINT8 u8Reg, const char *pszInstead = "not written");
/* reg = (reg AND u8And) OR u8Or; a failed read writes nothing and is printed. */
VX_INT32 HDMI_UpdateI2C_Byte(VX_UINT8 u8Reg, VX_UINT8 u8And, VX_UINT8 u8Or);
VX_VOID Delay_ms(VX_UINT32 u32Ms);
VX_VOID delay_us(VX_UINT32 u32Us);
extern VX_UINT8 I2CADR;

/* ---- driver ---- */
VX_VOID vdInitialGlobal(VX_VOID);
VX_VOID vdChip_Init(VX_VOID);
VX_VOID vStart_work(VX_VOID);
VX_VOID CLK_det(VX_VOID);
VX_VOID vdClk_Stable_Config(VX_VOID);
VX_VOID vdPrintError(VX_VOID);
/* 1 when the receiver hot-plug line is high. */
VX_INT32 Vx_Lt86101_RX_HPD(VX_VOID);
/* Receiver hot-plug line towards the source, reported through the callback. */
VX_VOID vdSet_RX_HPD(VX_UINT8 u8Level);
VX_VOID vdConfigRxScdcStatus(VX_UINT8 u8A, VX_UINT8 u8B);
VX_VOID vdWriteScdcToSink(VX_UINT8 u8Offset, VX_UINT8 u8Value);
VX_VOID vdTxScdcWriteHandle(VX_UINT8 u8Ports);

/* Pass counter, the time base of all machines. */
extern std::atomic<VX_UINT32> g_ulCurrentTime;
/* 0: the chip-init machine runs; 1: the working machines run. Cleared from
 * other threads to request a re-initialisation. */
extern std::atomic<VX_INT32> g_Flag_Init_Finished;
extern VX_UINT8 g_ucTxPlugNumber;
extern VX_INT32 g_bFlagRxPllLock[3];
extern VX_UINT8 RX_OFFSET_VAL[3];
extern VX_LT86101_HPD_FN pVx86101_HPD;

#endif
