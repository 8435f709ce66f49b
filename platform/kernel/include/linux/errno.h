/* Error numbers: the uapi set plus the kernel's own. */
#ifndef VXK_LINUX_ERRNO_H
#define VXK_LINUX_ERRNO_H

#include_next <linux/errno.h>

#define ERESTARTSYS 512

#endif
