/*
 * Moves values between a settings record and its file form, guided by a table that gives each
 * member's place and kind. Defaults and loading both walk the table, find the address through the
 * same calculation and store numbers through one writer, so the width is decided in a single
 * place.
 */
#include "vx_settings_table.h"

#include <cstring>

namespace vx_settings {

bool is_text(Kind k) { return k == TXT_REGION || k == TXT_PEER; }

// With a block at 100, elements of 40 bytes and a member at offset 8, element 1 gives 100 + 40 + 8
// = 148. Nothing checks idx, so it must be 0 or 1.
VX_UINT8 *field(VX_VOID *record, const Table &t, int idx, const Member &m) {
    return static_cast<VX_UINT8 *>(record) + t.block[m.block] + size_t(idx) * t.size[m.block] + m.offset;
}

// Flags are copied as raw words, so any value a file put there comes back
// out unchanged.
double read_number(const VX_UINT8 *p, Kind k) {
    switch (k) {
    case U8:
        return *p;
    case BOOL32: {
        VX_UINT32 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case S16: {
        VX_INT16 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    default: {
        VX_INT32 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    }
}

VX_VOID write_number(VX_UINT8 *p, Kind k, VX_UINT64 v) {
    switch (k) {
    case U8:
        *p = VX_UINT8(v);
        break;
    case S16: {
        VX_UINT16 w = VX_UINT16(v);
        std::memcpy(p, &w, sizeof w);
        break;
    }
    default: {
        VX_UINT32 w = VX_UINT32(v);
        std::memcpy(p, &w, sizeof w);
        break;
    }
    }
}

// cap must be at least 1, or cap - 1 wraps around. With both limits 32, a 40-character source
// yields 31 characters and a zero byte.
VX_VOID copy_text(VX_INT8 *dst, size_t cap, const VX_INT8 *src, size_t src_cap) {
    std::memset(dst, 0, cap);
    size_t n = strnlen(src, src_cap);
    if (n > cap - 1) n = cap - 1;
    std::memcpy(dst, src, n);
}

VX_VOID set_defaults(VX_VOID *record, const Table &t, int idx) {
    for (size_t i = 0; i < t.count; ++i) {
        const Member &m = t.members[i];
        // Widening through the signed type keeps a negative default intact: -1 becomes all ones,
        // and its low 16 bits read back as -1.
        if (!is_text(m.kind)) write_number(field(record, t, idx, m), m.kind, VX_UINT64(VX_INT64(m.def)));
    }
}

VX_VOID apply(VX_VOID *record, const Table &t, int idx, const cJSON *root, VX_UINT64 (*value)(const cJSON *item)) {
    for (size_t i = 0; i < t.count; ++i) {
        const Member &m = t.members[i];
        const cJSON *item = cJSON_GetObjectItem(root, m.key);
        VX_UINT8 *p = field(record, t, idx, m);
        if (m.kind == TXT_PEER) {
            if (cJSON_IsString(item) && item->valuestring)
                copy_text(reinterpret_cast<VX_INT8 *>(p), kPeerLen, item->valuestring, kPeerLen);
        } else if (!is_text(m.kind)) {
            write_number(p, m.kind, item ? value(item) : VX_UINT64(VX_INT64(m.def)));
        }
    }
}

}  // namespace vx_settings
