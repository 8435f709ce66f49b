/* Misc devices: a registered device is the board node "/dev/<name>", reached
 * through port_open/port_ioctl/port_close. */
#ifndef VXK_LINUX_MISCDEVICE_H
#define VXK_LINUX_MISCDEVICE_H

#include <linux/fs.h>
#include <linux/types.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MISC_DYNAMIC_MINOR 255

struct miscdevice {
    int minor;
    const char *name;
    const struct file_operations *fops;
    umode_t mode;
};

int misc_register(struct miscdevice *misc);
void misc_deregister(struct miscdevice *misc);

#ifdef __cplusplus
}
#endif

#endif
