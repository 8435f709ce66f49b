// What the USB video gadget calls when the host starts or stops the stream.
#ifndef VX_UVC_STREAM_H
#define VX_UVC_STREAM_H

#include <atomic>

#include "vx_type.h"

typedef struct {
    VX_UINT32 u32Fcc;  // four-character code
    VX_UINT32 u32Width;
    VX_UINT32 u32Height;
    VX_UINT32 u32Interval;  // frame interval, 100 ns units
} VX_STREAM_FORMAT_S;

// The stream callback table, slots in this order.
typedef struct {
    VX_INT32 (*set_stream)(const VX_STREAM_FORMAT_S *pstFormat);
    VX_INT32 (*init)(VX_VOID);
    VX_INT32 (*open)(VX_VOID);
    VX_INT32 (*close)(VX_VOID);
    VX_INT32 (*set_idr)(VX_VOID);
} VX_STREAM_FUNC_S;

// Starting and stopping the gadget as a whole (configuration, frame cache,
// video node, threads). 0 started or already running, 255 failed. The two
// are serialised; a start after the cache or the configuration service was
// released creates them again.
#define VX_UVC_INIT_FAIL 255
VX_INT32 Vx_Uvc_Init(VX_UINT8 u8Bulk);
VX_VOID Vx_Uvc_Uinit(VX_VOID);
extern std::atomic<VX_UINT8> UvcIsInit;

// The stream callbacks the camera registers with the gadget.
extern VX_STREAM_FUNC_S Vx_Vexor_Stream;
VX_INT32 uvc__set_stream(const VX_STREAM_FORMAT_S *pstFormat);
VX_INT32 uvc__init(VX_VOID);
VX_INT32 uvc__open(VX_VOID);
VX_INT32 uvc__close(VX_VOID);
VX_INT32 uvc__set_idr(VX_VOID);
VX_INT32 uvc__real_close(VX_VOID);
VX_VOID Vx_Live_Require_IDR(VX_VOID);

#endif
