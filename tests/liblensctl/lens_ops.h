// The lens task's operations called tick by tick on the test's thread, with
// no task running: commands through the lens task's handler, the sensor
// levels as the driver task would notify them, and each tick's messages to
// the driver task read back from its mailbox.
#ifndef LENS_OPS_H
#define LENS_OPS_H

#include "lens_service.h"
#include "lens_standins.h"
#include "lens_test_util.h"

// One driver message of a tick: code, sub-code and the i32 that follows
// (displacements D0 01..03, counts D4), or the first parameter bytes.
struct DrvMsg {
    uint8_t code, sub;
    int32_t value;
    bool operator==(const DrvMsg &o) const { return code == o.code && sub == o.sub && value == o.value; }
};
inline std::ostream &operator<<(std::ostream &os, const DrvMsg &m) {
    return os << std::hex << "{" << int(m.code) << " " << int(m.sub) << std::dec << " " << m.value << "}";
}
using DrvMsgs = std::vector<DrvMsg>;

inline DrvMsg msg_of(const Packet &p) {
    DrvMsg m{p[3], p[4], 0};
    if ((p[3] == 0xD0 && p[4] >= 1 && p[4] <= 3) || p[3] == 0xD4)
        m.value = int32_t(uint32_t(p[5]) | uint32_t(p[6]) << 8 | uint32_t(p[7]) << 16 | uint32_t(p[8]) << 24);
    return m;
}

// The lens task initialised as after start-up, no task running; commands go
// through its handler on the test's thread.
class LensTaskCore : public LensCore {
protected:
    void SetUp() override {
        LensCore::SetUp();
        standin::clear();
        set_disable_lens_command(0);
        set_flg(g_flgid_init, FLG_INIT_DRV_LENS);
        out += stdout_of([] { kova_lens_init(); });
        lens_state_clr(LENS_ST_INIT);  // as after the initialisation
    }
    VX_INT32 cmd(std::initializer_list<uint8_t> body) {
        Packet p = {0x81, 0x01, 0x04};
        p.insert(p.end(), body);
        p.push_back(0xFF);
        const LensMsgBlock blk = make_block(p);
        VX_INT32 r = 0;
        out += stdout_of([&] { r = lens_cmd_proc(&blk); });
        return r;
    }
    std::string out;
};

class LensOps : public LensTaskCore {
protected:
    void SetUp() override {
        LensTaskCore::SetUp();
        levels(0, 0, 0);
    }
    // The sensor levels, as the driver task's notify FA brings them.
    void levels(uint32_t vari, uint32_t vr3g, uint32_t comp) {
        Packet p = {0x81, 0x0A, 0x04, 0xFA};
        for (uint32_t w : {vari, vr3g, comp})
            for (int i = 0; i < 4; ++i) p.push_back(uint8_t(w >> (8 * i)));
        p.push_back(0xFF);
        const LensMsgBlock blk = make_block(p);
        out += stdout_of([&] { lens_nfy_proc(&blk); });
    }
    // One tick; the raw packets it sent to the driver task (bytes 0..23).
    Packets tick_raw() {
        out += stdout_of([] { lens_routine(nullptr); });
        drain(MBXID_CAMERA);
        return drain_bytes(MBXID_DRV_LENS, 24);
    }
    // One tick; its messages but the drive (D0 00).
    DrvMsgs tick() {
        DrvMsgs ms;
        for (const Packet &p : tick_raw())
            if (!(p[3] == 0xD0 && p[4] == 0x00)) ms.push_back(msg_of(p));
        return ms;
    }
    // Puts the groups where the next tick takes them as current.
    void place(int32_t vari, int32_t comp, int32_t vr3g) {
        lens_next_ideal.vari = vari;
        lens_next_ideal.comp = comp;
        lens_next_ideal.vr3g = vr3g;
        lens_next_actual = {(vari + 8) >> 4, (comp + 8) >> 4, (vr3g + 8) >> 4};
    }
};

inline DrvMsg displ(uint8_t sub, int32_t v) { return {0xD0, sub, v}; }
inline DrvMsg vari_d(int32_t v) { return displ(1, v); }
inline DrvMsg comp_d(int32_t v) { return displ(2, v); }
inline DrvMsg vr3g_d(int32_t v) { return displ(3, v); }

#endif
