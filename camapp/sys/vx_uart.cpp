/*
 * Opens a serial port without blocking and switches it to raw 8N1. The speed index selects an
 * entry in two parallel tables, and the rate and then the line format go into the port's terminal
 * settings in separate steps. Each step reads the current settings first, so the second keeps what
 * the first stored. Received bytes are awaited with a bounded poll, since a plain read here does
 * not wait. A speed change through the public call closes the port and opens it again, so the
 * descriptor may differ afterwards.
 */
#include "vx_uart.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <termios.h>

#include "port_dev.h"

namespace {

// The two tables share one index: entry 3 is 57600 here and B57600 below. A new speed needs an
// entry at the same place in both, and a larger VX_UART_SPEEDS.
const VX_INT32 name_arr[VX_UART_SPEEDS] = {9600, 19200, 38400, 57600, 115200};
const speed_t speed_arr[VX_UART_SPEEDS] = {B9600, B19200, B38400, B57600, B115200};

}  // namespace

VX_INT32 VX_Init_Uart(const VX_INT8* ps8Path, VX_INT32 s32Index) {
    // The index picks a table entry; one outside the table is refused before opening.
    if (s32Index < 0 || s32Index >= VX_UART_SPEEDS) {
        printf("Unsupported speed index %d\n", s32Index);
        return VX_FAILURE;
    }
    // O_NONBLOCK keeps the open from waiting for a carrier signal and lets later reads return
    // without data.
    VX_INT32 fd = port_open(ps8Path, O_RDWR | O_NONBLOCK);
    if (fd < 0) {
        perror("open error\r\n");
        return VX_FAILURE;
    }
    set_speed(fd, name_arr[s32Index]);
    set_Parity(fd, 8, 1, 'N');
    return fd;
}

// Takes the rate in bit/s, not the table index; a rate outside the table leaves the port's
// settings as they are.
void set_speed(VX_INT32 fd, VX_INT32 speed) {
    struct termios Opt;
    int status = tcgetattr(fd, &Opt);
    if (status != 0) printf("tcgetattr()return %d\n", status);
    for (int i = 0; i < VX_UART_SPEEDS; i++) {
        if (speed != name_arr[i]) continue;
        // Bytes queued at the old rate are dropped in both directions before the switch.
        if ((status = tcflush(fd, TCIOFLUSH)) != 0) printf("tcflush()return %d\n", status);
        if ((status = cfsetispeed(&Opt, speed_arr[i])) != 0) printf("cfsetispeed() return %d\n", status);
        if ((status = cfsetospeed(&Opt, speed_arr[i])) != 0) printf("cfsetospeed() return %d\n", status);
        if (tcsetattr(fd, TCSANOW, &Opt) != 0) {
            printf("tcsetattr fd1\n");
            return;
        }
        tcflush(fd, TCIOFLUSH);
    }
    printf("set speed %d\n", speed);
}

// Settings are collected in a local copy and installed by the one tcsetattr at the end, so a
// refused argument leaves the line format unchanged.
VX_INT32 set_Parity(VX_INT32 fd, VX_INT32 databits, VX_INT32 stopbits, VX_INT32 parity) {
    struct termios options;
    if (tcgetattr(fd, &options) != 0) {
        printf("SetupSerial 1\n");
        return VX_FAILURE;
    }
    // Raw: no line editing, echo, signals, input translation or output processing.
    options.c_cflag &= ~CSIZE;
    options.c_lflag &= ~(ICANON | ECHO | ECHOE | ISIG);
    // With ICRNL left on, a received byte 0x0D would arrive as 0x0A; with IXON on, 0x11 and 0x13
    // would be taken as flow control instead of data.
    options.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    options.c_oflag &= ~(ONLCR | OCRNL | ONOCR | ONLRET);

    // The size bits were cleared above, so the chosen width can simply be ORed in.
    switch (databits) {
    case 7:
        options.c_cflag |= CS7;
        break;
    case 8:
        options.c_cflag |= CS8;
        printf("set databits %d\n", databits);
        break;
    default:
        printf("Unsupported data sizen\n");
        return VX_FAILURE;
    }

    switch (parity) {
    case 'e':
    case 'E':
        options.c_cflag |= PARENB;
        options.c_cflag &= ~PARODD;
        options.c_iflag |= INPCK;
        break;
    case 'n':
    case 'N':
        options.c_cflag &= ~PARENB;
        options.c_iflag &= ~INPCK;
        break;
    case 'o':
    case 'O':
        options.c_cflag |= (PARODD | PARENB);
        options.c_iflag |= INPCK;
        break;
    case 's':
    case 'S':
        options.c_cflag &= ~PARENB;
        options.c_cflag &= ~CSTOPB;
        printf("set parity %c\n", parity);
        break;
    default:
        printf("Unsupported parity\n");
        return VX_FAILURE;
    }

    switch (stopbits) {
    case 1:
        options.c_cflag &= ~CSTOPB;
        break;
    case 2:
        options.c_cflag |= CSTOPB;
        printf("set stopbits %d\n", stopbits);
        break;
    default:
        printf("Unsupported stopbits!\n");
        return VX_FAILURE;
    }

    // Reads return at once with whatever has arrived.
    tcflush(fd, TCIFLUSH);
    options.c_cc[VTIME] = 0;
    options.c_cc[VMIN] = 0;
    if (tcsetattr(fd, TCSANOW, &options) != 0) {
        printf("SetupSerial 3\n");
        return VX_FAILURE;
    }
    return VX_SUCCESS;
}

VX_INT32 Read_Uart(VX_INT32 fd, VX_VOID* buf, VX_INT32 size) { return (VX_INT32)port_read(fd, buf, (size_t)size); }

VX_INT32 Write_Uart(VX_INT32 fd, const VX_VOID* buf, VX_INT32 size) {
    return (VX_INT32)port_write(fd, buf, (size_t)size);
}

VX_INT32 VX_Uart_Send(VX_INT32 fd, const VX_VOID* buf, VX_INT32 size) { return Write_Uart(fd, buf, size); }

VX_INT32 VX_Uart_Recv(VX_INT32 fd, VX_VOID* buf, VX_INT32 size) {
    struct pollfd stPfd = {fd, POLLIN, 0};
    int s32Ret = port_poll(&stPfd, 1, 100);
    // A time-out gives 0, which differs from the negative result of a failed wait.
    if (s32Ret == 0) return 0;
    if (s32Ret < 0) return VX_FAILURE;
    return Read_Uart(fd, buf, size);
}

// The old port is closed first, so after a failure the caller has no open port and *ps32NewFd
// keeps its former value.
VX_INT32 VX_Uart_SetSpeed(VX_INT32 fd, const VX_INT8* ps8Path, VX_INT32 s32Index, VX_INT32* ps32NewFd) {
    if (fd != 0) port_close(fd);
    VX_INT32 s32NewFd = VX_Init_Uart(ps8Path, s32Index);
    if (s32NewFd < 0) return VX_FAILURE;
    if (ps32NewFd)
        *ps32NewFd = s32NewFd;
    else
        port_close(s32NewFd);
    return VX_SUCCESS;
}

VX_VOID VX_Unit_Uart(VX_INT32 fd) {
    // Descriptor 0 and negative values count as no open port.
    if (fd >= 1) port_close(fd);
}
