// What the USB video gadget calls when the host starts or stops the stream,
// and the image-control table it hands the host's control requests to.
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

// The image-control handler table: 29 slots, each empty or a handler taking
// an operation (0 get, 1 set) and a pointer to the value.
#define VX_2A_SLOTS 29
typedef VX_INT32 (*VX_2A_HANDLER)(VX_INT32 s32Op, VX_INT32 *ps32Value);
typedef struct {
    VX_2A_HANDLER apfnHandler[VX_2A_SLOTS];
} VX_2A_FUNC_S;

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
