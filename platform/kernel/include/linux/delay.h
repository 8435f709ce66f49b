/* Busy waits. On the virtual clock they take no time (nothing else could move
 * the clock while the caller spins); on the real clock they sleep. */
#ifndef VXK_LINUX_DELAY_H
#define VXK_LINUX_DELAY_H

#ifdef __cplusplus
extern "C" {
#endif

void mdelay(unsigned long ms);
void udelay(unsigned long us);
void msleep(unsigned int ms);

#ifdef __cplusplus
}
#endif

#endif
