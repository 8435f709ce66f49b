/* One UDP socket that answers whoever sent the last datagram (one thread only). */
#ifndef VX_UDP_H
#define VX_UDP_H

#include "vx_type.h"

#ifdef __cplusplus
extern "C" {
#endif

VX_INT32 VX_Udp_Init(VX_UINT16 u16Port);
/* Waits without a time limit for one datagram; its sender becomes the peer of VX_Udp_Send. */
VX_INT32 VX_Udp_Recv(VX_VOID *pBuf, VX_INT32 s32Size);
VX_INT32 VX_Udp_Send(const VX_VOID *pData, VX_INT32 s32Len);

#ifdef __cplusplus
}
#endif

#endif /* VX_UDP_H */
