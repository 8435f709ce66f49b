/* User copies. A caller's address is taken as its own unless it lies in the
 * first page (NULL and small numbers fault, as on the board). */
#ifndef VXK_LINUX_UACCESS_H
#define VXK_LINUX_UACCESS_H

#include <linux/types.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VERIFY_READ 0
#define VERIFY_WRITE 1

int vxk_access_ok(const void __user *addr, unsigned long size);
unsigned long copy_from_user(void *to, const void __user *from, unsigned long n);
unsigned long copy_to_user(void __user *to, const void *from, unsigned long n);

#define access_ok(type, addr, size) ((void)(type), vxk_access_ok((addr), (size)))

#ifdef __cplusplus
}
#endif

#endif
