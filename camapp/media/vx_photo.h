// Still capture: one picture from the camera stored as a JPEG file with an
// EXIF block (date, orientation, the "vexor-photo" text and a 288 x 162
// thumbnail), followed by a 16-byte little-endian trailer that locates the
// thumbnail: its signed 64-bit offset within the JPEG stream, its 32-bit
// length and the 32-bit length of the JPEG stream. The thumbnail is also
// written alone into the hidden twin folder, where the playback browser
// finds it. While recording, only the thumbnail of the newest video is
// written: this is how every video gets its browser thumbnail.
//
// The still encoder channel has a fixed number, so stills are taken one at a
// time; everything a still builds is torn down before it returns.
#ifndef VX_PHOTO_H
#define VX_PHOTO_H

#include "mpi_venc.h"
#include "vx_sdk_config.h"
#include "vx_type.h"

#define VX_PHOTO_THUMB_WIDTH  288
#define VX_PHOTO_THUMB_HEIGHT 162
#define VX_PHOTO_TRAILER_LEN  16
#define VX_PHOTO_DESCRIPTION  "vexor-photo"

// Takes the still into the board path ps8FileName (in recording mode the
// path is not written; only the newest video's thumbnail is). 0 on success;
// -1 when no picture or no stream came, or the file could not be written
// whole: then no file is left and, outside recording, the front-end shows
// the storage error icon.
VX_INT32 Vx_Storage_TakePhoto(VX_SDK_CONTEXT_S *pstSdkContext, const VX_INT8 *ps8FileName);
// The offset of the thumbnail within the stream's two parts taken as one:
// 0 when the thumbnail lies wholly inside one part; -1 when a parameter is
// missing or the thumbnail lies outside both (offset 0 then), so that an
// untrusted answer never addresses memory.
VX_INT32 getThumbOffset(const VENC_STREAM_S *pstStream, const VENC_JPEG_THUMB_BUFFER_S *pstThumb, VX_INT64 *ps64Offset);
// Writes the thumbnail of g_stConfig.mJpegThumbBuf as the hidden twin of the
// newest photo (the newest video while recording). -1 when no name can be
// made, there is no thumbnail, or the file could not be written whole (no
// file is left then); 0 when written.
VX_INT32 vx_storage_thumb(VX_VOID);

#endif
