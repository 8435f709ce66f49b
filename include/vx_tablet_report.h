// The pen-tablet accessory's reports and the notifications made of them: the
// camera's accessory driver and the front-end's pointer read the same protocol.
#ifndef VX_TABLET_REPORT_H
#define VX_TABLET_REPORT_H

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

#endif
