/*
 * Storage for the shared records; stBF10Mem, without member defaults, starts zeroed.
 */
#include "lens_records.h"

LENS_BF_MEM_S lens_bf_mem;
MEM_ZOOM_S stMemZoom;
SP_INFO_S stSpInfo;
BF10_MEM_S stBF10Mem;
