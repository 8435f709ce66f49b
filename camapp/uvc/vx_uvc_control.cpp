/*
 * Answers the host's video control requests and passes new values to the registered image-control
 * handlers. A request comes in up to two steps: uvc_events_process_control fills the reply, or for
 * SET_CUR the expected length, and handle_control_interface_data then applies the bytes that
 * follow to the control named by dev->entity and dev->control. Two constant tables describe the
 * ordinary controls, while pan/tilt, the version and the spotlight have code of their own.
 * Handlers are called while the video streams; at other times reads get fixed idle values and data
 * stages are ignored. Vx_Uvc_Control_Register must run first to supply the handlers and connect
 * both entry points to the gadget.
 */
#include "vx_uvc_control.h"

#include <stdio.h>
#include <string.h>

#include <atomic>

#include "port_path.h"

// The two entry points the gadget calls, in order: the request itself, then its data stage.
const VX_UVC_CONTROL_OPS_S g_stUvcControlOps = {uvc_events_process_control, handle_control_interface_data};

namespace {

// Loaded again at each handler lookup, so a table registered later takes effect from the next
// lookup.
std::atomic<const VX_2A_FUNC_S *> s_stVx_Rw2a{nullptr};

const char kSourcePath[] = "src/vx_uvc_sample/vx_uvc/vx_uvc_gadgete";
const VX_INT32 kNoSlot = -1;
const VX_INT32 kPanTiltLimit = 1800000;
const VX_UINT8 kInfoGetSet = 3;  // GET_INFO: supports GET and SET

// __LINE__ expands to the line where the macro is used, so the message shows which branch found no
// handler.
#define NOT_REGISTERED_GET(name) printf("FILE: %s, LINE: %d: %s Not Registered!\n\n", kSourcePath, __LINE__, name)
// Uses v twice, so pass a plain value without side effects.
#define NOT_REGISTERED_SET(name, sep, v) \
    printf("FILE: %s, LINE: %d: %s Not Registered!%sdata->data = %d 0x%x\n\n", kSourcePath, __LINE__, name, sep, v, v)

// One control of a unit: what it answers and which slot holds its handler.
// A row names what differs from the usual two-byte control (both names the
// same, value 0 before the slot is asked and while idle, low byte of the
// value, GET_LEN 2, GET_MAX two bytes, data stages of two bytes).
struct Control {
    VX_UINT8 cs;
    // Also decides what happens without a handler: a row with kNoSlot is answered from its
    // constants, and data for it reaches no handler.
    VX_INT32 slot;    // kNoSlot: none
    // Null keeps a row silent when no handler is found.
    const char *get;  // names in the not-registered lines
    const char *set;
    VX_UINT8 len = 2;         // answer length
    // Sent by GET_CUR while streaming if no handler is registered, and also what a handler finds
    // in the variable it is given.
    VX_INT32 initial = 0;     // the value before the slot is asked
    VX_INT32 idle = 0;        // GET_CUR while the video does not stream
    bool both_bytes = false;  // GET_CUR answers the value's two low bytes, else its low byte
    // Constant answers to GET_MIN, GET_MAX, GET_RES and GET_DEF. They tell the host the limits,
    // but set_control passes a value on without clamping it to them.
    VX_INT32 min = 0, max = 0, res = 0, def = 0;
    VX_INT32 len_value = 2;  // GET_LEN
    VX_UINT8 max_len = 2;    // GET_MAX answer length
    VX_UINT8 data_len = 2;   // the shortest data stage a host sends for it

    // A copy with one value changed; defined before its callers so that the
    // rows are constant expressions for every compiler.
    template <class T, class V>
    constexpr Control with(T Control::*field, V v) const {
        // Works on a copy, so calls can be chained and the whole row is computed at compile time;
        // T(v) converts to the field's own type.
        Control c = *this;
        c.*field = T(v);
        return c;
    }

