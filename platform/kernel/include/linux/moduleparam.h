/* Module parameters: each appears at load as the board file
 * "/sys/module/<module>/parameters/<name>", and a shell write to that file
 * (echo 1 > ...) sets the variable. Only int parameters are served. */
#ifndef VXK_LINUX_MODULEPARAM_H
#define VXK_LINUX_MODULEPARAM_H

#include <linux/types.h>

#ifdef __cplusplus
extern "C" {
#endif

void vxk_param_register(const char *module, const char *name, int *value, umode_t perm);

#define vxk_param_check_int(name) \
    _Static_assert(__builtin_types_compatible_p(__typeof__(name), int), #name " is not an int")

#define module_param(name, type, perm)                                              \
    vxk_param_check_##type(name);                                                   \
    static void __attribute__((constructor)) vxk_param_init_##name(void)            \
    {                                                                               \
        vxk_param_register(KBUILD_MODNAME, #name, &(name), (perm));                 \
    }                                                                               \
    extern int vxk_module_info_unused

#define MODULE_PARM_DESC(name, text) extern int vxk_module_info_unused

#ifdef __cplusplus
}
#endif

#endif
