/*
 * Carries microphone sound to the USB audio gadget through two threads joined by a list. The
 * capture thread reads one chunk at a time, appends a heap copy and rings a semaphore; the write
 * thread takes chunks from the front, plays them and frees them. A timer callback decides when
 * capture starts or stops, from the microphone switch, the mode and the power state, while
 * playback stays open. Setup must create the list and open playback before any capture starts.
 * Shutdown ends both threads before it frees the list and closes the streams.
 */
#include "vx_uac.h"

#include <errno.h>
#include <pthread.h>
#include <semaphore.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "h_list.h"
#include "port_clock.h"
#include "port_shell.h"
#include "sys_os.h"
#include "vx_data.h"
#include "vx_gpio.h"
#include "vx_system_state.h"
#include "vx_timer.h"

namespace {

const VX_INT32 s_s32SampleChannels = VX_UAC_CHANNELS;
const VX_INT32 s_s32SampleRate = VX_UAC_SAMPLE_RATE;
const VX_INT32 s_s32SampleBits = VX_UAC_SAMPLE_BITS;

// Each record belongs to one thread while it runs: the capture record to the
// capture thread (start and stop touch it only while that thread is not
// running), the playback record to the write thread (shutdown closes it after
// the join; before, it only aborts a blocked write, under s_stPlayerLock).
VX_PCM_CFG_S s_stCaptureCfg;
VX_PCM_CFG_S s_stPlayerCfg;

// Set by Vx_Uac_Init and emptied by Vx_Uac_Uinit; while it is NULL, Vx_Uac_Start refuses to
// capture.
std::atomic<H_LIST_S *> s_pAudioDataList{NULL};
// 1 tells the capture thread to end. It stays 1 after a stop until the next start clears it.
std::atomic<VX_UINT8> s_u8Quit{0};
// Reads the other way round from its name: VX_TRUE lets the write thread run, VX_FALSE tells it to
// end.
std::atomic<VX_BOOL> s_bWriteQuitFlag{VX_FALSE};
std::atomic<VX_BOOL> s_bWriteRunning{VX_FALSE};  // the write thread has not ended yet
// 0 in either thread variable means there is no thread to join.
pthread_t s_tRecordTid = 0;
pthread_t s_tWriteTid = 0;
VX_UINT8 s_u8ScanTmrId = VX_TIMER_MAX;
// Counts timer runs up to VX_UAC_POWERON_RUNS; one more than that marks the power-on switch as
// done.
VX_INT32 poweron = 0;  // main thread only

// Start, stop and shutdown come from the main thread and the GUI command
// reader; one capture thread at a time, and none once the shutdown has
// freed the list.
pthread_mutex_t s_stCaptureLock = PTHREAD_MUTEX_INITIALIZER;
// The gadget's handle as the shutdown sees it: the write thread changes it
// (reopen) and the shutdown aborts a write blocked on it under this lock.
pthread_mutex_t s_stPlayerLock = PTHREAD_MUTEX_INITIALIZER;

// Rung once per chunk the capture thread adds, and by the shutdown: the write
// thread sleeps on it while the list is empty instead of looking again and
// again. A ring it does not need costs one more look at the list.
sem_t *chunk_bell() {
    static sem_t s_stBell;
    static const bool s_bReady = sem_init(&s_stBell, 0, 0) == 0;
    return s_bReady ? &s_stBell : NULL;
}

// Microphone gain (control 10) per volume 0..10.
const VX_UINT8 s_au8GainOutside[11] = {0, 155, 158, 160, 163, 165, 168, 170, 173, 175, 178};
const VX_UINT8 s_au8GainInside[11] = {0, 150, 155, 160, 165, 170, 173, 176, 179, 182, 185};
const VX_INT32 s_s32DefaultVolume = 5;

// Input routing: control and its value for the outside input; the inside
// microphone takes the other value of each.
struct VX_ROUTE_S {
    VX_INT32 s32NumId;
    VX_INT32 s32Outside;
};
// The pair {80, 0} sets control 80 to 0 for the outside input and to 1 for the inside microphone;
// {81, 1} does the reverse.
const VX_ROUTE_S s_astRoute[] = {{80, 0}, {85, 0}, {81, 1}, {86, 1}, {41, 0}, {37, 0}, {44, 1}, {46, 1}};

// Fills in only the requested format. Chunk and buffer sizes follow in _alsaSetPcmParams, once the
// device has answered.
VX_VOID vx_pcm_cfg_init(VX_PCM_CFG_S *pstPcmCfg) {
    pstPcmCfg->enFormat = SND_PCM_FORMAT_S16_LE;
    pstPcmCfg->u32Channels = s_s32SampleChannels;
    pstPcmCfg->u32SampleRate = s_s32SampleRate;
    pstPcmCfg->u32BitsPerSample = s_s32SampleBits;
}

// Whether the thread that owns the stream has not been told to stop.
VX_BOOL vx_may_retry(VX_BOOL bCapture) {
    if (bCapture) return s_u8Quit ? VX_FALSE : VX_TRUE;
    return s_bWriteQuitFlag.load();
}

// Resumes a suspended stream, retrying 1 s apart while it answers "try
// again", at most VX_UAC_RESUME_TRIES times and only while its thread may go
// on; a stream that will not resume is prepared from scratch instead.
VX_INT32 vx_pcm_resume(snd_pcm_t *pstHandle, VX_BOOL bCapture) {
    VX_INT32 s32Ret;
    VX_INT32 s32Tries = 1;
    // The first attempt counts too: with a limit of 3 there are three resume calls and two sleeps
    // of 1 s.
    while ((s32Ret = snd_pcm_resume(pstHandle)) == -EAGAIN) {
        printf("snd_pcm_resume again!\r");
        if (!vx_may_retry(bCapture) || s32Tries >= VX_UAC_RESUME_TRIES) {
            printf("snd_pcm_resume gave up after %d tries\r\n", s32Tries);
            break;
        }
        s32Tries++;
        port_sleep(1);
    }
    // Giving up leaves -EAGAIN in s32Ret, which is negative, so that case falls back to a prepare
    // as well.
    if (s32Ret < 0) s32Ret = snd_pcm_prepare(pstHandle);
    return s32Ret;
}

// One control of the codec's mixer; the shell status.
VX_INT32 vx_mixer_set(VX_INT32 s32NumId, VX_INT32 s32Value) {
    // The longest command, with two 11-character numbers, takes 46 characters and its terminator.
    VX_INT8 as8Cmd[64];
    snprintf(as8Cmd, sizeof as8Cmd, "amixer -c 0 cset numid=%d %d", (int)s32NumId, (int)s32Value);
    return port_system(as8Cmd);
}

// Capture ends before the mute command, and the volume is set again after a start so that a gain
// is in force. The LED is lit for the capturing state, whether or not the device opened.
VX_VOID vx_uac_switch(VX_BOOL bOff) {
    if (bOff) {
        Vx_Uac_Stop();
        port_system(VX_UAC_MUTE_CMD);
    } else {
        Vx_Uac_Start(VX_UAC_CAPTURE_DEV);
        Vx_Uac_SetVolume();
    }
    Vx_State_SetLed(VX_LED_USB_AUDIO, bOff ? VX_FALSE : VX_TRUE);
    Vx_Led_System_State(g_stSystemState.u8LedState);
}

VX_VOID vx_free_chunk(VX_UAC_CHUNK_S *pstChunk) {
    if (pstChunk == NULL) return;
    free(pstChunk->pu8Data);
    free(pstChunk);
}

// Reads into one buffer that it reuses and queues a copy, because a queued chunk must survive the
// next read.
VX_VOID *thread_fun(VX_VOID *) {
    printf("thread_fun.............................\r");
    // The size can be taken once: the parameters are set before the thread is created, and capture
    // does not renegotiate them while it runs.
    const VX_UINT32 u32Bytes = s_stCaptureCfg.u32ChunkBytes;
    VX_UINT8 *pu8Buf = (VX_UINT8 *)malloc(u32Bytes);
    if (pu8Buf == NULL) {
        printf("Failed to alloc %d bytes(%s)", (int)u32Bytes, strerror(errno));
        return NULL;
    }
    while (!s_u8Quit) {
        VX_INT32 s32Frames = _alsaReadPcm(&s_stCaptureCfg, pu8Buf, s_stCaptureCfg.u32ChunkSize);
        if (s_u8Quit) break;  // the stop cut the chunk short
        if (s32Frames < (VX_INT32)s_stCaptureCfg.u32ChunkSize) {
            printf("fatal error! fail to read pcm %d\r\n", (int)u32Bytes);
            // The pause keeps a failing device from turning this loop into a busy one.
            port_usleep(10 * 1000);
            continue;
        }
        H_LIST_S *pList = s_pAudioDataList;
        // A full list drops the newest chunk, which bounds both memory and delay. Reading goes on
        // meanwhile, so the capture device is still emptied.
        if (pList == NULL || h_list_get_number_of_nodes(pList) >= VX_UAC_LIST_MAX) continue;  // dropped
        VX_UAC_CHUNK_S *pstChunk = (VX_UAC_CHUNK_S *)calloc(1, sizeof(VX_UAC_CHUNK_S));
        VX_UINT8 *pu8Copy = (VX_UINT8 *)malloc(u32Bytes);
        // Either allocation may have worked; free accepts NULL, so both can be released without
        // asking which.
        if (pstChunk == NULL || pu8Copy == NULL) {
            free(pstChunk);
            free(pu8Copy);
            continue;
        }
        memcpy(pu8Copy, pu8Buf, u32Bytes);
        pstChunk->u32BitWidth = s_s32SampleBits;
        pstChunk->u32Mode = 1;
        pstChunk->pu8Data = pu8Copy;
        pstChunk->u32Len = u32Bytes;
        // A successful add hands the chunk to the list, and the write thread frees it later; after
        // a failed add it still belongs to this thread. The ring comes after the add, so the woken
        // thread finds the chunk.
        if (h_list_add_at_back(pList, pstChunk))
            sys_os_sig_sign(chunk_bell());
        else
            vx_free_chunk(pstChunk);
    }
    free(pu8Buf);
    printf("thread_fun\n");
    return NULL;
}

// Owns each chunk from its removal until it is freed, whatever the write returned, so a chunk that
// failed is not tried again.
VX_VOID *thread_write(VX_VOID *) {
    printf("thread_write.......................................\r");
    while (s_bWriteQuitFlag) {
        H_LIST_NODE_S *pNode = h_list_remove_from_front(s_pAudioDataList);
        if (pNode == NULL) {
            // The time limit lets the loop look at the stop flag again even without a ring.
            sys_os_sig_wait_timeout(chunk_bell(), VX_UAC_IDLE_WAIT_MS);
            continue;
        }
        // The data pointer must be taken before the node is freed; the list releases neither of
        // them.
        VX_UAC_CHUNK_S *pstChunk = (VX_UAC_CHUNK_S *)pNode->pData;
        free(pNode);
        // Worked out afresh for each chunk, as a resume or reopen can set the parameters again.
        // For mono 16-bit a frame is 16 / 8 = 2 bytes, so 2048 bytes are 1024 frames. The test for
        // 0 prevents a division by zero.
        VX_UINT32 u32FrameBytes = s_stPlayerCfg.u32BitsPerFrame / 8;
        if (pstChunk != NULL && pstChunk->u32Len != 0 && u32FrameBytes != 0)
            _alsaWritePcm(&s_stPlayerCfg, pstChunk->pu8Data, pstChunk->u32Len / u32FrameBytes);
        vx_free_chunk(pstChunk);
    }
    printf("thread_write\n");
    // Cleared last, so vx_join_write_thread stops waiting only when no further write can block.
    s_bWriteRunning = VX_FALSE;
    return NULL;
}

// The lock keeps the handle from being closed while the shutdown is aborting a write on it.
VX_VOID vx_close_playback_locked(VX_PCM_CFG_S *pstPcmCfg) {
    pthread_mutex_lock(&s_stPlayerLock);
    _alsaClosePcm(pstPcmCfg);
    pthread_mutex_unlock(&s_stPlayerLock);
}

// The lock covers one attempt only; vx_reopen_playback sleeps between attempts without it, so the
// shutdown can get in.
VX_INT32 vx_open_playback_locked(VX_PCM_CFG_S *pstPcmCfg, const VX_INT8 *ps8Card) {
    pthread_mutex_lock(&s_stPlayerLock);
    VX_INT32 s32Ret = _alsaOpenPcm(pstPcmCfg, ps8Card, 1);
    pthread_mutex_unlock(&s_stPlayerLock);
    return s32Ret;
}

// Ends the write thread. It stops after the chunk it is writing; a host that
// has stopped taking samples keeps that write blocked (the gadget is opened
// blocking), so after VX_UAC_STOP_WAIT_MS of board time the write is aborted.
VX_VOID vx_join_write_thread(VX_VOID) {
    if (s_tWriteTid == 0) return;
    for (VX_INT32 s32Ms = 0; s_bWriteRunning && s32Ms < VX_UAC_STOP_WAIT_MS; ++s32Ms) port_usleep(1000);
    if (s_bWriteRunning) {
        printf("write blocked for %d ms, aborted\r\n", VX_UAC_STOP_WAIT_MS);
        pthread_mutex_lock(&s_stPlayerLock);
        // A NULL handle means the thread is between close and reopen, where no write is blocked
        // and the stop flag ends its loop.
        if (s_stPlayerCfg.pstHandle != NULL) snd_pcm_abort(s_stPlayerCfg.pstHandle);
        pthread_mutex_unlock(&s_stPlayerLock);
    }
    // Needed even when the thread has already ended, since the join releases its resources.
    pthread_join(s_tWriteTid, NULL);
    s_tWriteTid = 0;
}

// Reopens the gadget after a write error that recovery could not fix,
// retrying every 100 ms until it opens or the write thread is told to stop.
VX_INT32 vx_reopen_playback(VX_PCM_CFG_S *pstPcmCfg) {
    VX_INT8 as8Card[sizeof pstPcmCfg->as8CardName];
    // _alsaOpenPcm writes its argument into as8CardName, so passing that same array would make
    // snprintf copy a buffer onto itself.
    memcpy(as8Card, pstPcmCfg->as8CardName, sizeof as8Card);
    vx_close_playback_locked(pstPcmCfg);
    printf("cardName:[%s], pcmFlag:[play]\r\n", as8Card);
    while (s_bWriteQuitFlag && vx_open_playback_locked(pstPcmCfg, as8Card) != 0) {
        printf("alsaOpenPcm failed!\r");
        port_usleep(VX_UAC_REOPEN_US);
    }
    // No handle here means the stop flag ended the loop before an open succeeded.
    if (pstPcmCfg->pstHandle == NULL) return VX_FAILURE;
    // A newly opened stream has no hardware parameters, whatever the record still says from the
    // old one.
    VX_INT32 s32Ret = _alsaSetPcmParams(pstPcmCfg);
    if (s32Ret != 0) {
        printf("alsaSetPcmParams failed!");
        return s32Ret;
    }
    snd_pcm_reset(pstPcmCfg->pstHandle);
    snd_pcm_prepare(pstPcmCfg->pstHandle);
    snd_pcm_start(pstPcmCfg->pstHandle);
    printf("set pcm prepare finished!\r");
    return s32Ret;
}

// Caller holds s_stCaptureLock.
VX_VOID vx_stop_capture_locked(VX_VOID) {
    if (s_tRecordTid == 0) return;
    // The flag precedes the join, because the thread ends only when it sees it.
    s_u8Quit = 1;
    // It ends at its next chunk boundary: wait for that on the board clock.
    sys_os_join_thread(s_tRecordTid);
    // Closed after the join, since the capture thread uses the handle without a lock.
    _alsaClosePcm(&s_stCaptureCfg);
    s_tRecordTid = 0;
}

}  // namespace

