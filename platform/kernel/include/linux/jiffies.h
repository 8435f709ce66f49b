/* Jiffies run at HZ = 300 on the board clock (port_clock.h, real or virtual),
 * as the board kernel's tick: 10 jiffies are 33.3 ms. */
#ifndef VXK_LINUX_JIFFIES_H
#define VXK_LINUX_JIFFIES_H

#ifdef __cplusplus
extern "C" {
#endif

#define HZ 300

unsigned long vxk_jiffies(void);
#define jiffies (vxk_jiffies())

#ifdef __cplusplus
}
#endif

#endif
