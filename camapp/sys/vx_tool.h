/* Small tools: time strings, byte packing, byte stuffing and hex dumps. */
#ifndef VX_TOOL_H
#define VX_TOOL_H

#include "vx_type.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Byte-stuffing rule: frame marker, escape byte, code for the marker, code for the escape. */
typedef struct {
    VX_UINT8 u8Flag;
    VX_UINT8 u8Escape;
    VX_UINT8 u8FlagCode;
    VX_UINT8 u8EscapeCode;
} VX_TOOL_RULE_S;

/* Local time "YYYY-MM-DD hh:mm:ss:mmm:uuu"; returns seconds of the minute x 1000 + ms, or -1. */
VX_INT32 VX_TOOL_GetCurrentTime(VX_INT8 *ps8Buf, VX_INT32 s32Len);
/* UTC date "YYMMDD" into a buffer of 7 characters. */
VX_INT32 Vx_Tool_Get_SystemTime(VX_INT8 *ps8Buf);
VX_UINT32 Vx_Tool_8ByteToU32(const VX_UINT8 *pu8Buf);
VX_VOID Vx_Tool_U328ToByte(VX_UINT8 *pu8Buf, VX_UINT32 u32Value);
VX_INT32 Vx_Too_Memset(VX_VOID *pBuf, VX_UINT8 u8Value, VX_UINT16 u16Len);
/* Overlapping ranges copy correctly. */
VX_VOID *Vx_Tool_Memcpy(VX_VOID *pDst, const VX_VOID *pSrc, VX_UINT32 u32Len);
/* "[12 ab 05]": the text buffer holds 3 x count + 1 characters and the terminator. */
VX_INT32 Vx_Tool_ArrayToStr(const VX_UINT8 *pu8Buf, VX_UINT32 u32Count, VX_INT8 *ps8Str);
/* Output holds 2 x length + 2 bytes at most; returns the bytes written. */
VX_UINT32 Vx_Tool_AssembleByRules(VX_UINT8 *pu8Out, const VX_UINT8 *pu8In, VX_UINT32 u32Len,
                                  const VX_TOOL_RULE_S *pstRule);
/* 0 for a null rule, a length at or above the limit, or a bad escape. */
VX_UINT32 Vx_Tool_DisassembleByRule(VX_UINT8 *pu8Out, const VX_UINT8 *pu8In, VX_UINT16 u16Len, VX_UINT16 u16Limit,
                                    const VX_TOOL_RULE_S *pstRule);

#ifdef __cplusplus
}
#endif

#endif /* VX_TOOL_H */
