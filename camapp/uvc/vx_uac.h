// USB audio bridge: the audio codec's capture ("hw:audiocodec") passed to the
// USB audio gadget's playback ("hw:UAC1Gadget") through ALSA. A capture thread
// reads 1024-frame chunks into a short locked list, a write thread plays them
// to the gadget; a 10 ms timer task switches the capture by the saved USB
// audio setting and follows the audio key's requests; the microphone gain
// follows the saved volume.
#ifndef VX_UAC_H
#define VX_UAC_H

#include <alsa/asoundlib.h>

#include "vx_type.h"

#define VX_UAC_CAPTURE_DEV  "hw:audiocodec"
#define VX_UAC_PLAYBACK_DEV "hw:UAC1Gadget"
#define VX_UAC_STATE_FILE   "/sys/module/usb_f_uac1/parameters/s_uac_connected"
#define VX_UAC_MUTE_CMD     "amixer -c 0 cset numid=10 0"

#define VX_UAC_CHANNELS     1
#define VX_UAC_SAMPLE_RATE  48000
#define VX_UAC_SAMPLE_BITS  16
#define VX_UAC_PERIOD       1024  // frames per chunk asked of the device
#define VX_UAC_LIST_MAX     6     // chunks that may wait for the gadget
#define VX_UAC_TASK_MS      10
#define VX_UAC_POWERON_RUNS 100  // task runs before the saved setting is applied

// Retry bounds: a device that stays silent or stays suspended must not keep
// a thread (and with it a stop or the shutdown) waiting for ever.
#define VX_UAC_XFER_TRIES   10  // transfer attempts in a row that move nothing
#define VX_UAC_RESUME_TRIES 5   // resumes answered "try again", 1 s apart
#define VX_UAC_REOPEN_US    100000
#define VX_UAC_STOP_WAIT_MS 200  // a write still blocked after this at shutdown is aborted
#define VX_UAC_IDLE_WAIT_MS 100  // the write thread's longest sleep on an empty list

// One side's ALSA set-up.
typedef struct {
    snd_pcm_t *pstHandle;     // null while closed
    VX_INT8 as8CardName[16];  // device name given at open
    snd_pcm_format_t enFormat;
    VX_UINT32 u32Channels;
    VX_UINT32 u32SampleRate;     // asked for; after the set-up the device's rate
    VX_UINT32 u32BufferSize;     // frames, as installed
    VX_UINT32 u32ChunkSize;      // period frames, as installed; frames per read
    VX_UINT32 u32BitsPerSample;  // physical width
    VX_UINT32 u32SignificantBits;
    VX_UINT32 u32BitsPerFrame;
    VX_UINT32 u32ChunkBytes;
} VX_PCM_CFG_S;

// One captured chunk waiting in the list.
typedef struct {
    VX_UINT32 u32BitWidth;
    VX_UINT32 u32Mode;
    VX_UINT8 *pu8Data;  // heap copy of the samples
    VX_UINT32 u32Len;   // bytes
} VX_UAC_CHUNK_S;

VX_INT32 VX_Uac_CreateTsk(VX_VOID);
// The device names are not used: the bridge's devices are fixed.
VX_INT32 Vx_Uac_Init(const VX_INT8 *ps8Card);
VX_INT32 Vx_Uac_Start(const VX_INT8 *ps8Card);
VX_INT32 Vx_Uac_Stop(VX_VOID);
VX_VOID Vx_Uac_Uinit(VX_VOID);
// Microphone gain from the saved volume and the routing in use; the shell status.
VX_INT32 Vx_Uac_SetVolume(VX_VOID);
// The codec's input routing: 0 inside microphone, 1 outside input.
VX_VOID Vx_Uac_SetRoute(VX_INT32 s32InOutSwitch);
VX_VOID Vx_UacTsk_Proc(VX_UINT8 u8Param);

VX_INT32 vx_open_playback(VX_VOID);
VX_INT32 vx_open_capture(VX_VOID);
VX_INT32 vx_uac_state(VX_VOID);

// pcmFlag: 0 capture, 1 playback.
VX_INT32 _alsaOpenPcm(VX_PCM_CFG_S *pstPcmCfg, const VX_INT8 *ps8Card, VX_INT32 s32PcmFlag);
VX_INT32 _alsaSetPcmParams(VX_PCM_CFG_S *pstPcmCfg);
VX_INT32 _alsaReadPcm(VX_PCM_CFG_S *pstPcmCfg, VX_UINT8 *pu8Data, VX_UINT32 u32Frames);
VX_INT32 _alsaWritePcm(VX_PCM_CFG_S *pstPcmCfg, const VX_UINT8 *pu8Data, VX_UINT32 u32Frames);
VX_VOID _alsaClosePcm(VX_PCM_CFG_S *pstPcmCfg);
VX_INT32 _alsaDrainPcm(VX_PCM_CFG_S *pstPcmCfg);

#endif