    constexpr Control(VX_UINT8 selector, VX_INT32 handler, const char *name)
        : cs(selector), slot(handler), get(name), set(name) {}
    constexpr Control set_name(const char *name) const { return with(&Control::set, name); }
    constexpr Control length(VX_UINT8 n) const { return with(&Control::len, n); }
    constexpr Control starts_at(VX_INT32 v) const { return with(&Control::initial, v); }
    constexpr Control idle_answer(VX_INT32 v) const { return with(&Control::idle, v); }
    constexpr Control two_bytes() const { return with(&Control::both_bytes, true); }
    constexpr Control range(VX_INT32 lo, VX_INT32 hi, VX_INT32 step) const {
        return with(&Control::min, lo).with(&Control::max, hi).with(&Control::res, step);
    }
    constexpr Control default_value(VX_INT32 v) const { return with(&Control::def, v); }
    constexpr Control len_answer(VX_INT32 v) const { return with(&Control::len_value, v); }
    constexpr Control max_length(VX_UINT8 n) const { return with(&Control::max_len, n); }
    constexpr Control shortest_data(VX_UINT8 n) const { return with(&Control::data_len, n); }
};

// Looked up by selector, so the order of rows is free. Contrast, for example, reports 12 while
// idle, a range of 0 to 20 and a default of 10. Hue needs both bytes because -180 to 180 does not
// fit in one. Selector 16 has neither slot nor name: its reads give 0 and no handler is called.
constexpr Control kProcessingUnit[] = {
    Control(1, VX_2A_SLOT_BACKLIGHT, "backlight").range(0, 1, 1),
    Control(2, VX_2A_SLOT_BRIGHTNESS, "brightness").idle_answer(8).range(0, 12, 1).default_value(9),
    Control(3, VX_2A_SLOT_CONTRAST, "constrast").idle_answer(12).range(0, 20, 1).default_value(10),
    Control(5, VX_2A_SLOT_FLICKER, "flicker").idle_answer(1).range(1, 2, 1).default_value(1).shortest_data(1),
    Control(6, VX_2A_SLOT_HUE, "hue").two_bytes().range(-180, 180, 9),
    Control(7, VX_2A_SLOT_SATURATION, "saturation").idle_answer(10).range(0, 41, 1).default_value(31),
    Control(8, VX_2A_SLOT_SHARPNESS, "sharpness").idle_answer(10).range(1, 15, 1).default_value(5),
    Control(9, VX_2A_SLOT_GAMMA, "gamma").idle_answer(120).range(120, 130, 10).default_value(120),
    Control(10, VX_2A_SLOT_WB, "wb").range(2, 9, 1).default_value(1),
    Control(11, VX_2A_SLOT_AWB, "awb").idle_answer(1).range(0, 1, 1).shortest_data(1),
    Control(16, kNoSlot, nullptr).shortest_data(1),
};

// Pan/tilt is absent because it carries two four-byte values and is handled by answer_pan_tilt and
// set_pan_tilt. Focus needs both bytes for its range up to 1023: 1000 is sent as E8 03. Exposure
// is the row with four-byte answers, and the low-light row answers GET_MAX with a single byte.
constexpr Control kCameraTerminal[] = {
    Control(2, VX_2A_SLOT_AE_MODE, "exposure_auto")
        .set_name("ae")
        .starts_at(2)
        .idle_answer(2)
        .range(1, 3, 3)
        .default_value(2)
        .len_answer(1)
        .shortest_data(1),
    Control(3, VX_2A_SLOT_AE_PRIORITY, "lowlight")
        .range(0, 1, 1)
        .default_value(1)
        .len_answer(1)
        .max_length(1)
        .shortest_data(1),
    Control(4, VX_2A_SLOT_EXPOSURE, "exposure")
        .length(4)
        .idle_answer(2)
        .range(1, 16, 1)
        .default_value(2)
        .max_length(4)
        .shortest_data(4),
    Control(6, VX_2A_SLOT_FOCUS, "focus").two_bytes().range(0, 1023, 1).default_value(100),
    Control(8, VX_2A_SLOT_ONE_PUSH_AF, "auto focus")
        .idle_answer(1)
        .range(0, 1, 2)
        .default_value(1)
        .len_answer(1)
        .shortest_data(1),
    Control(11, VX_2A_SLOT_ZOOM, "zoom").starts_at(1).idle_answer(1).range(0, 31, 1).len_answer(1),
    Control(15, VX_2A_SLOT_ROLL, "filp").range(0, 180, 180),
};

// Processing unit selectors the camera does not answer: gain, the white
// balance component controls and the digital multiplier.
bool pu_unanswered(VX_UINT8 cs) { return cs == 4 || (cs >= 12 && cs <= 15); }

// N is deduced from the array, so rows can be added without keeping a count. Null means the
// selector has no row.
template <size_t N>
const Control *find(const Control (&table)[N], VX_UINT8 cs) {
    for (const Control &c : table)
        if (c.cs == cs) return &c;
    return nullptr;
}

// A null result means that no handler can be called, so callers test it first.
VX_2A_HANDLER slot_of(VX_INT32 slot) { return slot == kNoSlot ? nullptr : Vx_2A_GetSlot(s_stVx_Rw2a.load(), slot); }

bool streaming(const uvc_device_t *dev) { return dev->streaming == 1; }

// A little-endian number of len bytes (at most 4) at offset off.
VX_VOID put(struct uvc_request_data *resp, VX_UINT32 off, VX_INT32 value, VX_UINT32 len) {
    // Shifted as unsigned so that negative values split cleanly: -180 in two bytes is 4C FF.
    const VX_UINT32 u = VX_UINT32(value);
    for (VX_UINT32 i = 0; i < len && i < 4 && off + i < sizeof resp->data; ++i)
        resp->data[off + i] = VX_UINT8(u >> (8 * i));
}

VX_VOID answer(struct uvc_request_data *resp, VX_INT32 value, VX_UINT32 len) {
    // The whole buffer is cleared because put writes at most 4 bytes: a length of 8 sends zeros
    // after them and not remains of an earlier answer.
    memset(resp->data, 0, sizeof resp->data);
    resp->length = VX_INT32(len);
    put(resp, 0, value, len);
}

// Fixed replies for selectors without a row, so the host still gets an answer. SET_CUR falls into
// the default case, whose length of 2 is then the expected data size.
VX_VOID handle_default_control(VX_UINT8 req, struct uvc_request_data *resp) {
    switch (req) {
    case UVC_GET_LEN:
        answer(resp, 4, 2);
        break;
    case UVC_GET_INFO:
        answer(resp, kInfoGetSet, 1);
        break;
    case UVC_GET_MIN:
        answer(resp, 0, 4);
        break;
    default:
        answer(resp, 3, 2);
        break;
    }
}

VX_VOID answer_control(const uvc_device_t *dev, const Control &c, VX_UINT8 req, struct uvc_request_data *resp) {
    VX_INT32 value = c.initial;
    // Done before the request type is looked at, so a handler is asked on SET_CUR or GET_MIN too,
    // although GET_CUR alone uses the value.
    if (streaming(dev)) {
        if (VX_2A_HANDLER fn = slot_of(c.slot))
            fn(VX_2A_GET, &value);
        else if (c.get)
            NOT_REGISTERED_GET(c.get);
    }
    switch (req) {
    case UVC_SET_CUR:
        // The value comes with the data stage.
        resp->length = c.len;
        break;
    case UVC_GET_CUR:
        // While streaming, a brightness of 9 is sent as 09 00. Hue keeps 16 bits, so -180 becomes
        // 0xFF4C, sent as 4C FF; its low byte alone would read as 76.
        answer(resp, !streaming(dev) ? c.idle : c.both_bytes ? value & 0xFFFF : value & 0xFF, c.len);
        break;
    case UVC_GET_MIN:
        answer(resp, c.min, c.len);
        break;
    case UVC_GET_MAX:
        answer(resp, c.max, c.max_len);
        break;
    case UVC_GET_RES:
        answer(resp, c.res, c.len);
        break;
    case UVC_GET_DEF:
        answer(resp, c.def, c.len);
        break;
    case UVC_GET_LEN:
        answer(resp, c.len_value, c.len);
        break;
    case UVC_GET_INFO:
        answer(resp, kInfoGetSet, 1);
        break;
    // Other request codes leave the reply as the caller prepared it.
    default:
        break;
    }
}

VX_VOID answer_pair(struct uvc_request_data *resp, VX_INT32 first, VX_INT32 second) {
    // Must come before put, because it clears the buffer and sets the length of 8. The pair
    // -1800000, -1800000 is sent as C0 88 E4 FF twice.
    answer(resp, first, 8);
    put(resp, 4, second, 4);
}

VX_VOID answer_pan_tilt(const uvc_device_t *dev, VX_UINT8 req, struct uvc_request_data *resp) {
    switch (req) {
    case UVC_SET_CUR:
        resp->length = 8;
        break;
    case UVC_GET_CUR: {
        VX_INT32 pan = 0, tilt = 0;
        if (streaming(dev)) {
            VX_2A_HANDLER fpan = slot_of(VX_2A_SLOT_PAN), ftilt = slot_of(VX_2A_SLOT_TILT);
            // Both handlers are needed: with one missing, neither is asked and both axes are
            // reported as 0.
            if (fpan && ftilt) {
                fpan(VX_2A_GET, &pan);
                ftilt(VX_2A_GET, &tilt);
            } else {
                NOT_REGISTERED_GET("pan");
                NOT_REGISTERED_GET("tilt");
            }
        }
        answer_pair(resp, pan, tilt);
        break;
    }
    case UVC_GET_MIN:
        answer_pair(resp, -kPanTiltLimit, -kPanTiltLimit);
        break;
    case UVC_GET_MAX:
        answer_pair(resp, kPanTiltLimit, kPanTiltLimit);
        break;
    case UVC_GET_RES:
        answer_pair(resp, 1, 1);
        break;
    case UVC_GET_DEF:
        answer_pair(resp, 0, 0);
        break;
    case UVC_GET_LEN:
        // The value 8 in an eight-byte answer: 08 followed by seven zeros.
        answer(resp, 8, 8);
        break;
    case UVC_GET_INFO:
        answer(resp, kInfoGetSet, 1);
        break;
    default:
        break;
    }
}

// The first 16 bytes of the version file; what a missing or shorter file
// lacks is answered as zero bytes.
VX_VOID answer_version(struct uvc_request_data *resp) {
    // The extra zero byte ends the string for the message below, even when the file fills all the
    // bytes before it.
    char version[VX_VERSION_ANSWER_LEN + 1] = {};
    if (FILE *fp = port_fopen(VX_UPDATE_VERSION_FILE, "rb")) {
        // An empty file also reads 0 bytes but is no error, hence the ferror test.
        if (fread(version, 1, VX_VERSION_ANSWER_LEN, fp) == 0 && ferror(fp))
            fprintf(stderr, "cannot read %s\n", VX_UPDATE_VERSION_FILE);
        fclose(fp);
    } else {
        fprintf(stderr, "cannot open %s\n", VX_UPDATE_VERSION_FILE);
    }
    fprintf(stderr, "current_version:%s\n", version);
    memset(resp->data, 0, sizeof resp->data);
    // A fixed-length copy: the zeroed array supplies the padding when the file is shorter.
    memcpy(resp->data, version, VX_VERSION_ANSWER_LEN);
    resp->length = VX_VERSION_ANSWER_LEN;
}

// The version and spotlight selectors react to GET_CUR and SET_CUR and leave the reply untouched
// for other requests; the remaining selectors get the fixed default replies. A SET_CUR on the
// version expects 2 bytes, which the data stage then ignores.
VX_VOID process_extension_unit(const uvc_device_t *dev, VX_UINT8 req, VX_UINT8 cs, struct uvc_request_data *resp) {
    switch (cs) {
    case UVC_XU_FIRMWARE_VERSION:
        if (req == UVC_GET_CUR)
            answer_version(resp);
        else if (req == UVC_SET_CUR)
            resp->length = 2;
        break;
    case UVC_XU_SPOTLIGHT:
        if (req == UVC_GET_CUR) {
            VX_INT32 value = 0;
            if (streaming(dev)) {
                if (VX_2A_HANDLER fn = slot_of(VX_2A_SLOT_SPOTLIGHT))
                    fn(VX_2A_GET, &value);
                else
                    NOT_REGISTERED_GET("spotlight");
            }
            answer(resp, streaming(dev) ? value & 0xFF : 0, 2);
        } else if (req == UVC_SET_CUR) {
            resp->length = 2;
        }
        break;
    default:
        handle_default_control(req, resp);
        break;
    }
}

// ---- data stages ----

// The host's data as a little-endian number of up to 4 bytes; bytes the
// stage did not carry count as zero.
VX_INT32 data_value(const struct uvc_request_data *data, VX_INT32 len, VX_UINT32 off, VX_UINT32 n) {
    // Examples: 2C 01 with n = 2 gives 300, a one-byte stage holding 05 gives 5, and C0 88 E4 FF
    // with n = 4 gives -1800000 again.
    VX_UINT32 u = 0;
    for (VX_UINT32 i = 0; i < n; ++i)
        if (VX_INT32(off + i) < len) u |= VX_UINT32(data->data[off + i]) << (8 * i);
    return VX_INT32(u);
}

// The handler receives the address of this function's own copy, so anything it writes there is
// discarded on return.
VX_VOID set_control(const Control &c, VX_INT32 value) {
    if (VX_2A_HANDLER fn = slot_of(c.slot)) {
        fn(VX_2A_SET, &value);
    } else if (c.set) {
        if (c.slot == VX_2A_SLOT_BACKLIGHT)
            NOT_REGISTERED_SET(c.set, "\t", value);
        else
            NOT_REGISTERED_SET(c.set, "  ", value);
    }
}

VX_VOID set_pan_tilt(const struct uvc_request_data *data, VX_INT32 len) {
    // Pan comes first in the data, at offset 0, and tilt at offset 4, the same layout answer_pair
    // uses for the reply.
    VX_INT32 pan = data_value(data, len, 0, 4), tilt = data_value(data, len, 4, 4);
    VX_2A_HANDLER fpan = slot_of(VX_2A_SLOT_PAN), ftilt = slot_of(VX_2A_SLOT_TILT);
    // Either both axes are set or neither; the tilt handler is called before the pan handler.
    if (fpan && ftilt) {
        ftilt(VX_2A_SET, &tilt);
        fpan(VX_2A_SET, &pan);
    } else {
        printf("FILE: %s, LINE: %d: pan and tilt Not Registered!  pan = %d tilt = %d\n\n", kSourcePath, __LINE__, pan,
               tilt);
    }
}

}  // namespace

