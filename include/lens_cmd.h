/* Lens command interface of liblensctl: one function per lens command and per
 * inquiry. A command queues its packet for the lens tasks and returns at once
 * with a LensResult; an inquiry answers from the library's status mirror.
 * Records are arrays of 32-bit words owned by the caller. */
#ifndef LENS_CMD_H
#define LENS_CMD_H

#include "vx_type.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Results of the command paths. */
typedef enum {
    LENS_RES_SYNTAX_ERROR = 0x02,   /* parameter out of range, code not admitted */
    LENS_RES_NOT_EXECUTABLE = 0x41, /* lens busy, queue full, not supported */
    LENS_RES_ACK = 0xF0,            /* accepted */
    LENS_RES_COMPLETION = 0xF1,     /* queued, or answered */
} LensResult;

/* Zoom and focus. Positions are 16-bit; speeds and modes use their low byte. */
VX_INT32 setZoomTeleStd(VX_VOID);
VX_INT32 setZoomWideStd(VX_VOID);
VX_INT32 setZoomTeleVar(VX_INT32 speed);
VX_INT32 setZoomWideVar(VX_INT32 speed);
VX_INT32 setZoomStop(VX_VOID);
VX_INT32 setZoomForcedStop(VX_VOID);
VX_INT32 setZoomDirect(VX_UINT16 position);
VX_INT32 setZoomDirectWithMag(VX_UINT16 magnification);
VX_INT32 setFocusFarStd(VX_VOID);
VX_INT32 setFocusNearStd(VX_VOID);
VX_INT32 setFocusFarVar(VX_INT32 speed);
VX_INT32 setFocusNearVar(VX_INT32 speed);
VX_INT32 setFocusStop(VX_VOID);
VX_INT32 setFocusForcedStop(VX_VOID);
VX_INT32 setFocusCompPlus(VX_VOID);
VX_INT32 setFocusCompMinus(VX_VOID);
VX_INT32 setFocusDirect(VX_UINT16 position);
VX_INT32 setModeAf(VX_VOID);
VX_INT32 setModeMf(VX_VOID);
VX_INT32 setAfModeAuto(VX_VOID);
VX_INT32 setAfModeInterval(VX_VOID);
VX_INT32 setAfModeZmTrig(VX_VOID);
VX_INT32 setAfModeOnePush(VX_VOID);
VX_INT32 setOnePushAfTrig(VX_VOID);
VX_INT32 setAfArea(VX_INT32 area);
VX_INT32 setLensInit(VX_VOID);
VX_INT32 setMicroScopeOn(VX_VOID);
VX_INT32 setMicroScopeOff(VX_VOID);

/* Digital zoom, ND filter, tilt, flicker and control rate. */
VX_INT32 setDzoomOn(VX_VOID);
VX_INT32 setDzoomOff(VX_VOID);
VX_INT32 resetDzoom(VX_VOID);
VX_INT32 setDzoomImpossible(VX_VOID);
VX_INT32 setDzoomPossible(VX_VOID);
VX_INT32 setDzoomMax(VX_INT32 max);
VX_INT32 setNdFilter(VX_INT32 value); /* 2 on, 3 off */
VX_INT32 setTiltCheckMode(VX_INT32 mode);
VX_INT32 setFlicker60Hz(VX_VOID);
VX_INT32 setFlicker50Hz(VX_VOID);
VX_INT32 setfpschange(VX_INT32 index); /* 0: 30, 1: 25, 2: 15 per second */

/* Start-up zoom memory and back-focus memory. */
VX_INT32 setMemory(VX_UINT32 *record);
VX_INT32 setMemZoomOn(VX_VOID);
VX_INT32 setMemZoomOff(VX_VOID);
VX_INT32 resetMemZoom(VX_INT32 enable);
VX_INT32 setMemoryBfClear(VX_VOID);
VX_INT32 setOrgAdjVal(VX_UINT32 *record);
VX_INT32 setBfVal(VX_UINT32 *record);

/* Back-focus adjustment; the pointer is not read. */
VX_INT32 setBfAdjOn(VX_VOID *param);
VX_INT32 setBfAdjOff(VX_VOID *param);
VX_INT32 setBfAdjAuto(VX_VOID *param);
VX_INT32 setBfAdjVariPlus(VX_VOID *param);
VX_INT32 setBfAdjVariMinus(VX_VOID *param);
VX_INT32 setBfAdjCompPlus(VX_VOID *param);
VX_INT32 setBfAdjCompMinus(VX_VOID *param);
VX_INT32 setBfAdjStep1(VX_VOID *param);
VX_INT32 setBfAdjStep2(VX_VOID *param);
VX_INT32 setBfAdjStep3(VX_VOID *param);
VX_INT32 setBfAdjStep4(VX_VOID *param);
VX_INT32 setBfAdjStep5(VX_VOID *param);
VX_INT32 setBfAdjStep6(VX_VOID *param);
VX_INT32 setBfAdjStep7(VX_VOID *param);

