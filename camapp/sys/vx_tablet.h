// Pen-tablet accessory driver (ZNA-1, ZNA-2, ZNB on the USB host port): finds
// the accessory's event device, reads its reports on a thread of its own and
// keeps the latest notifications, in screen pixels (1920x1080), in a ring of
// 10 entries. A kernel uevent listener attaches and detaches it as it is
// plugged in and out.
#ifndef VX_TABLET_H
#define VX_TABLET_H

#include "vx_tablet_report.h"

// USB host port of the accessory and its vendor:product id.
#define ZNAZNB_USB_PATH "/devices/platform/soc/5200000.ohci1-controller/usb2/2-1"
#define ZNAZNB_USB_ID   "3A1C:0A01"

typedef int (*UEVENT_CALLBACK)(const char* message);

int initKovaProcess(void);
int initUeventRegistration(void);
int checkZnaZnbDriver(void);         // attach: 0, or -1
int deteleThreadZnaZnbDriver(void);  // detach
int getZnaZnbInfo(stZNAZNB_NOTIFIED_STATUS_t* pstInfo);
void setZnaZnbDongleConnectionState(int iState);
int getZnaZnbDongleConnectionState(void);

int UeventInitialize(UEVENT_CALLBACK fnCallback);
int UeventStart(void);
void UeventStop(void);

#endif