// Several paths return without touching resp: an unknown entity, an unanswered selector and the
// stop-video selector. The caller therefore has to put resp into a usable state beforehand.
VX_VOID uvc_events_process_control(uvc_device_t *dev, VX_UINT8 req, VX_UINT8 entity, VX_UINT8 cs,
                                   struct uvc_request_data *resp) {
    if (!dev || !resp) return;
    switch (entity) {
    case UVC_ENTITY_PROCESSING_UNIT:
        // These selectors get no reply at all, unlike unknown ones, which get the default replies
        // below.
        if (pu_unanswered(cs)) return;
        if (const Control *c = find(kProcessingUnit, cs))
            answer_control(dev, *c, req, resp);
        else
            handle_default_control(req, resp);
        break;
    case UVC_ENTITY_CAMERA_TERMINAL:
        // The selector itself is the command: whatever the request type, a running stream is
        // stopped at this stage and no reply is filled in.
        if (cs == UVC_CT_STOP_VIDEO) {
            if (streaming(dev)) {
                fprintf(stderr, "disable_uvc_video\n");
                disable_uvc_video(dev);
            }
        } else if (cs == UVC_CT_PANTILT_ABSOLUTE_CONTROL) {
            answer_pan_tilt(dev, req, resp);
        } else if (const Control *c = find(kCameraTerminal, cs)) {
            answer_control(dev, *c, req, resp);
        } else {
            handle_default_control(req, resp);
        }
        break;
    case UVC_ENTITY_EXTENSION_UNIT:
        process_extension_unit(dev, req, cs, resp);
        break;
    default:
        break;
    }
}

