// Audio output: devices on the board's sound cards (the audio codec that
// drives the loudspeaker, and the HDMI output), their volume, and channels
// that play the sound a bound audio decoder hands them. What is played is
// counted per card, which is what the test face shows.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "media_internal.h"
#include "media_sim.h"
#include "mpi_ao.h"

namespace vxmedia {
namespace {

constexpr int kMaxDev = 2;

// eof says the stream has ended, eof_sent that this end was already reported; keeping both gives
// one report per end.
struct Chn {
    bool started = false, paused = false;
    bool eof = false, eof_sent = false;
    MPPCallbackInfo cb{};
};

// Channels can be created only while the device is enabled, and while one exists neither the
// attributes can change nor the device be disabled.
struct Dev {
    bool attr_set = false;
    AIO_ATTR_S attr{};
    bool enabled = false;
    int card = -1;  // the card it plays on while enabled
    int32_t volume = 100;
    std::map<int, Chn> chns;
};

// Guards all the state below; find() and err() don't take it, and it isn't recursive, so code
// holding it must not call a function here that locks.
std::mutex g_mu;
Dev g_dev[kMaxDev];
std::map<int, AoCardStats> g_cards;
// Indexed by card number; valid_card() keeps out the unused slot 1 and numbers outside the array.
bool g_card_present[3] = {true, false, true};  // 0 the codec, 2 HDMI

ERRORTYPE err(int code) { return MPP_ERR_CODE(MOD_ID_AO, code); }
bool valid_dev(AUDIO_DEV d) { return d >= 0 && d < kMaxDev; }
bool valid_card(int c) { return c == AO_CARD_CODEC || c == AO_CARD_HDMI; }

// Call with g_mu held, and use the pointer only until it is released, since another thread may
// then erase the channel. A bad device number gives null too.
Chn* find(AUDIO_DEV dev, AO_CHN chn) {
    if (!valid_dev(dev)) return nullptr;
    auto it = g_dev[dev].chns.find(chn);
    return it == g_dev[dev].chns.end() ? nullptr : &it->second;
}

}  // namespace

namespace detail {

// False means the sound was not taken and nothing was counted: the channel is unknown, stopped or
// paused. Frames and chunks add up per card, while rate and volume are those of the latest chunk;
// two chunks of 1024 frames give frames 2048, chunks 2.
bool ao_take_sound(int dev, int chn, int frames, int rate) {
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = find(dev, chn);
    if (!c || !c->started || c->paused) return false;
    AoCardStats& s = g_cards[g_dev[dev].card];
    s.frames += frames;
    ++s.chunks;
    s.rate = rate;
    s.volume = g_dev[dev].volume;
    return true;
}

// Claims the end-of-stream report and copies the callback out, so the caller can run it without
// g_mu, which a callback using this API would need. The end counts as reported even when no
// callback is registered. A paused or stopped channel keeps its report for later.
bool ao_take_eof(int dev, int chn, MPPCallbackInfo* cb) {
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = find(dev, chn);
    if (!c || !c->eof || c->eof_sent || !c->started || c->paused) return false;
    c->eof_sent = true;
    *cb = c->cb;
    return cb->callback != nullptr;
}

// Lists what is still enabled or not yet destroyed, one line each, such as "audio output channel
// 0/3".
void ao_outstanding(std::vector<std::string>& out) {
    std::lock_guard<std::mutex> lk(g_mu);
    for (int d = 0; d < kMaxDev; ++d) {
        if (g_dev[d].enabled) out.push_back("audio output device " + std::to_string(d));
        for (const auto& [n, c] : g_dev[d].chns)
            out.push_back("audio output channel " + std::to_string(d) + "/" + std::to_string(n));
    }
}

void ao_reset() {
    std::lock_guard<std::mutex> lk(g_mu);
    for (Dev& d : g_dev) d = Dev{};
    g_cards.clear();
    g_card_present[AO_CARD_CODEC] = g_card_present[AO_CARD_HDMI] = true;
}

}  // namespace detail

// A card that has played nothing gives default counts and gets no entry.
AoCardStats ao_card(int card) {
    std::lock_guard<std::mutex> lk(g_mu);
    auto it = g_cards.find(card);
    return it == g_cards.end() ? AoCardStats{} : it->second;
}

int ao_dev_volume(int dev) {
    std::lock_guard<std::mutex> lk(g_mu);
    return valid_dev(dev) ? g_dev[dev].volume : -1;
}

// Affects only later enables; a device already playing on the card carries on.
void set_ao_card_present(int card, bool present) {
    std::lock_guard<std::mutex> lk(g_mu);
    if (valid_card(card)) g_card_present[card] = present;
}

}  // namespace vxmedia

