// The settings file's engine as both programs run it: a program's record is
// three blocks (stOsdData, stUvcData, stSysData), each held twice (element 0
// the factory defaults, element 1 the current settings); a table of members
// names each file key's block, field, kind and default. The camera's record
// and the front-end's smaller one each keep their own table and defaults.
#ifndef VX_SETTINGS_TABLE_H
#define VX_SETTINGS_TABLE_H

#include <stddef.h>

#include <cJSON.h>

#include "vx_type.h"

// A table row, in a file that sees the program's block records.
#define VX_SETTINGS_OSD(key, field, kind, def) \
    { key, vx_settings::OSD, kind, offsetof(VX_OSD_DATA_S, field), def }
#define VX_SETTINGS_UVC(key, field, kind, def) \
    { key, vx_settings::UVC, kind, offsetof(VX_UVC_DATA_S, field), def }
#define VX_SETTINGS_SYS(key, field, kind, def) \
    { key, vx_settings::SYS, kind, offsetof(VX_SYS_DATA_S, field), def }

namespace vx_settings {

// The peer text field of both records: 31 characters and a terminator.
const size_t kPeerLen = 32;

enum Block { OSD, UVC, SYS };
// Texts: the region's (the camera writes it and replaces it at every load)
// and the wireless-display peer's. Numbers: 8-bit, 32-bit flag, 16-bit signed
// and 32-bit signed fields.
enum Kind { TXT_REGION, TXT_PEER, U8, BOOL32, S16, S32 };

struct Member {
    const char *key;
    Block block;
    Kind kind;
    size_t offset;  // in the block's record
    VX_INT32 def;   // what a missing key and the defaults give a number
};

// One program's table over its record: the members and where the record
// holds each block's element 0 and how large one element is.
struct Table {
    const Member *members;
    size_t count;
    size_t block[3];
    size_t size[3];
};

template <class Record, size_t N>
constexpr Table table_of(const Member (&members)[N]) {
    return {members,
            N,
            {offsetof(Record, stOsdData), offsetof(Record, stUvcData), offsetof(Record, stSysData)},
            {sizeof(Record::stOsdData[0]), sizeof(Record::stUvcData[0]), sizeof(Record::stSysData[0])}};
}

bool is_text(Kind k);
// The member's field in element idx of the record.
VX_UINT8 *field(VX_VOID *record, const Table &t, int idx, const Member &m);
// The field as the file shows it: unsigned for 8-bit and flag fields, signed
// for the 16- and 32-bit numbers.
double read_number(const VX_UINT8 *p, Kind k);
// Stores the low bits of a value in the field's width.
VX_VOID write_number(VX_UINT8 *p, Kind k, VX_UINT64 v);
// Copies a text field into a zeroed buffer of cap bytes (at most cap - 1 of
// them text), never reading more than src_cap bytes of the source.
VX_VOID copy_text(VX_INT8 *dst, size_t cap, const VX_INT8 *src, size_t src_cap);
// Every number of element idx to its default; texts are left alone.
VX_VOID set_defaults(VX_VOID *record, const Table &t, int idx);
// Element idx from a parsed file, member by member in the table's order: a
// present number takes what value() makes of its item, a missing one its
// default; the peer text is taken when it is a string (else left alone);
// region texts are left alone.
VX_VOID apply(VX_VOID *record, const Table &t, int idx, const cJSON *root, VX_UINT64 (*value)(const cJSON *item));

}  // namespace vx_settings

#endif
