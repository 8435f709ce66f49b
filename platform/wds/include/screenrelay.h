/* Wireless-display streaming library: carries an MPEG transport stream to the
 * paired display. The camera hands it the muxed TS chunks in the order they
 * are written; pairing and transport are the library's own business.
 * Every call answers 0, or -1 when refused. */
#ifndef SCREENRELAY_H
#define SCREENRELAY_H

#ifdef __cplusplus
extern "C" {
#endif

/* What the library tells its user about the link (connected, lost...). */
typedef void (*WDS_STREAM_CALLBACK)(int s32Event, void *pData);

int Vx_Wds_StreamInit(void);
/* Opens the stream; the callback may be called on the library's threads. */
int Vx_Wds_StreamStart(WDS_STREAM_CALLBACK pCallback);
/* One chunk of TS packets; the bytes are copied before it returns. */
int Vx_Wds_StreamWriteFrame(unsigned char *pData, int s32Len);
int Vx_Wds_StreamStop(void);

#ifdef __cplusplus
}
#endif

#endif
