// The front-end's requests, carried out on the GUI link's reader thread: the
// settings codes (applied, then stored and saved), the menu, view, storage and
// wireless-display codes, and the playback codes that drive the player.
#ifndef VX_GUI_CMD_H
#define VX_GUI_CMD_H

#include <cJSON.h>

#include "vx_type.h"

// Runs the command of one message; codes it does not handle are ignored.
VX_VOID Vx_GuiCmd_Dispatch(VX_INT32 s32Code, const cJSON *pstMsg);
// Hands the reader's messages to Vx_GuiCmd_Dispatch.
VX_VOID Vx_GuiCmd_Init(VX_VOID);

#endif
