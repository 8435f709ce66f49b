// What the USB video gadget calls when the host starts or stops the stream,
// and the image-control table it hands the host's control requests to.
#ifndef VX_UVC_STREAM_H
#define VX_UVC_STREAM_H

#include "vx_type.h"

typedef struct {
    VX_UINT32 u32Fcc;  // four-character code
    VX_UINT32 u32Width;
    VX_UINT32 u32Height;
    VX_UINT32 u32Interval;  // frame interval, 100 ns units
} VX_STREAM_FORMAT_S;

// The stream callback table, slots in this order.
typedef struct {
    VX_INT32 (*set_stream)(const VX_STREAM_FORMAT_S* pstFormat);
    VX_INT32 (*init)(VX_VOID);
    VX_INT32 (*open)(VX_VOID);
    VX_INT32 (*close)(VX_VOID);
    VX_INT32 (*set_idr)(VX_VOID);
} VX_STREAM_FUNC_S;

#endif
