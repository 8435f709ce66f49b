/*
 * Declares devices and the buses they are looked up on. A lookup by name hands out a counted
 * reference, which the caller gives back with put_device.
 */
#ifndef VXK_LINUX_DEVICE_H
#define VXK_LINUX_DEVICE_H

#include <linux/types.h>

#ifdef __cplusplus
extern "C" {
#endif

struct device {
    char name[32];
    int refs; /* references handed out by lookups, counted for leak checks */
};

struct bus_type {
    const char *name;
};

static inline const char *dev_name(const struct device *dev) { return dev->name; }
struct device *get_device(struct device *dev);
void put_device(struct device *dev);
struct device *bus_find_device_by_name(struct bus_type *bus, struct device *start, const char *name);

#ifdef __cplusplus
}
#endif

#endif
