// The camera controls of the USB video gadget: class requests to the control
// interface (interface 0) addressed to the camera terminal, the processing
// unit or the extension unit. Ranges, defaults and resolutions are answered
// here; current values come from the image-control handler table while the
// video streams, and a fixed idle value otherwise. A SET_CUR's data stage
// reaches the handler only while the video streams.
#ifndef VX_UVC_CONTROL_H
#define VX_UVC_CONTROL_H

#include "vx_2a_param.h"
#include "vx_type.h"
#include "vx_uvc_gadget.h"

// Entity ids of the kernel function's descriptors.
#define UVC_ENTITY_CAMERA_TERMINAL 1
#define UVC_ENTITY_PROCESSING_UNIT 2
#define UVC_ENTITY_EXTENSION_UNIT  6

// Extension unit selectors.
#define UVC_XU_FIRMWARE_VERSION 1
#define UVC_XU_SPOTLIGHT        2
#define UVC_XU_ONE_PUSH_AF      3
// A camera terminal selector outside the class's range: any request to it
// while streaming stops the video.
#define UVC_CT_STOP_VIDEO       20

// The firmware version the extension unit answers: its first 16 bytes.
#define VX_UPDATE_VERSION_FILE "/opt/update-version.log"
#define VX_VERSION_ANSWER_LEN  16

// Answers one request to interface 0 into resp (prepared: 26 zero bytes).
VX_VOID uvc_events_process_control(uvc_device_t *dev, VX_UINT8 req, VX_UINT8 entity, VX_UINT8 cs,
                                   struct uvc_request_data *resp);
// The data stage of a SET_CUR to a unit, routed by the entity and selector of
// the SETUP before it.
VX_VOID handle_control_interface_data(uvc_device_t *dev, const struct uvc_request_data *data);

// The handler table the controls reach, and the control handling plugged
// into the gadget. No table: every control answers as not registered.
VX_VOID Vx_Uvc_Control_Register(const VX_2A_FUNC_S *pstTable);
const VX_2A_FUNC_S *Vx_Uvc_Control_Table(VX_VOID);
extern const VX_UVC_CONTROL_OPS_S g_stUvcControlOps;

// A hexadecimal digit's value, -1 for any other character.
VX_INT32 CharToInt(char c);
VX_VOID handle_unit_h264_data(uvc_device_t *dev, const struct uvc_request_data *data);

#endif
