// Firmware update from the SD card (key 16 in standby). Every image found on
// the card must carry a detached Ed25519 signature ("<image>.sig", 64 bytes)
// that verifies against the public key installed on the board; nothing is
// written unless all of them do, what is written is the bytes verified (the
// card is read once), and the camera reboots only when every copy succeeded.
#ifndef VX_SD_UPGRADE_H
#define VX_SD_UPGRADE_H

#include "vx_type.h"

// The update's public key (PEM, Ed25519), part of the system image: not in
// the application data partition, which the camera writes at run time and
// the update's first image replaces.
#define VX_UPGRADE_KEY_PATH "/etc/upgrade_key.pem"

typedef enum {
    VX_UPGRADE_NO_IMAGE = 0,  // nothing on the card; nothing done
    VX_UPGRADE_DONE,          // every image written; the camera reboots
    VX_UPGRADE_NO_KEY,        // no usable public key installed; nothing written
    VX_UPGRADE_BAD_IMAGE,     // an image without a valid signature; nothing written
    VX_UPGRADE_COPY_FAILED,   // a copy failed; no reboot
} VX_UPGRADE_RESULT_E;

// Error icon the front-end shows when an update is refused or fails.
#define VX_UPGRADE_ERROR_ICON 1

// Checks and writes the images. Runs on the key dispatcher's thread;
// bSdUpgrade is set while it runs and cleared unless the camera reboots.
VX_UPGRADE_RESULT_E Vx_Sd_Upgrade(VX_VOID);

#endif
