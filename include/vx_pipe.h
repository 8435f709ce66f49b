/* The two named pipes between the camera program and the front-end, one for
 * each direction, and what both programs open them with. Every message on
 * them is one flat JSON object whose "cmdType" is a code of vx_gui_code.h. */
#ifndef VX_PIPE_H
#define VX_PIPE_H

#include <fcntl.h>
#include <sys/stat.h>

/* camapp writes, guiapp reads. */
#define MINIGUI_READ  "/mnt/UDISK/UVC_MiniGUI"
/* guiapp writes, camapp reads. */
#define MINIGUI_WRITE "/mnt/UDISK/MiniGUI_UVC"

/* Every end is opened for reading and writing without blocking: an open never
 * waits for the peer, and what is written before the peer runs waits in the pipe. */
#define OPEN_MODE      (O_RDWR | O_NONBLOCK)
#define OPEN_MODE_LOCK O_RDWR

/* Permission bits of both pipes. Owner only: whatever can write a pipe drives
 * the camera (format, delete, reboot), and what it carries is nobody else's. */
#define FIFO_MODE (S_IRUSR | S_IWUSR)

#define SET_OSD_START 1000
#define GET_MENU_INFO 4000

#endif /* VX_PIPE_H */
