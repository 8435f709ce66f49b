// UDP socket bound on all local addresses; replies go to the last sender.
#include "vx_udp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>

#include "port_dev.h"

static int s_sock = -1;
static struct sockaddr_in clientAddr;

VX_INT32 VX_Udp_Init(VX_UINT16 u16Port) {
    if (s_sock >= 0) {
        port_close(s_sock);
        s_sock = -1;
    }
    int sock = port_socket(AF_INET, SOCK_DGRAM, 0);
    if (sock < 0) {
        perror("socket");
        return -1;
    }
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof(addr));
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(u16Port);
    if (port_bind(sock, (struct sockaddr *)&addr, sizeof(addr)) < 0) {
        perror("bind");
        port_close(sock);
        return -1;
    }
    s_sock = sock;
    return 0;
}

VX_INT32 VX_Udp_Recv(VX_VOID *pBuf, VX_INT32 s32Size) {
    if (pBuf == NULL || s32Size <= 0) {
        return -1;
    }
    // poll rather than select: no descriptor-number limit. Without a socket
    // there is nothing to wait for, and the wait would never end.
    struct pollfd pfd = {s_sock, POLLIN, 0};
    if (s_sock < 0 || port_poll(&pfd, 1, -1) <= 0) {
        printf("udp select err...\n");
        return -1;
    }
    socklen_t len = sizeof(clientAddr);
    return (VX_INT32)port_recvfrom(s_sock, pBuf, (size_t)s32Size, 0, (struct sockaddr *)&clientAddr, &len);
}

VX_INT32 VX_Udp_Send(const VX_VOID *pData, VX_INT32 s32Len) {
    if (port_sendto(s_sock, pData, (size_t)(s32Len > 0 ? s32Len : 0), 0, (const struct sockaddr *)&clientAddr,
                    sizeof(clientAddr)) < 0) {
        perror("sendto");
        return -1;
    }
    return 0;
}
