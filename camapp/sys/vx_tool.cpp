// Stateless helpers for time strings, byte packing and byte stuffing.
#include "vx_tool.h"

#include <stdio.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>

#include "port_clock.h"

// Returns the milliseconds within the current minute, so 12.345 s gives 12345, or -1 on failure.
// The text is local time and needs 28 bytes with its terminator; a shorter buffer gets it cut off.
// With a length of 0 or less nothing is written, but the value is still returned.
VX_INT32 VX_TOOL_GetCurrentTime(VX_INT8 *ps8Buf, VX_INT32 s32Len) {
    if (ps8Buf == NULL) {
        return -1;
    }
    struct timeval tv;
    port_gettimeofday(&tv);
    time_t sec = tv.tv_sec;
    struct tm tm;
    if (localtime_r(&sec, &tm) == NULL) {
        return -1;
    }
    long long ms = tv.tv_usec / 1000;
    long long us = tv.tv_usec % 1000;
    if (s32Len > 0) {
        memset(ps8Buf, 0, (size_t)s32Len);
        snprintf(ps8Buf, (size_t)s32Len, "%04d-%02d-%02d %02d:%02d:%02d:%03lld:%03lld", tm.tm_year + 1900,
                 tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms, us);
    }
    return (VX_INT32)(tm.tm_sec * 1000 + ms);
}

// Writes the UTC date as six digits, 5 March 2024 as "240305". The buffer must hold 7 bytes, since
// no length is passed.
VX_INT32 Vx_Tool_Get_SystemTime(VX_INT8 *ps8Buf) {
    if (ps8Buf == NULL) {
        return -1;
    }
    time_t now = port_time(NULL);
    struct tm tm;
    gmtime_r(&now, &tm);
    char text[32];
    snprintf(text, sizeof(text), "%02d%02d%02d", tm.tm_year % 100, tm.tm_mon + 1, tm.tm_mday);
    memcpy(ps8Buf, text, 6);
    ps8Buf[6] = '\0';
    return 0;
}

// Reads four bytes, lowest first, whatever the byte order of the processor: 78 56 34 12 gives
// 0x12345678. Vx_Tool_U328ToByte is the inverse.
VX_UINT32 Vx_Tool_8ByteToU32(const VX_UINT8 *pu8Buf) {
    return (VX_UINT32)pu8Buf[0] | ((VX_UINT32)pu8Buf[1] << 8) | ((VX_UINT32)pu8Buf[2] << 16) |
           ((VX_UINT32)pu8Buf[3] << 24);
}

VX_VOID Vx_Tool_U328ToByte(VX_UINT8 *pu8Buf, VX_UINT32 u32Value) {
    pu8Buf[0] = (VX_UINT8)u32Value;
    pu8Buf[1] = (VX_UINT8)(u32Value >> 8);
    pu8Buf[2] = (VX_UINT8)(u32Value >> 16);
    pu8Buf[3] = (VX_UINT8)(u32Value >> 24);
}

VX_INT32 Vx_Too_Memset(VX_VOID *pBuf, VX_UINT8 u8Value, VX_UINT16 u16Len) {
    memset(pBuf, u8Value, u16Len);
    return 0;
}

VX_VOID *Vx_Tool_Memcpy(VX_VOID *pDst, const VX_VOID *pSrc, VX_UINT32 u32Len) {
    VX_UINT8 *d = (VX_UINT8 *)pDst;
    const VX_UINT8 *s = (const VX_UINT8 *)pSrc;
    // With the destination 2 bytes after the source and 5 to copy, a forward loop would overwrite
    // s[2] before reading it. A destination before the source is handled by the forward loop.
    if (d > s && d < s + u32Len) {
        // The destination starts inside the source: copy from the end.
        while (u32Len-- > 0) {
            d[u32Len] = s[u32Len];
        }
    } else {
        for (VX_UINT32 i = 0; i < u32Len; i++) {
            d[i] = s[i];
        }
    }
    return pDst;
}

// The output needs 3 * count + 2 bytes, or 3 for an empty array: 0A FF becomes "[0a ff]", 8 bytes
// with the terminator.
VX_INT32 Vx_Tool_ArrayToStr(const VX_UINT8 *pu8Buf, VX_UINT32 u32Count, VX_INT8 *ps8Str) {
    static const char hex[] = "0123456789abcdef";
    VX_INT8 *p = ps8Str;
    *p++ = '[';
    for (VX_UINT32 i = 0; i < u32Count; i++) {
        if (i > 0) {
            *p++ = ' ';
        }
        *p++ = hex[pu8Buf[i] >> 4];
        *p++ = hex[pu8Buf[i] & 0x0F];
    }
    *p++ = ']';
    *p = '\0';
    return 0;
}

// Frames the data between two flag bytes and replaces flag and escape bytes inside it by pairs.
// With flag 7E, escape 7D and flag code 02, the input 7E 30 becomes 7E 7D 02 30 7E. The output can
// reach 2 * u32Len + 2 bytes, and the caller must provide that room.
VX_UINT32 Vx_Tool_AssembleByRules(VX_UINT8 *pu8Out, const VX_UINT8 *pu8In, VX_UINT32 u32Len,
                                  const VX_TOOL_RULE_S *pstRule) {
    VX_UINT32 n = 0;
    pu8Out[n++] = pstRule->u8Flag;
    for (VX_UINT32 i = 0; i < u32Len; i++) {
        if (pu8In[i] == pstRule->u8Flag) {
            pu8Out[n++] = pstRule->u8Escape;
            pu8Out[n++] = pstRule->u8FlagCode;
        } else if (pu8In[i] == pstRule->u8Escape) {
            pu8Out[n++] = pstRule->u8Escape;
            pu8Out[n++] = pstRule->u8EscapeCode;
        } else {
            pu8Out[n++] = pu8In[i];
        }
    }
    pu8Out[n++] = pstRule->u8Flag;
    return n;
}

// Undoes the pairs for the bytes between the flags; it does not look for or remove the flags
// themselves. The result is the decoded length, and 0 stands for a refused call, a bad pair or
// empty input alike.
VX_UINT32 Vx_Tool_DisassembleByRule(VX_UINT8 *pu8Out, const VX_UINT8 *pu8In, VX_UINT16 u16Len, VX_UINT16 u16Limit,
                                    const VX_TOOL_RULE_S *pstRule) {
    // Each input byte yields at most one output byte, so a length below the limit also keeps the
    // output below it.
    if (pstRule == NULL || u16Len >= u16Limit) {
        return 0;
    }
    VX_UINT32 n = 0;
    VX_BOOL bEscaped = VX_FALSE;
    for (VX_UINT16 i = 0; i < u16Len; i++) {
        VX_UINT8 c = pu8In[i];
        if (bEscaped) {
            if (c == pstRule->u8FlagCode) {
                pu8Out[n++] = pstRule->u8Flag;
            } else if (c == pstRule->u8EscapeCode) {
                pu8Out[n++] = pstRule->u8Escape;
            } else {
                // An escape followed by neither code rejects the whole input, although bytes
                // decoded so far are already in pu8Out.
                return 0;
            }
            bEscaped = VX_FALSE;
        } else if (c == pstRule->u8Escape) {
            bEscaped = VX_TRUE;
        } else {
            pu8Out[n++] = c;
        }
    }
    return n;
}
