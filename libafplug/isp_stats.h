/* The ISP library's statistics request, as far as the autofocus plug-in reads
 * it: the autofocus part of the statistics of ISP device 0. The plug-in takes
 * isp_stats_req from the process that loads it. */
#ifndef ISP_STATS_H
#define ISP_STATS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint64_t HW_U64;

#define ISP_AF_CELLS 8 /* the statistics grid is 8 x 8 cells */

/* Per cell: the energy of a high-band (d1) and a low-band (d2) filter,
 * horizontally (h) and vertically (v). */
struct isp_af_stats_s {
    HW_U64 af_count;
    HW_U64 af_h_d1[ISP_AF_CELLS][ISP_AF_CELLS];
    HW_U64 af_h_d2[ISP_AF_CELLS][ISP_AF_CELLS];
    HW_U64 af_v_d1[ISP_AF_CELLS][ISP_AF_CELLS];
    HW_U64 af_v_d2[ISP_AF_CELLS][ISP_AF_CELLS];
};

struct isp_stats_s {
    struct isp_af_stats_s af_stats;
};

struct isp_stats_context {
    struct isp_stats_s stats;
};

/* Fills the context with the latest statistics of ISP device dev; negative on
 * failure. */
int isp_stats_req(int dev, struct isp_stats_context *context);

#ifdef __cplusplus
}
#endif

#endif /* ISP_STATS_H */
