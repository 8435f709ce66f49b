// The file store: where photos and videos live and how they are named,
// numbered, listed and paged. The folder tree on the medium is the only
// record; every next name comes from scanning directories.
//
// Roots: "/mnt/mmc" (SD card) when connected, else "/mnt/usb" when present,
// else "/mnt/UDISK" (internal). Below a root, "DCIM_Picture" (photos) and
// "DCIM_Video" (videos) hold folders "%03d_KOVA" (100..999) of files
// "IMAG%04d.jpg" or "MOV_%04d.mp4" (1..999); each folder has a hidden twin
// ".%03d_KOVA" with the thumbnails ("IMAG%04d.jpg", "MOV_%04d.jpg").
// Listings: "/mnt/UDISK/photo.txt" and "/mnt/UDISK/video.txt", one full path
// a line, newest first (reverse byte order).
//
// No locks: callers do not overlap (a still, a recording split and a listing
// are never issued at the same moment). No path reaches a shell.
#ifndef VX_STORAGE_H
#define VX_STORAGE_H

#include "vx_type.h"

#define VX_STORAGE_PHOTO 0
#define VX_STORAGE_VIDEO 1

#define VX_STORAGE_ROOT_LEN   64   // root name: root and type directory
#define VX_STORAGE_NAME_LEN   16   // folder name, file name
#define VX_STORAGE_PATH_LEN   128  // full path, page slot
#define VX_STORAGE_PAGE_SLOTS 20

// Storage index chosen by the front-end.
#define VX_STORAGE_ROOT_UDISK 0
#define VX_STORAGE_ROOT_MMC   1
#define VX_STORAGE_ROOT_USB   2

// All return 0 on success and -1 on failure unless said otherwise.

// Chooses the root by the media present and writes "<root>/<type directory>"
// (64 bytes); makes the type directory when missing.
int Vx_Storage_SetRoot(VX_INT8 s8Type, VX_INT8* ps8RootName);
// The storage index (VX_STORAGE_ROOT_*) the next file goes to, as
// Vx_Storage_SetRoot picks it.
int Vx_Storage_RootType(void);
// Root name (64 bytes) and the folder and file names (16 bytes each) of the
// next file of the type, making folders as needed; with g_stConfig.bLoadThumb
// raised, the hidden twin and thumbnail name of the newest file instead.
// -1 also for a full store (folder 999 holds file 999).
int Vx_Storage_FileName(VX_INT8 s8Type, VX_INT8* ps8RootName, VX_INT8* ps8DirName, VX_INT8* ps8FileName);
// Root name for a storage index (VX_STORAGE_ROOT_*); makes no directory.
int Vx_Storage_ChooseRoot(VX_INT8 s8Type, VX_INT8 s8RootType, VX_INT8* ps8RootName);
// Writes the type's listing file for the root name, keeps it open as
// g_stConfig.pstListFile and adds 1 to *ps32Count for every valid line: the
// caller sets the counter to 0 first.
int Vx_Storage_GetCount(VX_INT8 s8Type, const VX_INT8* ps8RootName, VX_INT32* ps32Count);
// Valid entries s32StartNum .. s32StartNum + 19 of the open listing (newest
// first, counted from 0) into slots 0..19, without their line ends; other
// slots keep what they held. The root name is not used.
int Vx_Storage_ArrayFile(VX_INT8 s8Type, const VX_INT8* ps8RootName, VX_INT8 as8ArrName[][VX_STORAGE_PATH_LEN],
                         VX_INT32 s32StartNum);
// The 20 thumbnail paths of the page in g_stConfig.as8PageName (as8ArrName is
// not read). A slot whose path does not fit is left all zero.
int Vx_Storage_ThumbFile(VX_INT8 s8Type, const VX_INT8* ps8RootName, VX_INT8 as8ArrName[][VX_STORAGE_PATH_LEN],
                         VX_INT8 as8ThumbName[][VX_STORAGE_PATH_LEN]);
// Size in bytes of a file (the whole 64-bit size); 0 for an empty file or
// one whose status cannot be read. Playback treats 0 as a bad file and the
// recorder drops an empty recording by it.
VX_INT64 Vx_Decode_Getsize(const VX_INT8* ps8Path);
// Deletes one file: 0 when it is gone.
int Vx_Storage_DeleteFile(const VX_INT8* ps8FileName);
// Copies a file into the store under the next name, or (bLoadThumb 1) as the
// thumbnail of the newest file. -1 when no name can be made or the copy fails
// (no partial target is left).
int Vx_Storage_CopyFile(VX_INT8 s8Type, const VX_INT8* ps8CopyName, VX_BOOL bLoadThumb);

// Whether a listing line, with its line end, names a stored file of the type:
// it ends in "_KOVA/IMAG" or "_KOVA/MOV_", four digits, a 4-character
// extension and the line end.
VX_BOOL Vx_Storage_ValidLine(VX_INT8 s8Type, const VX_INT8* ps8Line);

#endif