// Relies on dev->entity and dev->control still naming the control whose SET_CUR announced this
// data.
VX_VOID handle_control_interface_data(uvc_device_t *dev, const struct uvc_request_data *data) {
    if (!dev || !data || !streaming(dev)) return;
    // Clamped to 0 up to the size of the buffer, so a negative length counts as no data and later
    // reads stay inside data->data.
    const VX_INT32 len = data->length < 0                             ? 0
                         : data->length > VX_INT32(sizeof data->data) ? VX_INT32(sizeof data->data)
                                                                      : data->length;
    const VX_UINT8 cs = VX_UINT8(dev->control);
    const Control *c = nullptr;
    switch (dev->entity) {
    case UVC_ENTITY_PROCESSING_UNIT:
        // Selector 16 has a row for its replies, but its data is dropped here without a message.
        if (cs != 16) c = find(kProcessingUnit, cs);
        break;
    case UVC_ENTITY_CAMERA_TERMINAL:
        if (cs == UVC_CT_PANTILT_ABSOLUTE_CONTROL) {
            // With 4 bytes the tilt would read as 0 and move that axis unasked, so a partial pair
            // is refused as a whole.
            if (len < 8) {
                fprintf(stderr, "pan/tilt: %d data bytes, 8 needed; not applied\n", len);
                return;
            }
            set_pan_tilt(data, len);
            return;
        }
        c = find(kCameraTerminal, cs);
        break;
    case UVC_ENTITY_EXTENSION_UNIT:
        // Spotlight and one-push AF are triggers: the host's data does not matter.
        if (cs == UVC_XU_SPOTLIGHT) {
            if (VX_2A_HANDLER fn = slot_of(VX_2A_SLOT_SPOTLIGHT)) {
                VX_INT32 value = 0;
                fn(VX_2A_SET, &value);
            } else {
                NOT_REGISTERED_SET("spotlight", "  ", 0);
            }
        } else if (cs == UVC_XU_ONE_PUSH_AF) {
            // The same slot serves selector 8 of the camera terminal, where the host's value is
            // passed on; here it is called with 0. Without a handler nothing happens and nothing
            // is printed.
            if (VX_2A_HANDLER fn = slot_of(VX_2A_SLOT_ONE_PUSH_AF)) {
                VX_INT32 value = 0;
                fn(VX_2A_SET, &value);
            }
        }
        return;
    default:
        return;
    }
    // A selector without a row was answered with defaults at the request stage, and its data is
    // dropped here.
    if (!c) return;
    // Part of a value is no value: a short stage changes nothing.
    if (len < c->data_len) {
        fprintf(stderr, "control %u of unit %u: %d data bytes, %u needed; not applied\n", cs, dev->entity, len,
                c->data_len);
        return;
    }
    // Two bytes are used for each row, including exposure with its four-byte stage, whose
    // advertised maximum of 16 fits in them. A one-byte stage, enough for flicker or exposure
    // mode, gets zero as its upper byte.
    set_control(*c, data_value(data, len, 0, 2));
}

VX_VOID Vx_Uvc_Control_Register(const VX_2A_FUNC_S *pstTable) {
    // The table is stored before the gadget is given the entry points, so the first request that
    // arrives can already find its handlers. The table is not copied and must stay valid.
    s_stVx_Rw2a = pstTable;
    s_pstUvcControl = &g_stUvcControlOps;
}

const VX_2A_FUNC_S *Vx_Uvc_Control_Table(VX_VOID) { return s_stVx_Rw2a.load(); }

// Value of one hexadecimal digit in either case: '7' gives 7, 'b' and 'B' give 11. Other
// characters give -1, so callers must test before using the result.
VX_INT32 CharToInt(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

VX_VOID handle_unit_h264_data(uvc_device_t *dev, const struct uvc_request_data *data) {
    (void)data;
    // Selector 9 is just logged; the data is not read and no setting changes.
    if (dev && dev->control == 9) fprintf(stderr, "\033[;31mDO UVCX_PICTURE_TYPE_CONTROL\033[0m\n");
}
