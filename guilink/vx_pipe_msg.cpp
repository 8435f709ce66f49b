#include "vx_pipe_msg.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "port_dev.h"
#include "port_path.h"
#include "vx_pipe.h"

// ---- the pipes ----

const VX_INT8 *Vx_Pipe_Refusal(const struct stat *pstNode) {
    if (!S_ISFIFO(pstNode->st_mode)) return "not a FIFO";
    if (pstNode->st_uid != geteuid()) return "owned by another user";
    return nullptr;
}

static VX_INT32 refuse(const VX_INT8 *ps8Path, const VX_INT8 *ps8Why) {
    printf("gui pipe %s refused: %s\n", ps8Path, ps8Why);
    return VX_PIPE_REFUSED;
}

VX_INT32 Vx_Pipe_Make(const VX_INT8 *ps8Path) {
    if (port_mkfifo(ps8Path, FIFO_MODE) == 0) return VX_SUCCESS;
    if (errno != EEXIST) return VX_FAILURE;
    struct stat st;
    if (port_lstat(ps8Path, &st) != 0) return VX_FAILURE;
    if (const VX_INT8 *ps8Why = Vx_Pipe_Refusal(&st)) return refuse(ps8Path, ps8Why);
    // A pipe left by an earlier run may carry wider bits.
    if ((st.st_mode & 07777) != FIFO_MODE && port_chmod(ps8Path, FIFO_MODE) != 0) return VX_FAILURE;
    return VX_SUCCESS;
}

VX_INT32 Vx_Pipe_CheckFd(VX_INT32 s32Fd, const VX_INT8 *ps8Path) {
    struct stat st;
    if (fstat(s32Fd, &st) != 0) return refuse(ps8Path, strerror(errno));
    if (const VX_INT8 *ps8Why = Vx_Pipe_Refusal(&st)) return refuse(ps8Path, ps8Why);
    return VX_SUCCESS;
}

// ---- writing ----

cJSON *Vx_Msg_Create(VX_INT32 s32Code) {
    cJSON *pstMsg = cJSON_CreateObject();
    if (pstMsg && !cJSON_AddNumberToObject(pstMsg, "cmdType", s32Code)) {
        cJSON_Delete(pstMsg);
        return nullptr;
    }
    return pstMsg;
}

VX_INT32 Vx_Msg_Write(VX_INT32 s32Fd, const cJSON *pstMsg) {
    if (s32Fd < 0) return VX_FAILURE;
    VX_INT32 s32Code = -1;
    Vx_Msg_GetInt(pstMsg, "cmdType", &s32Code);
    char *ps8Text = cJSON_Print(pstMsg);
    if (!ps8Text) {
        printf("gui pipe: message %d not sent: cannot print it\n", s32Code);
        return VX_FAILURE;
    }
    const size_t uLen = strlen(ps8Text);
    const ssize_t sWritten = port_write(s32Fd, ps8Text, uLen);
    const int s32Err = errno;
    cJSON_free(ps8Text);
    if (sWritten == ssize_t(uLen)) return VX_SUCCESS;
    if (sWritten < 0)
        printf("gui pipe: message %d not sent: %s\n", s32Code, strerror(s32Err));
    else
        printf("gui pipe: message %d cut: %zd of %zu bytes written\n", s32Code, sWritten, uLen);
    return VX_FAILURE;
}

// ---- reading ----

VX_BOOL Vx_Msg_GetInt(const cJSON *pstMsg, const VX_INT8 *ps8Key, VX_INT32 *ps32Value) {
    const cJSON *pstItem = cJSON_GetObjectItem(pstMsg, ps8Key);
    if (!cJSON_IsNumber(pstItem)) return VX_FALSE;
    const double d = pstItem->valuedouble;
    if (!(d >= -2147483648.0 && d <= 2147483647.0) || d != floor(d)) return VX_FALSE;
    *ps32Value = VX_INT32(d);
    return VX_TRUE;
}

// Whether a text is well-formed UTF-8 without zero bytes: JSON text must be,
// and a front-end that draws a peer's name must not get anything else.
static bool valid_utf8(const VX_UINT8 *p, size_t n) {
    for (size_t i = 0; i < n;) {
        const VX_UINT8 c = p[i];
        if (c == 0) return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        VX_UINT32 cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (n - i < len) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates, beyond U+10FFFF.
        if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += len;
    }
    return true;
}

