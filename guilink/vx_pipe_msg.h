// The GUI pipe link as both programs use it: making and checking the two
// named pipes (vx_pipe.h), writing one message, and cutting the bytes a
// reader takes from a pipe back into messages.
//
// A message is one flat JSON object, printed by cJSON's formatted print
// (tab-indented members, no delimiter before or after) and written with one
// write. A reader cuts the stream by its braces: each "{" opens an object
// that runs to the first "}" after it; each object that parses and carries
// an integer "cmdType" goes to the reader's handler, in the order written.
#ifndef VX_PIPE_MSG_H
#define VX_PIPE_MSG_H

#include <sys/stat.h>
#include <sys/types.h>

#include <cJSON.h>

#include "vx_type.h"

// ---- the pipes ----

// Returned when the node at a pipe's path may not serve as the pipe.
#define VX_PIPE_REFUSED (-2)

// Null when the node is a FIFO owned by this user, else why it is refused.
const VX_INT8 *Vx_Pipe_Refusal(const struct stat *pstNode);

// Makes the pipe at a board path with FIFO_MODE, without a shell. A node
// already there is used only when Vx_Pipe_Refusal accepts it (its permission
// bits are then set to FIFO_MODE). 0; -1 when mkfifo failed (errno kept, the
// caller reports it); VX_PIPE_REFUSED after one line naming the path and why.
VX_INT32 Vx_Pipe_Make(const VX_INT8 *ps8Path);

// Checks what an open descriptor of the pipe at ps8Path really is, for a node
// swapped between the make and the open. 0, or VX_PIPE_REFUSED after one line.
VX_INT32 Vx_Pipe_CheckFd(VX_INT32 s32Fd, const VX_INT8 *ps8Path);

// ---- writing ----

// A new message object holding "cmdType"; null when it cannot be made.
cJSON *Vx_Msg_Create(VX_INT32 s32Code);

// Prints the message formatted and writes the text with one write. 0 when it
// went out whole; -1 otherwise, after one line with the message's code (a
// full pipe loses the message: nothing is retried). A descriptor below 0 (a
// link that never opened, reported when it failed) fails without a line.
VX_INT32 Vx_Msg_Write(VX_INT32 s32Fd, const cJSON *pstMsg);

// ---- reading ----

// A value of a message as a 32-bit integer: a JSON number without a fraction
// inside the 32-bit range. VX_FALSE (and *ps32Value untouched) otherwise.
VX_BOOL Vx_Msg_GetInt(const cJSON *pstMsg, const VX_INT8 *ps8Key, VX_INT32 *ps32Value);

#define VX_MSG_READ_MAX  1023  // bytes one read takes at most (a message is at most this long)
#define VX_MSG_SLOTS     64    // objects taken from one read at most
#define VX_MSG_SLOT_SIZE 1024

// One message: its "cmdType" and the parsed object, which the reader deletes
// once the handler returns.
typedef VX_VOID (*VX_MSG_HANDLER)(VX_INT32 s32Code, const cJSON *pstMsg, VX_VOID *pvArg);

// Work areas of one reading thread (about 66 KiB).
typedef struct {
    VX_INT8 as8Text[VX_MSG_READ_MAX + 1];  // bytes kept from the last read, then the new ones
    VX_UINT32 u32Kept;                     // bytes at the start of as8Text opened by a "{" and not yet closed
    VX_INT8 aas8Slot[VX_MSG_SLOTS][VX_MSG_SLOT_SIZE];
} VX_MSG_READER_S;

// Forgets what is kept (a fresh reader, or a text to discard).
VX_VOID Vx_MsgReader_Reset(VX_MSG_READER_S *pstReader);

// One non-blocking read from s32Fd behind the kept bytes, so that kept and
// new bytes together are at most VX_MSG_READ_MAX, then Vx_MsgReader_Take of
// what came. The read's result: 0 or below when nothing was waiting.
ssize_t Vx_MsgReader_Read(VX_MSG_READER_S *pstReader, VX_INT32 s32Fd, VX_MSG_HANDLER fnHandler, VX_VOID *pvArg);

// Takes u32New bytes placed in as8Text behind the kept ones: hands each
// complete object that qualifies to fnHandler in order and keeps the text
// from the first "{" that no "}" has closed yet, for the next read. A kept
// text that fills the whole read is no message: only its last "{" on is
// kept. Returns how many messages went to the handler.
VX_INT32 Vx_MsgReader_Take(VX_MSG_READER_S *pstReader, VX_UINT32 u32New, VX_MSG_HANDLER fnHandler, VX_VOID *pvArg);

// Bytes from elsewhere, taken as reads of the most that fits would take them.
// Returns how many messages went to the handler.
VX_INT32 Vx_MsgReader_Feed(VX_MSG_READER_S *pstReader, const VX_VOID *pvData, size_t uLen, VX_MSG_HANDLER fnHandler,
                           VX_VOID *pvArg);

#endif
