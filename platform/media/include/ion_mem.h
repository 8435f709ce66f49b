/* ION memory: physically contiguous buffers that the blitter, capture and
 * encoders address by physical address. */
#ifndef ION_MEM_H
#define ION_MEM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int ion_memOpen(void); /* 0, or -1; every open takes one close */
int ion_memClose(void);
void *ion_allocMem_extend(unsigned int size); /* NULL when out of memory or not open */
int ion_freeMem(void *pVirt);
unsigned int ion_getMemPhyAddr(void *pVirt); /* 0 for an address not in a buffer */
/* Writes the CPU's cache lines of the range back, so the hardware sees them. */
int ion_flushCache(void *pVirt, unsigned int size);

#ifdef __cplusplus
}
#endif

#endif