// Opening an open record succeeds at once and ignores the card name. The handle goes into the
// record only after the information query has worked, so a failure leaves the record closed.
VX_INT32 _alsaOpenPcm(VX_PCM_CFG_S *pstPcmCfg, const VX_INT8 *ps8Card, VX_INT32 s32PcmFlag) {
    if (pstPcmCfg->pstHandle != NULL) {
        printf("PCM is opened already!\r");
        return 0;
    }
    printf("open pcm! ps8Card:[%s], pcmFlag:[%d](0-cap;1-play)\r\n", ps8Card, s32PcmFlag);
    snprintf(pstPcmCfg->as8CardName, sizeof pstPcmCfg->as8CardName, "%s", ps8Card);
    snd_pcm_t *pstHandle = NULL;
    VX_INT32 s32Ret =
        snd_pcm_open(&pstHandle, ps8Card, s32PcmFlag ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE, 0);
    if (s32Ret < 0) {
        printf("audio open error: %s\r\n", snd_strerror(s32Ret));
        return VX_FAILURE;
    }
    snd_pcm_info_t *pstInfo;
    snd_pcm_info_alloca(&pstInfo);
    s32Ret = snd_pcm_info(pstHandle, pstInfo);
    if (s32Ret < 0) {
        printf("snd_pcm_info error: %s\r\n", snd_strerror(s32Ret));
        snd_pcm_close(pstHandle);
        return VX_FAILURE;
    }
    pstPcmCfg->pstHandle = pstHandle;
    return 0;
}

