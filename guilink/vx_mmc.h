// Storage media: SD card ("/dev/mmcblk1p1" on "/mnt/mmc"), USB stick
// ("/dev/udisk1110p1" on "/mnt/usb") and internal storage ("mmcblk0p1" on
// "/mnt/UDISK"). Presence, mount, write protection, format and free space,
// each by fixed board shell commands.
#ifndef VX_MMC_H
#define VX_MMC_H

#include "vx_type.h"

// One medium's state from df. The caller owns and clears it; the functions
// fill only what they find.
typedef struct {
    VX_BOOL bConncted;         // set once the presence check passed
    VX_BOOL bMounted;          // set once the mount check passed
    VX_INT8 s8FileSystem[64];  // df's device column
    VX_INT32 s32Size;          // 1 KiB blocks
    VX_INT32 s32Used;
    VX_INT32 s32Available;
    VX_INT32 s32Percent;
    VX_INT32 as32MountOn[128];  // a 512-byte text: the mount point with df's line end
} VX_MMC_MEM_S;

int Vx_Mmc_Check_Connect(void);
int Vx_Mmc_Check_Mount(void);
int Vx_Mmc_Write_Protected(void);
int Vx_Usb_Check_Connect(void);
int Vx_Usb_Check_Mount(void);

int Vx_Mmc_Mount(void);
int Vx_Mmc_UMount(void);
int Vx_Mmc_Mkdir(void);
int Vx_Mmc_Format(void);
int Vx_Usb_Format(void);

int Vx_Mmc_Get_Info(VX_MMC_MEM_S* pstMem);
int Vx_Usb_Get_Info(VX_MMC_MEM_S* pstMem);
int Vx_UDISK_Get_Info(VX_MMC_MEM_S* pstMem);

int Vx_Mmc_Init(void);
int Vx_Mmc_Destroy(void);
// Removes one entry of the video and picture folders, or every entry of both
// for a null name. A name is a plain file name, never a path.
int Vx_Mmc_DeleFile(const char* ps8FileName);
// {"Video":[{"filename":...}],"Picture":[...]}, newly allocated (free()); null when out of memory.
char* Vx_Mmc_GetFileList(void);

#endif