// One object slot: handed over when it parses as an object with an integer "cmdType".
static bool dispatch(const VX_INT8 *ps8Slot, size_t uLen, VX_MSG_HANDLER fnHandler, VX_VOID *pvArg) {
    if (!valid_utf8(reinterpret_cast<const VX_UINT8 *>(ps8Slot), uLen)) return false;
    cJSON *pstMsg = cJSON_ParseWithLength(ps8Slot, uLen);
    VX_INT32 s32Code;
    const bool bOk = cJSON_IsObject(pstMsg) && Vx_Msg_GetInt(pstMsg, "cmdType", &s32Code);
    if (bOk && fnHandler) fnHandler(s32Code, pstMsg, pvArg);
    cJSON_Delete(pstMsg);
    return bOk;
}

VX_VOID Vx_MsgReader_Reset(VX_MSG_READER_S *pstReader) {
    pstReader->u32Kept = 0;
    pstReader->as8Text[0] = '\0';
}

VX_INT32 Vx_MsgReader_Take(VX_MSG_READER_S *pstReader, VX_UINT32 u32New, VX_MSG_HANDLER fnHandler, VX_VOID *pvArg) {
    VX_INT8 *ps8Text = pstReader->as8Text;
    const size_t uLen = pstReader->u32Kept + u32New;
    ps8Text[uLen] = '\0';

    // Fill the slots: every "{" opens one, up to and including the first "}"
    // after it; the scan goes on after the "{", so a "{" inside an object
    // opens a slot of its own. Slots are filled first and handled after, in
    // order. A "{" that no "}" follows starts the text kept for the next read.
    VX_INT32 s32Slots = 0;
    size_t auLen[VX_MSG_SLOTS];
    size_t uKeep = uLen;
    const VX_INT8 *ps8Close = nullptr;  // the first "}" after the last "{" met
    for (size_t i = 0; i < uLen && s32Slots < VX_MSG_SLOTS; ++i) {
        if (ps8Text[i] != '{') continue;
        if (!ps8Close || ps8Close < ps8Text + i)
            ps8Close = static_cast<const VX_INT8 *>(memchr(ps8Text + i, '}', uLen - i));
        if (!ps8Close) {
            uKeep = i;
            break;
        }
        const size_t n = size_t(ps8Close - (ps8Text + i)) + 1;
        memcpy(pstReader->aas8Slot[s32Slots], ps8Text + i, n);
        pstReader->aas8Slot[s32Slots][n] = '\0';
        auLen[s32Slots++] = n;
    }

    // A message is at most one read long: a kept text that fills the read
    // cannot become one, so only its last "{" may still start a message.
    if (uLen - uKeep >= VX_MSG_READ_MAX) {
        uKeep = uLen - 1;
        while (ps8Text[uKeep] != '{') --uKeep;  // the text starts with one
        if (uKeep == 0) uKeep = uLen;
    }
    pstReader->u32Kept = VX_UINT32(uLen - uKeep);
    memmove(ps8Text, ps8Text + uKeep, pstReader->u32Kept);

    VX_INT32 s32Handed = 0;
    for (VX_INT32 k = 0; k < s32Slots; ++k) s32Handed += dispatch(pstReader->aas8Slot[k], auLen[k], fnHandler, pvArg);
    return s32Handed;
}

ssize_t Vx_MsgReader_Read(VX_MSG_READER_S *pstReader, VX_INT32 s32Fd, VX_MSG_HANDLER fnHandler, VX_VOID *pvArg) {
    const ssize_t sRead =
        port_read(s32Fd, pstReader->as8Text + pstReader->u32Kept, VX_MSG_READ_MAX - pstReader->u32Kept);
    if (sRead > 0) Vx_MsgReader_Take(pstReader, VX_UINT32(sRead), fnHandler, pvArg);
    return sRead;
}

VX_INT32 Vx_MsgReader_Feed(VX_MSG_READER_S *pstReader, const VX_VOID *pvData, size_t uLen, VX_MSG_HANDLER fnHandler,
                           VX_VOID *pvArg) {
    const VX_INT8 *ps8Data = static_cast<const VX_INT8 *>(pvData);
    VX_INT32 s32Handed = 0;
    while (uLen > 0) {
        const size_t n = uLen < VX_MSG_READ_MAX - pstReader->u32Kept ? uLen : VX_MSG_READ_MAX - pstReader->u32Kept;
        memcpy(pstReader->as8Text + pstReader->u32Kept, ps8Data, n);
        s32Handed += Vx_MsgReader_Take(pstReader, VX_UINT32(n), fnHandler, pvArg);
        ps8Data += n;
        uLen -= n;
    }
    return s32Handed;
}