// Starts from every configuration the device offers, narrows it setting by setting, installs the
// result and reads back the sizes. The chunk and buffer sizes in the record change only after all
// of that has succeeded, so a failure keeps the old ones.
VX_INT32 _alsaSetPcmParams(VX_PCM_CFG_S *pstPcmCfg) {
    snd_pcm_t *pstHandle = pstPcmCfg->pstHandle;
    if (pstHandle == NULL) {
        printf("PCM is not open yet!\r");
        return VX_FAILURE;
    }
    printf("set pcm params\r");
    snd_pcm_hw_params_t *pstParams;
    snd_pcm_hw_params_alloca(&pstParams);
    if (snd_pcm_hw_params_any(pstHandle, pstParams) < 0) {
        printf("Broken configuration for this PCM: no configurations available\r");
        return VX_FAILURE;
    }
    if (snd_pcm_hw_params_set_access(pstHandle, pstParams, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) {
        printf("Access type not available\r");
        return VX_FAILURE;
    }
    if (snd_pcm_hw_params_set_format(pstHandle, pstParams, pstPcmCfg->enFormat) < 0) {
        printf("Sample format not available\r");
        return VX_FAILURE;
    }
    if (snd_pcm_hw_params_set_channels(pstHandle, pstParams, pstPcmCfg->u32Channels) < 0) {
        printf("Channels count not available\r");
        return VX_FAILURE;
    }
    // ALSA may replace the rate with the nearest one it supports; the record then takes that rate,
    // and the caller still sees success.
    unsigned int u32Rate = pstPcmCfg->u32SampleRate;
    if (snd_pcm_hw_params_set_rate_near(pstHandle, pstParams, &u32Rate, 0) < 0) {
        printf("set_rate_near error!\r");
        return VX_FAILURE;
    }
    if (u32Rate != pstPcmCfg->u32SampleRate) {
        printf("required sample_rate %d is not supported, use %d instead\r\n", (int)pstPcmCfg->u32SampleRate,
               (int)u32Rate);
        pstPcmCfg->u32SampleRate = u32Rate;
    }
    snd_pcm_uframes_t ulPeriod = VX_UAC_PERIOD;
    if (snd_pcm_hw_params_set_period_size_near(pstHandle, pstParams, &ulPeriod, 0) < 0) {
        printf("set_period_size_near error!\r");
        return VX_FAILURE;
    }
    // Eight periods for mono 16-bit.
    snd_pcm_uframes_t ulBuffer =
        pstPcmCfg->u32Channels * ulPeriod * snd_pcm_format_physical_width(pstPcmCfg->enFormat) / 2;
    // For 1024-frame periods, mono 16-bit asks for 1 x 1024 x 16 / 2 = 8192 frames; stereo asks
    // for 16384, which is sixteen periods. The period used is the one the device accepted just
    // above.
    if (snd_pcm_hw_params_set_buffer_size_near(pstHandle, pstParams, &ulBuffer) < 0) {
        printf("set_buffer_size_near error!\r");
        return VX_FAILURE;
    }
    if (snd_pcm_hw_params(pstHandle, pstParams) < 0) {
        printf("Unable to install hw params\r");
        return VX_FAILURE;
    }
    // The device may have settled on other sizes than requested, so the record is filled from the
    // installed values.
    snd_pcm_hw_params_get_period_size(pstParams, &ulPeriod, 0);
    snd_pcm_hw_params_get_buffer_size(pstParams, &ulBuffer);
    // With a single period in the buffer there would be no second one to work on while the device
    // uses the first.
    if (ulPeriod == ulBuffer) {
        printf("Can't use period equal to buffer size (%lu == %lu)\r\n", ulPeriod, ulBuffer);
        return VX_FAILURE;
    }
    pstPcmCfg->u32ChunkSize = ulPeriod;
    pstPcmCfg->u32BufferSize = ulBuffer;
    // Physical width includes padding: S16_LE has 16 for both values, while S24_LE occupies 32
    // bits with 24 significant. Byte counts must use the physical width.
    pstPcmCfg->u32BitsPerSample = snd_pcm_format_physical_width(pstPcmCfg->enFormat);
    pstPcmCfg->u32SignificantBits = snd_pcm_format_width(pstPcmCfg->enFormat);
    pstPcmCfg->u32BitsPerFrame = pstPcmCfg->u32BitsPerSample * pstPcmCfg->u32Channels;
    // A period of 1024 mono 16-bit frames gives 1024 x 16 / 8 = 2048 bytes, the size of one
    // captured chunk.
    pstPcmCfg->u32ChunkBytes = pstPcmCfg->u32ChunkSize * pstPcmCfg->u32BitsPerFrame / 8;
    printf("----------------ALSA setting----------------\r");
    printf(">>Channels:   %4d, BitWidth:  %4d, SampRate:   %4d\r\n", (int)pstPcmCfg->u32Channels,
           (int)pstPcmCfg->u32BitsPerSample, (int)pstPcmCfg->u32SampleRate);
    printf(">>ChunkBytes: %4d, ChunkSize: %4d, BufferSize: %4d\r\n", (int)pstPcmCfg->u32ChunkBytes,
           (int)pstPcmCfg->u32ChunkSize, (int)pstPcmCfg->u32BufferSize);
    return 0;
}

// Reads one whole chunk, whatever count was asked for, so the buffer must hold u32ChunkBytes. The
// loop watches the capture stop flag, which ties it to the capture stream. A smaller count means a
// stop or too many empty attempts; other errors give VX_FAILURE.
VX_INT32 _alsaReadPcm(VX_PCM_CFG_S *pstPcmCfg, VX_UINT8 *pu8Data, VX_UINT32 u32Frames) {
    if (pstPcmCfg == NULL || pu8Data == NULL) {
        printf("invalid input parameter(pstPcmCfg=%p, data=%p)!\r\n", (void *)pstPcmCfg, (void *)pu8Data);
        return VX_FAILURE;
    }
    if (u32Frames != pstPcmCfg->u32ChunkSize) u32Frames = pstPcmCfg->u32ChunkSize;
    snd_pcm_t *pstHandle = pstPcmCfg->pstHandle;
    if (pstHandle == NULL) return VX_FAILURE;
    const VX_UINT32 u32FrameBytes = pstPcmCfg->u32BitsPerFrame / 8;
    VX_UINT32 u32Done = 0;
    VX_INT32 s32Idle = 0;  // attempts in a row that brought nothing
    while (u32Done < u32Frames && !s_u8Quit) {
        // Continues behind the frames already read: after 256 frames of 2 bytes the next go to
        // byte 512.
        snd_pcm_sframes_t s32Ret = snd_pcm_readi(pstHandle, pu8Data + u32Done * u32FrameBytes, u32Frames - u32Done);
        if (s32Ret > 0) {
            u32Done += s32Ret;
            s32Idle = 0;
        } else if (++s32Idle > VX_UAC_XFER_TRIES) {
            printf("pcm read gave up after %d tries(%s)\r\n", VX_UAC_XFER_TRIES, snd_strerror(s32Ret));
            break;
        }
        // Waits up to 100 ms for the device instead of asking again at once; a finished chunk
        // skips the wait.
        if (s32Ret == -EAGAIN || (s32Ret >= 0 && u32Done < u32Frames)) {
            snd_pcm_wait(pstHandle, 100);
        } else if (s32Ret == -EPIPE) {
            printf("alsa_overflow_xrun(%s)!\r\n", snd_strerror(s32Ret));
            // After an overrun the stream must be prepared before it delivers again. Frames
            // already read stay, so the chunk may join sound from both sides of the gap.
            snd_pcm_prepare(pstHandle);
        } else if (s32Ret == -ESTRPIPE) {
            printf("need recover(%s)!\r\n", snd_strerror(s32Ret));
            vx_pcm_resume(pstHandle, VX_TRUE);
        } else if (s32Ret < 0) {
            printf("read error: %s\r\n", snd_strerror(s32Ret));
            return VX_FAILURE;
        }
    }
    return (VX_INT32)u32Done;
}

// Returns the frames written, also when a stop cut the chunk short. After an error it returns the
// result of the reopen instead, where 0 is success and the rest of the chunk is dropped.
VX_INT32 _alsaWritePcm(VX_PCM_CFG_S *pstPcmCfg, const VX_UINT8 *pu8Data, VX_UINT32 u32Frames) {
    snd_pcm_t *pstHandle = pstPcmCfg->pstHandle;
    if (pstHandle == NULL || pu8Data == NULL) return VX_FAILURE;
    if (snd_pcm_state(pstHandle) == SND_PCM_STATE_SUSPENDED) {
        vx_pcm_resume(pstHandle, VX_FALSE);
        snd_pcm_state_t enState = snd_pcm_state(pstHandle);
        if (enState != SND_PCM_STATE_SETUP) {
            // Parameters cannot be installed on a running stream. A drop takes an underrun back to
            // the setup state; the other states are prepared.
            if (enState == SND_PCM_STATE_XRUN) {
                snd_pcm_drop(pstHandle);
            } else {
                printf("pcm_lib_state:%s\r\n", snd_pcm_state_name(enState));
                snd_pcm_prepare(pstHandle);
            }
        }
        _alsaSetPcmParams(pstPcmCfg);
    }
    const VX_UINT32 u32FrameBytes = pstPcmCfg->u32BitsPerFrame / 8;
    VX_UINT32 u32Done = 0;
    VX_INT32 s32Idle = 0;
    snd_pcm_sframes_t s32Ret = 0;
    while (u32Done < u32Frames && s_bWriteQuitFlag) {
        // A stream in the setup state refuses samples until it is prepared.
        if (snd_pcm_state(pstHandle) == SND_PCM_STATE_SETUP) snd_pcm_prepare(pstHandle);
        s32Ret = snd_pcm_writei(pstHandle, pu8Data + u32Done * u32FrameBytes, u32Frames - u32Done);
        if (s32Ret > 0) {
            u32Done += s32Ret;
            s32Idle = 0;
        } else if (++s32Idle > VX_UAC_XFER_TRIES) {
            printf("pcm write gave up after %d tries\r\n", VX_UAC_XFER_TRIES);
            // A write that kept returning 0 has no error code, so -EIO stands in for the message
            // below.
            s32Ret = s32Ret < 0 ? s32Ret : -EIO;
            break;
        }
        if (s32Ret == -EAGAIN || (s32Ret >= 0 && u32Done < u32Frames)) {
            snd_pcm_wait(pstHandle, 100);
        } else if (s32Ret == -EPIPE || s32Ret == -EBADFD) {
            // An underrun or a wrong stream state is cured by a prepare; the next pass offers the
            // unwritten frames again.
            snd_pcm_prepare(pstHandle);
        } else if (s32Ret == -ESTRPIPE) {
            printf("need recover!\r");
            vx_pcm_resume(pstHandle, VX_FALSE);
        } else if (s32Ret < 0) {
            // Any other error leaves the loop for the reopen below.
            break;
        }
    }
    // A stop counts as a normal end, so the shutdown is not held up by a reopen.
    if (u32Done == u32Frames || !s_bWriteQuitFlag) return (VX_INT32)u32Done;
    printf("write error! s32Ret:%d, %s\r\n", (int)s32Ret, snd_strerror(s32Ret));
    return vx_reopen_playback(pstPcmCfg);
}

VX_VOID _alsaClosePcm(VX_PCM_CFG_S *pstPcmCfg) {
    if (pstPcmCfg->pstHandle == NULL) return;
    snd_pcm_close(pstPcmCfg->pstHandle);
    // Clearing the handle makes a second close do nothing and lets _alsaOpenPcm open the record
    // again.
    pstPcmCfg->pstHandle = NULL;
}

// Waits until the queued frames have been played; the stream stays open.
VX_INT32 _alsaDrainPcm(VX_PCM_CFG_S *pstPcmCfg) {
    if (pstPcmCfg->pstHandle == NULL) return VX_FAILURE;
    return snd_pcm_drain(pstPcmCfg->pstHandle);
}

// If the parameters fail, the stream stays open in its record until Vx_Uac_Uinit closes it.
VX_INT32 vx_open_playback(VX_VOID) {
    if (_alsaOpenPcm(&s_stPlayerCfg, VX_UAC_PLAYBACK_DEV, 1) != 0) return VX_FAILURE;
    return _alsaSetPcmParams(&s_stPlayerCfg) == 0 ? 0 : VX_FAILURE;
}

// Leaves a stream open when its parameters fail; Vx_Uac_Start closes it in that case.
VX_INT32 vx_open_capture(VX_VOID) {
    if (_alsaOpenPcm(&s_stCaptureCfg, VX_UAC_CAPTURE_DEV, 0) != 0) return VX_FAILURE;
    return _alsaSetPcmParams(&s_stCaptureCfg) == 0 ? 0 : VX_FAILURE;
}

// Only a leading '1' counts as active; an unreadable or empty file gives 0.
VX_INT32 vx_uac_state(VX_VOID) {
    VX_INT8 as8Buf[SYS_OS_READ_MAX];
    return read_data(VX_UAC_STATE_FILE, as8Buf) > 0 && as8Buf[0] == '1' ? 1 : 0;
}

// The device comes from VX_UAC_PLAYBACK_DEV, not from the argument. Flags, records and list are
// ready before the write thread starts, because it uses them at once. If playback does not open,
// no write thread is created and the list stays.
VX_INT32 Vx_Uac_Init(const VX_INT8 *ps8Card) {
    (void)ps8Card;
    s_u8Quit = 0;
    s_bWriteQuitFlag = VX_TRUE;
    vx_pcm_cfg_init(&s_stCaptureCfg);
    vx_pcm_cfg_init(&s_stPlayerCfg);
    s_pAudioDataList = h_list_create(1);
    if (vx_open_playback() != 0) {
        fprintf(stderr, "\n\r\nCan not open for playback!\r\n\n");
        return VX_FAILURE;
    }
    printf("\n\r\nOpen Audio playback OK!\r\n\r");
    // Set before the thread exists, so it cannot overwrite the VX_FALSE of a thread that ends
    // quickly.
    s_bWriteRunning = VX_TRUE;
    if (pthread_create(&s_tWriteTid, NULL, thread_write, NULL) != 0) {
        s_tWriteTid = 0;
        s_bWriteRunning = VX_FALSE;
    }
    return 0;
}

// Does nothing when a capture thread already exists. The result is 0 even if the device did not
// open, so it does not tell whether capture runs.
VX_INT32 Vx_Uac_Start(const VX_INT8 *ps8Card) {
    (void)ps8Card;
    pthread_mutex_lock(&s_stCaptureLock);
    if (s_pAudioDataList == NULL) {
        printf("USB audio not set up, capture not started\r\n");
    } else if (s_tRecordTid == 0) {
        // Left at 1 by the last stop, the flag would end the new thread before its first read.
        s_u8Quit = 0;
        if (vx_open_capture() == 0) {
            if (pthread_create(&s_tRecordTid, NULL, thread_fun, NULL) != 0) s_tRecordTid = 0;
        }
        // A capture that could not be set up is not left open: the next start tries afresh.
        if (s_tRecordTid == 0) _alsaClosePcm(&s_stCaptureCfg);
    }
    pthread_mutex_unlock(&s_stCaptureLock);
    return 0;
}

// Returns only after the capture thread has ended and its device is closed.
VX_INT32 Vx_Uac_Stop(VX_VOID) {
    pthread_mutex_lock(&s_stCaptureLock);
    vx_stop_capture_locked();
    pthread_mutex_unlock(&s_stCaptureLock);
    return 0;
}

VX_VOID Vx_Uac_Uinit(VX_VOID) {
    // Serialised with the start: a start between the capture's stop and the
    // freeing of the list would leave a capture thread filling freed memory.
    pthread_mutex_lock(&s_stCaptureLock);
    // Cleared before the ring, so the woken write thread finds the stop and does not go back to
    // sleep.
    s_bWriteQuitFlag = VX_FALSE;
    sys_os_sig_sign(chunk_bell());
    vx_stop_capture_locked();
    vx_join_write_thread();
    // Both threads have ended by now, so nothing else uses the list. The NULL left behind makes a
    // later start refuse.
    H_LIST_S *pList = s_pAudioDataList.exchange(NULL);
    if (pList != NULL) {
        H_LIST_NODE_S *pNode;
        // Chunks still queued are freed without being played, and the container goes after its
        // nodes.
        while ((pNode = h_list_remove_from_front(pList)) != NULL) {
            vx_free_chunk((VX_UAC_CHUNK_S *)pNode->pData);
            free(pNode);
        }
        h_list_free_container(pList);
    }
    _alsaClosePcm(&s_stCaptureCfg);
    _alsaClosePcm(&s_stPlayerCfg);
    pthread_mutex_unlock(&s_stCaptureLock);
}

// Returns the status of the mixer command. A volume outside 0..10 would index past the gain table,
// so the default is used for this call and the stored value stays.
VX_INT32 Vx_Uac_SetVolume(VX_VOID) {
    VX_INT32 s32Volume = g_stSystemData.stOsdData[VX_DATA_CURRENT].s8Volume;
    if (s32Volume < 0 || s32Volume > 10) {
        printf("fatal error! volume[%d] is invalid!", (int)s32Volume);
        s32Volume = s_s32DefaultVolume;
    }
    const VX_UINT8 *pu8Gain = g_stSystemState.s32InOutSwitch ? s_au8GainOutside : s_au8GainInside;
    return vx_mixer_set(10, pu8Gain[s32Volume]);
}

VX_VOID Vx_Uac_SetRoute(VX_INT32 s32InOutSwitch) {
    // The values are 0 or 1, so the negation gives the other one: for the inside microphone,
    // control 80 gets !0 = 1.
    for (const VX_ROUTE_S &stRoute : s_astRoute)
        vx_mixer_set(stRoute.s32NumId, s32InOutSwitch ? stRoute.s32Outside : !stRoute.s32Outside);
}

VX_VOID Vx_UacTsk_Proc(VX_UINT8 u8Param) {
    (void)u8Param;
    // Requested before the early return below, so the skipped modes also leave the timer started.
    StartTimer(s_u8ScanTmrId, VX_UAC_TASK_MS, 1);
    const VX_UINT8 u8Mode = Vx_State_GetMode();
    if (u8Mode == VX_MODE_RECORD || u8Mode == VX_MODE_MIRACAST || u8Mode == VX_MODE_MIRA_PIN ||
        g_stSystemState.u8Power == 0) {
        // Starts the count afresh, so the stored switch is applied again some runs after these
        // modes end or the power returns.
        poweron = 0;
        return;
    }
    VX_SYS_DATA_S &stSys = g_stSystemData.stSysData[VX_DATA_CURRENT];
    if (poweron < VX_UAC_POWERON_RUNS) {
        if (++poweron == VX_UAC_POWERON_RUNS) {
            if (stSys.bMicSwitch) {
                printf("*********************** Power on Vx_UacStop ****************\r\n\r");
            } else {
                printf("*********************** Power on Vx_UacStart ****************\r\n\r");
            }
            vx_uac_switch(stSys.bMicSwitch ? VX_TRUE : VX_FALSE);
            // With VX_UAC_POWERON_RUNS at 3, the third run applies the switch and leaves 4 here,
            // so later runs skip this block.
            poweron = VX_UAC_POWERON_RUNS + 1;
        }
    }
    // Both sides are reduced to VX_TRUE or VX_FALSE, so two different non-zero values do not look
    // like a change. True means the microphone is off.
    const VX_BOOL bRequest = g_stSystemState.stSetting.bMicSwitch ? VX_TRUE : VX_FALSE;
    if (bRequest != (stSys.bMicSwitch ? VX_TRUE : VX_FALSE)) {
        // The stored value follows the request first; otherwise every later run would switch
        // again.
        stSys.bMicSwitch = bRequest;
        if (bRequest) {
            printf("*********************** Vx_UacStop ****************\r\n\r");
        } else {
            printf("*********************** Vx_UacStart ****************\r\n\r");
        }
        vx_uac_switch(bRequest);
        Vx_Data_SaveDataFile(g_stSystemData);
    }
}

VX_INT32 VX_Uac_CreateTsk(VX_VOID) {
    Vx_Uac_Init(VX_UAC_PLAYBACK_DEV);
    // The request starts equal to the stored value, so the first timer run sees no change that
    // nobody made.
    g_stSystemState.stSetting.bMicSwitch = g_stSystemData.stSysData[VX_DATA_CURRENT].bMicSwitch;
    port_system("amixer -c 0 cset numid=5 15");
    port_system("amixer -c 0 cset numid=6 3");
    Vx_Uac_SetRoute(g_stSystemState.s32InOutSwitch);
    // Capture is not started here; the timer callback does that once its count is complete.
    poweron = 0;
    // The id must be stored before the timer starts, because the callback uses it to start the
    // timer again.
    s_u8ScanTmrId = CreateTimer(0, Vx_UacTsk_Proc);
    StartTimer(s_u8ScanTmrId, VX_UAC_TASK_MS, 1);
    return 0;
}