/* Ten-point back-focus adjustment. A point function whose record holds 1
 * stores the current focus-group position in that point instead of posting. */
VX_INT32 setBf10AdjOn(VX_VOID *param);
VX_INT32 setBf10AdjOff(VX_VOID *param);
VX_INT32 setBf10CompPlus(VX_VOID *param);
VX_INT32 setBf10CompMinus(VX_VOID *param);
VX_INT32 setBf10Bf1Inf(VX_UINT32 *record);
VX_INT32 setBf10Bf2Inf(VX_UINT32 *record);
VX_INT32 setBf10Bf3Inf(VX_UINT32 *record);
VX_INT32 setBf10Bf4Inf(VX_UINT32 *record);
VX_INT32 setBf10Bf5Inf(VX_UINT32 *record);
VX_INT32 setBf10Bf1Stg(VX_UINT32 *record);
VX_INT32 setBf10Bf2Stg(VX_UINT32 *record);
VX_INT32 setBf10Bf3Stg(VX_UINT32 *record);
VX_INT32 setBf10Bf4Stg(VX_UINT32 *record);
VX_INT32 setBf10Bf5Stg(VX_UINT32 *record);

/* Special drive. Step and pulse records: {direction (low byte), value}; on
 * posting, word 0 receives the group's current ideal position. Parameter
 * records: three words of which the low 16 bits are sent. */
VX_INT32 setSpecialDrvOn(VX_VOID *param);
VX_INT32 setSpecialDrvOff(VX_VOID *param);
VX_INT32 set2gStepDrv(VX_UINT32 *record);
VX_INT32 set3gStepDrv(VX_UINT32 *record);
VX_INT32 set4gStepDrv(VX_UINT32 *record);
VX_INT32 set2gPulseDrv(VX_UINT32 *record);
VX_INT32 set3gPulseDrv(VX_UINT32 *record);
VX_INT32 set4gPulseDrv(VX_UINT32 *record);
VX_INT32 set2gDetDrv(VX_VOID *param);
VX_INT32 set3gDetDrv(VX_VOID *param);
VX_INT32 set4gDetDrv(VX_VOID *param);
VX_INT32 set2gDrvParam(VX_UINT32 *record);
VX_INT32 set3gDrvParam(VX_UINT32 *record);
VX_INT32 set4gDrvParam(VX_UINT32 *record);
VX_INT32 chkSpDrvParam(VX_UINT32 first, VX_UINT32 second, VX_UINT32 third);

/* AF evaluation measure: {logger value 1..950, mode 0..5, speed 0..14}. */
VX_INT32 setAfEvalMeasure(VX_UINT32 *record);

/* Inquiries: LENS_RES_COMPLETION with the answer written, or
 * LENS_RES_SYNTAX_ERROR for a bad selector or a missing output. */
VX_INT32 inqZoomPos(VX_UINT16 *pos);
VX_INT32 inqFocusPos(VX_UINT16 *pos);
VX_INT32 inq4gPos(VX_UINT16 *pos);
VX_INT32 inq4gTiltPos(VX_UINT16 *pos1, VX_UINT16 *pos2, VX_UINT16 *pos3, VX_UINT16 *pos4);
VX_INT32 inqZoomMag(VX_UINT32 *record); /* 2 words: float bit patterns */
VX_INT32 inqLensPos(VX_UINT32 *record); /* 3 words; selector in word 0 */
VX_INT32 inqFocusMode(VX_UINT8 *mode);
VX_INT32 inqAfMode(VX_UINT8 *mode);
VX_INT32 inqDzoomState(VX_UINT8 *state);
VX_INT32 inqLensInfo(VX_UINT32 *info);
VX_INT32 inqLensAdjustInfo(VX_UINT16 *info);
VX_INT32 inqMotorState(VX_UINT8 *state);
VX_INT32 inqPiVal(VX_UINT32 *record);   /* 3 words */
VX_INT32 inqMemZoom(VX_UINT32 *record); /* 2 words */
VX_INT32 inqMemory(VX_UINT32 *record);  /* 5 words; selector in word 0 */
VX_INT32 inqBFAdjustState(VX_UINT8 *state);

VX_INT32 convUH(VX_INT32 value);
VX_INT8 *get_version(VX_INT8 *buffer);

#ifdef __cplusplus
}
#endif

#endif /* LENS_CMD_H */
