/* printk: records go to the layer's kernel log (see vxkernel.h). */
#ifndef VXK_LINUX_PRINTK_H
#define VXK_LINUX_PRINTK_H

#ifdef __cplusplus
extern "C" {
#endif

/* The level is text in front of the format, joined by the compiler, so no comma follows it:
   KERN_ERR "lost\n" is the byte 1, then "3lost\n". */
#define KERN_SOH "\001"
#define KERN_EMERG KERN_SOH "0"
#define KERN_ALERT KERN_SOH "1"
#define KERN_CRIT KERN_SOH "2"
#define KERN_ERR KERN_SOH "3"
#define KERN_WARNING KERN_SOH "4"
#define KERN_NOTICE KERN_SOH "5"
#define KERN_INFO KERN_SOH "6"
#define KERN_DEBUG KERN_SOH "7"
#define KERN_DEFAULT KERN_SOH "d"
#define KERN_CONT KERN_SOH "c"

int printk(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

#ifdef __cplusplus
}
#endif

#endif
