/* The user-space layer serves the board kernel's interfaces (Linux 4.4). */
#ifndef VXK_LINUX_VERSION_H
#define VXK_LINUX_VERSION_H

#define KERNEL_VERSION(a, b, c) (((a) << 16) + ((b) << 8) + (c))
#define LINUX_VERSION_CODE KERNEL_VERSION(4, 4, 0)

#endif
