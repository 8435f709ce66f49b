// Pen-tablet accessory driver (ZNA-1, ZNA-2, ZNB on the USB host port): finds
// the accessory's event device, reads its reports on a thread of its own and
// keeps the latest notifications, in screen pixels (1920x1080), in a ring of
// 10 entries. A kernel uevent listener attaches and detaches it as it is
// plugged in and out.
#ifndef VX_TABLET_H
#define VX_TABLET_H

// Byte 8 of a report.
typedef enum {
    eTabletPenNone = 0x00,
    eTabletPenMove = 0x10,
    eTabletPenLeft = 0x11,
    eTabletPenMiddle = 0x12,
    eTabletPenRight = 0x13,
    eTabletPenShortcut = 0x4B,
    eTabletPenPowerOff = 0x4F,
    eTabletPenState = 0x53,
} eZNAZNB_PNE_EVENT;

// Byte 9 of a report.
typedef enum {
    eTabletReportIdNone = 0x00,
    eTabletReportIdData = 0x10,
    eTabletReportIdShortcutKey = 0x11,
    eTabletReportIdStatus = 0x12,
} eZNAZNB_REPORT_ID;

typedef enum {
    eNoNotificationStatus = 0,
    eZnaZnbStatus_PowerOff = 1,
    eZnaZnbStatus_PowerOn = 2,
    eZnaZnbStatus_Draw = 3,
    eZnaZnbStatus_Erase = 4,
    eZnaZnbStatus_PenCursor = 5,
    eZnaZnbStatus_PenPress = 6,
    eZnaZnbStatus_PenRelease = 7,
    eZnaZnbStatus_CameraMode = 8,
    eZnaZnbStatus_WBMode = 9,
    eZnaZnbStatus_TeachingMode = 10,
    eZnaZnbStatus_CreationMode = 11,
    eZnaZnbStatus_Setting = 12,
    eZnaZnbStatus_Quit = 13,
    eZnaZnbStatus_CalibrationStarted = 14,
    eZnaZnbStatus_CalibrationFinished = 15,
} eZNAZNB_NOTIFICATION_STATUS;

// Byte 11 of a shortcut report.
typedef enum {
    eZnaZnbCameraMode = 0,
    eZnaZnbWBMode = 1,
    eZnaZnbTeachingMode = 2,
    eZnaZnbCreationMode = 3,
    eZnaZnbSetting = 4,
    eZnaZnbQuit = 5,
    eZnaZnbNoShortcut = 6,
    eZnaZnbCalibrationStarted = 16,
    eZnaZnbCalibrationFinished = 17,
} eZNAZNB_SHORTCUT_STATE;

typedef enum {
    ePenNoState = 0,
    ePenPressed = 1,
    ePenReleased = 2,
    ePenDraw = 3,
    ePenErase = 4,
    ePenMovementAcquired = 5,
} eZNAZNB_PEN_STATE;

// One notification; positions in screen pixels, -1 where none applies.
typedef struct {
    int Statue;  // eZNAZNB_NOTIFICATION_STATUS
    int old_x;
    int old_y;
    int new_x;
    int new_y;
} stZNAZNB_NOTIFIED_STATUS_t;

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
