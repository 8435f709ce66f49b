// The front-end's file lists: pages of 20 entries of one storage's listing,
// the whole listing for copy and delete, the room check of a copy's target,
// and the front-end's own file-store calls (its storage is the one the user
// picked, and a batch copied into a storage starts a new folder).
//
// Paths handed to the delete and copy calls go to file-system calls as one
// argument each (no shell reads them) and must lie inside a store root's
// photo or video folder; anything else is refused.
#ifndef VX_GUI_FILES_H
#define VX_GUI_FILES_H

#include "vx_type.h"

#define VX_GUI_PATH_LEN 128  // a page slot, a full path

// Storage index picked in the front-end.
#define VX_GUI_MEMORY_UDISK 0  // "/mnt/UDISK"
#define VX_GUI_MEMORY_MMC   1  // "/mnt/mmc"
#define VX_GUI_MEMORY_USB   2  // "/mnt/usb"

// ---- page and listing state (GUI thread only) ----
extern VX_INT32 BeginCount;                     // listing index of the page's first entry
extern VX_INT32 ThmPageCount;                   // FileCount / 20
extern VX_INT8 TotalPath[20][VX_GUI_PATH_LEN];  // the page's file paths (ThumbPath: their thumbnails)
// Whole listing, loaded by Vx_Get_AllFile: AllFileNum entries of 128 bytes
// each; an index at or past AllFileNum has no entry (the listing may have
// grown since the buffers were sized).
extern VX_INT8 **AllTotal_Buffer, **AllThumb_Buffer;
extern VX_INT32 AllFileNum;
extern VX_INT32 CheckAllFree;  // 1 while the whole-listing buffers are held
// The file store's flags: thumbnail naming for one call; a new folder at the next naming call.
extern VX_INT32 BLoadThumb, bCopyMode;

// Loads the page that starts at BeginCount of the listing of kind `play` (0
// photos, 1 videos) on storage Memory into TotalPath, ThumbPath, FileCount
// and ThmPageCount (MiniguiTest::Vx_Get_File). A listing that cannot be read
// leaves the page empty.

// Loads the whole listing of the current kind and storage into the
// whole-listing buffers (sized once, by the count at the call; the argument
// is not used) and the current page again. 0, or -1 when out of memory (no
// buffers held then).
VX_INT32 Vx_Get_AllFile(int path);
// Releases the whole-listing buffers (safe when none are held).
VX_VOID Vx_Free_AllFile(VX_VOID);

// 1 when the file (its whole size, rounded down to KiB) fits in the free
// room of storage `memory` (0..2) and that room is above 10 MiB; 0 when not,
// or when the storage cannot be queried (a line says which); 1 for any other
// storage value.
VX_INT32 Vx_Decode_Getsize(int memory, const VX_INT8 *filename);

// ---- the front-end's file store ----
// "<root of s8RootType>/<DCIM_Picture|DCIM_Video>" into ps8RootName (64
// bytes); makes the type folder when missing. 0, -1 for a bad type or storage.
VX_INT32 Vx_Storage_ChooseRoot(VX_INT8 s8Type, VX_INT8 s8RootType, VX_INT8 *ps8RootName);
// The next folder and file name on storage Memory (with BLoadThumb raised: the
// hidden twin and thumbnail name of the newest file). With bCopyMode set and
// folders present, starts folder N + 1 (and clears bCopyMode); -1 when N is
// 999, nothing made.
VX_INT32 Vx_Storage_FileName(VX_INT8 s8Type, VX_INT8 *ps8RootName, VX_INT8 *ps8DirName, VX_INT8 *ps8FileName);
// Regenerates the kind's listing file for the root name, keeps it open and
// adds 1 to *ps32Count per valid entry. -1 when the listing cannot be made or read.
VX_INT32 Vx_Storage_GetCount(VX_INT8 s8Type, const VX_INT8 *ps8RootName, VX_INT32 *ps32Count);
// Valid entries s32StartNum.. of the open listing into the 20 slots, and
// closes it. -1 when no listing can be opened.
VX_INT32 Vx_Storage_ArrayFile(VX_INT8 s8Type, const VX_INT8 *ps8RootName, VX_INT8 as8ArrName[][VX_GUI_PATH_LEN],
                              VX_INT32 s32StartNum);
// The thumbnail paths of the given page.
VX_INT32 Vx_Storage_ThumbFile(VX_INT8 s8Type, const VX_INT8 *ps8RootName, VX_INT8 as8ArrName[][VX_GUI_PATH_LEN],
                              VX_INT8 as8ThumbName[][VX_GUI_PATH_LEN]);
// Deletes one file (a listing entry or its thumbnail): 0 when it is gone, -1
// when it is still there or the path is outside the stores.
VX_INT32 Vx_Storage_DeleteFile(VX_INT8 s8Type, const VX_INT8 *ps8FileName);
// Copies a file into storage Memory under the next name (bLoadThumb 0), or as
// the thumbnail of the newest file there (1). -1 when no name can be made, the
// source is outside the stores, or the copy fails (no partial target left).
VX_INT32 Vx_Storage_CopyFile(VX_INT8 s8Type, const VX_INT8 *ps8CopyName, VX_BOOL bLoadThumb);

// Puts the file-list state back to its start values (a fresh start).
VX_VOID Vx_Files_ResetState(VX_VOID);

#endif