using namespace vxmedia;

extern "C" {

ERRORTYPE AW_MPI_AO_SetPubAttr(AUDIO_DEV dev, const AIO_ATTR_S* pAttr) {
    if (!pAttr) return err(EN_ERR_NULL_PTR);
    if (!valid_dev(dev)) return err(EN_ERR_INVALID_DEVID);
    if (!valid_card(pAttr->mPcmCardId) || pAttr->enSamplerate == 0 || pAttr->enSamplerate > 192000 ||
        pAttr->u32ChnCnt < 1 || pAttr->u32ChnCnt > 8)
        return err(EN_ERR_ILLEGAL_PARAM);
    std::lock_guard<std::mutex> lk(g_mu);
    if (!g_dev[dev].chns.empty()) return err(EN_ERR_NOT_PERM);  // the card changes with no channel playing
    // Only stored here; an enabled device stays on its old card until the next AW_MPI_AO_Enable.
    g_dev[dev].attr = *pAttr;
    g_dev[dev].attr_set = true;
    return SUCCESS;
}

ERRORTYPE AW_MPI_AO_GetPubAttr(AUDIO_DEV dev, AIO_ATTR_S* pAttr) {
    if (!pAttr) return err(EN_ERR_NULL_PTR);
    if (!valid_dev(dev)) return err(EN_ERR_INVALID_DEVID);
    std::lock_guard<std::mutex> lk(g_mu);
    if (!g_dev[dev].attr_set) return err(EN_ERR_NOT_CONFIG);
    *pAttr = g_dev[dev].attr;
    return SUCCESS;
}

// A device already enabled on another card moves to the card now set: the
// card follows the attributes at every enable.
ERRORTYPE AW_MPI_AO_Enable(AUDIO_DEV dev) {
    if (!valid_dev(dev)) return err(EN_ERR_INVALID_DEVID);
    std::lock_guard<std::mutex> lk(g_mu);
    Dev& d = g_dev[dev];
    if (!d.attr_set) return err(EN_ERR_NOT_CONFIG);
    // With the card absent the device ends up disabled with card -1, even if it was enabled before
    // the call.
    d.enabled = g_card_present[d.attr.mPcmCardId];
    d.card = d.enabled ? d.attr.mPcmCardId : -1;
    return d.enabled ? SUCCESS : err(EN_ERR_SYS_NOTREADY);
}

ERRORTYPE AW_MPI_AO_Disable(AUDIO_DEV dev) {
    if (!valid_dev(dev)) return err(EN_ERR_INVALID_DEVID);
    std::lock_guard<std::mutex> lk(g_mu);
    if (!g_dev[dev].chns.empty()) return err(EN_ERR_NOT_PERM);
    g_dev[dev].enabled = false;
    g_dev[dev].card = -1;
    return SUCCESS;
}

ERRORTYPE AW_MPI_AO_CreateChn(AUDIO_DEV dev, AO_CHN chn) {
    if (!valid_dev(dev)) return err(EN_ERR_INVALID_DEVID);
    if (chn < 0 || chn >= AO_MAX_CHN) return err(EN_ERR_INVALID_CHNID);
    std::lock_guard<std::mutex> lk(g_mu);
    Dev& d = g_dev[dev];
    if (d.chns.count(chn)) return err(EN_ERR_CHN_EXIST);
    // Asked after the check for a real duplicate and before the one for an enabled device, so a
    // refusal from here hides EN_ERR_UNEXIST.
    const ERRORTYPE r = detail::create_refusal(Unit::kAo, dev, chn, err(EN_ERR_CHN_EXIST), err(EN_ERR_NOMEM));
    if (r != SUCCESS) return r;
    if (!d.enabled) return err(EN_ERR_UNEXIST);
    d.chns[chn] = Chn{};
    return SUCCESS;
}

ERRORTYPE AW_MPI_AO_DestroyChn(AUDIO_DEV dev, AO_CHN chn) {
    {
        std::lock_guard<std::mutex> lk(g_mu);
        if (!find(dev, chn)) return err(EN_ERR_UNEXIST);
        g_dev[dev].chns.erase(chn);
    }
    // Runs after the block above has released g_mu, and only for a channel that really existed.
    detail::drop_binds(MPP_CHN_S{MOD_ID_AO, dev, chn});
    return SUCCESS;
}

ERRORTYPE AW_MPI_AO_RegisterCallback(AUDIO_DEV dev, AO_CHN chn, const MPPCallbackInfo* pCallback) {
    if (!pCallback) return err(EN_ERR_NULL_PTR);
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = find(dev, chn);
    if (!c) return err(EN_ERR_UNEXIST);
    c->cb = *pCallback;
    return SUCCESS;
}

namespace {
// Looks the channel up and changes it under one lock. fn is a plain function pointer, so the
// lambdas can't capture and get their value through arg; they run with g_mu held.
ERRORTYPE with_chn(AUDIO_DEV dev, AO_CHN chn, void (*fn)(Chn&, int32_t), int32_t arg = 0) {
    std::lock_guard<std::mutex> lk(g_mu);
    Chn* c = find(dev, chn);
    if (!c) return err(EN_ERR_UNEXIST);
    fn(*c, arg);
    return SUCCESS;
}
}  // namespace

ERRORTYPE AW_MPI_AO_StartChn(AUDIO_DEV dev, AO_CHN chn) {
    // Also serves as resume, since it clears the pause; the end-of-stream flags stay as they are.
    return with_chn(dev, chn, [](Chn& c, int32_t) { c.started = true, c.paused = false; });
}
ERRORTYPE AW_MPI_AO_StopChn(AUDIO_DEV dev, AO_CHN chn) {
    return with_chn(dev, chn, [](Chn& c, int32_t) { c.started = c.paused = false; });
}
ERRORTYPE AW_MPI_AO_PauseChn(AUDIO_DEV dev, AO_CHN chn) {
    // Pausing a channel that isn't started succeeds and changes nothing.
    return with_chn(dev, chn, [](Chn& c, int32_t) { c.paused = c.started; });
}
ERRORTYPE AW_MPI_AO_Seek(AUDIO_DEV dev, AO_CHN chn) {
    // Leaves eof set, so an end already reported is reported once more after the seek.
    return with_chn(dev, chn, [](Chn& c, int32_t) { c.eof_sent = false; });
}
ERRORTYPE AW_MPI_AO_SetStreamEof(AUDIO_DEV dev, AO_CHN chn, int32_t bEofFlag) {
    return with_chn(
        dev, chn,
        [](Chn& c, int32_t eof) {
            c.eof = eof != 0;
            // Setting the flag again while it is set brings no second report; clearing it first
            // does.
            if (!c.eof) c.eof_sent = false;
        },
        bEofFlag);
}

ERRORTYPE AW_MPI_AO_SetDevVolume(AUDIO_DEV dev, int32_t volume) {
    if (!valid_dev(dev)) return err(EN_ERR_INVALID_DEVID);
    if (volume < 0 || volume > 100) return err(EN_ERR_ILLEGAL_PARAM);
    std::lock_guard<std::mutex> lk(g_mu);
    // Works on a disabled device too; the card's statistics show the new volume from the next
    // chunk taken.
    g_dev[dev].volume = volume;
    return SUCCESS;
}

ERRORTYPE AW_MPI_AO_GetDevVolume(AUDIO_DEV dev, int32_t* pVolume) {
    if (!pVolume) return err(EN_ERR_NULL_PTR);
    if (!valid_dev(dev)) return err(EN_ERR_INVALID_DEVID);
    std::lock_guard<std::mutex> lk(g_mu);
    *pVolume = g_dev[dev].volume;
    return SUCCESS;
}

}  // extern "C"
