/* Module entry points. The simulated board loads the module by calling
 * vxk_init_module() and unloads it with vxk_cleanup_module() (one module per
 * program), through vxkernel::module_load / module_unload. */
#ifndef VXK_LINUX_MODULE_H
#define VXK_LINUX_MODULE_H

#include <linux/init.h>
#include <linux/moduleparam.h>
#include <linux/types.h>

#ifdef __cplusplus
extern "C" {
#endif

struct module;
#define THIS_MODULE ((struct module *)0)

int vxk_init_module(void);
void vxk_cleanup_module(void);

#define module_init(fn) \
    int vxk_init_module(void) { return fn(); } extern int vxk_module_tail_unused
#define module_exit(fn) \
    void vxk_cleanup_module(void) { fn(); } extern int vxk_module_tail_unused

/* Module information has no use on the simulated board. */
#define MODULE_LICENSE(x) extern int vxk_module_info_unused
#define MODULE_AUTHOR(x) extern int vxk_module_info_unused
#define MODULE_DESCRIPTION(x) extern int vxk_module_info_unused
#define MODULE_VERSION(x) extern int vxk_module_info_unused
#define EXPORT_SYMBOL(x) extern int vxk_module_info_unused
#define EXPORT_SYMBOL_GPL(x) extern int vxk_module_info_unused

#ifdef __cplusplus
}
#endif

#endif
