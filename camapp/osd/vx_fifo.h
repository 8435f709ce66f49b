// The camera program's end of the GUI pipe link: both pipes made and opened
// at start-up, the write end every sender of vx_gui_send.h writes to, and the
// reader thread that takes the front-end's messages from the other pipe and
// hands each to the command dispatcher.
#ifndef VX_FIFO_H
#define VX_FIFO_H

#include <pthread.h>

#include <atomic>

#include <cJSON.h>

#include "vx_type.h"

// Descriptors of MINIGUI_READ (written here) and MINIGUI_WRITE (read by the
// reader thread only); -1 until opened.
extern std::atomic<VX_INT32> fd_w;
extern std::atomic<VX_INT32> fd_r;
extern pthread_t tMenuRecTrd;

// Makes and opens both pipes and starts the reader thread: 0, or -1 with a
// line saying what failed (the program then goes on without the link).
VX_INT32 vx_fifo_create(VX_VOID);
// Opens a path with the flags given; -1 after a line when it fails.
VX_INT32 open_fifo(const VX_INT8 *ps8Path, VX_INT32 s32Flags);
// Reads the read end empty, discarding what waits. Returns 0.
VX_INT32 clear_fifo_rbuf(VX_VOID);
// The reader thread: a non-blocking read every millisecond; while the camera
// is in standby what it reads is dropped, else each message goes to the
// dispatcher in the order written.
VX_VOID *Get_proc(VX_VOID *arg);

// The command dispatcher the reader hands each message to (the parsed object
// lives until it returns). Without one, messages are read and ignored.
typedef VX_VOID (*VX_GUI_DISPATCH_FN)(VX_INT32 s32Code, const cJSON *pstMsg);
VX_VOID Vx_Fifo_SetDispatch(VX_GUI_DISPATCH_FN fnDispatch);

// Ends the reader thread and closes both descriptors. The camera keeps the
// link for its whole run; tests and a restart of the link use this.
VX_VOID vx_fifo_destroy(VX_VOID);

#endif
