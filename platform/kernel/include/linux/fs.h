/*
 * Declares the part of the file interface that a driver fills in: a table of handlers, with
 * private_data carrying the driver's own state from one call on an open file to the next.
 */
#ifndef VXK_LINUX_FS_H
#define VXK_LINUX_FS_H

#include <linux/types.h>

#ifdef __cplusplus
extern "C" {
#endif

struct module;

struct inode {
    unsigned long i_ino;
};

struct file {
    unsigned int f_flags;
    void *private_data;
};

struct file_operations {
    struct module *owner;
    ssize_t (*read)(struct file *, char __user *, size_t, loff_t *);
    ssize_t (*write)(struct file *, const char __user *, size_t, loff_t *);
    long (*unlocked_ioctl)(struct file *, unsigned int, unsigned long);
    int (*open)(struct inode *, struct file *);
    int (*release)(struct inode *, struct file *);
};

#ifdef __cplusplus
}
#endif

#endif
