// The ISP: picture controls, auto exposure and white balance, and the tuning
// configuration blocks kept byte for byte. A block starts with a fixed,
// recognisable pattern so tests can tell written bytes from kept ones.
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "media_internal.h"
#include "media_sim.h"
#include "mpi_isp.h"

namespace vxmedia {
namespace {

// Holds the state of two ISP devices in memory, under one mutex. Control setters and getters go
// through set_ctl and get_ctl, which reach the wanted field by a pointer to member. Tuning blocks
// exist twice: isp_set_cfg writes the pending copy, and isp_update moves all pending copies to the
// applied ones. isp_look hands picture state to other code, with a generation number that shows a
// change. AW_MPI_ISP_Run needs AW_MPI_ISP_Init first; controls and blocks can be used without
// either.
constexpr int kMaxIsp = 2;

struct BlockDef {
    int group;
    unsigned id;
    size_t size;
};
// The blocks this board's tuning uses: AE targets and 3D noise reduction per
// gain step (group 5), and the sensor timing blocks (group 2).
constexpr BlockDef kBlocks[] = {
    {5, 0x4000, 1024}, {5, 0x2000, 2048}, {2, 2, 1024}, {2, 4, 1024}, {2, 8, 1024},
};

// Both vectors get the size from kBlocks in fresh and keep it. The memcpy calls in isp_get_cfg and
// isp_set_cfg rely on that.
struct Block {
    std::vector<uint8_t> pending;  // as last set
    std::vector<uint8_t> applied;  // as of the last update
};

struct Isp {
    IspControls ctl;
    std::map<std::pair<int, unsigned>, Block> blocks;
    int updates = 0;
    // Goes up on each successful set of brightness, contrast or config, even when the value stays
    // the same.
    uint32_t generation = 0;
    uint64_t run_since = 0;  // board time of the last run
};

// Guards g_init and g_isp. It is not recursive, so code that holds it must not call set_ctl,
// get_ctl or the public functions that lock it.
std::mutex g_mu;
bool g_init = false;
Isp g_isp[kMaxIsp];

ERRORTYPE err(int code) { return MPP_ERR_CODE(MOD_ID_ISP, code); }

// Byte i is i * 7 plus a start value, modulo 256. For group 5, id 0x4000 the start is 155 + 64 + 0
// = 219, so the block begins 0xDB, 0xE2. Adding id / 0x100 matters because 0x4000 and 0x2000 both
// have a zero low byte and would otherwise give the same pattern.
std::vector<uint8_t> initial_block(int group, unsigned id, size_t size) {
    std::vector<uint8_t> b(size);
    for (size_t i = 0; i < size; ++i) b[i] = uint8_t((i * 7 + unsigned(group) * 31 + id / 0x100 + id) & 0xFF);
    return b;
}

// Pending and applied start equal, so an update without a set before it changes no bytes. Once the
// program runs, the caller must hold g_mu.
void fresh(Isp& isp) {
    isp = Isp{};
    for (const BlockDef& d : kBlocks) {
        Block b;
        b.pending = initial_block(d.group, d.id, d.size);
        b.applied = b.pending;
        isp.blocks[{d.group, d.id}] = b;
    }
}

// Fills the blocks during static initialisation. It must stay below g_isp, since objects in one
// source file are constructed in the order they are defined.
struct Init {
    Init() {
        for (Isp& i : g_isp) fresh(i);
    }
} g_init_blocks;

// The pointer leads into g_isp, so use it only while g_mu is held. Null for a device outside 0 to
// 1.
Isp* dev_of(int dev) { return dev >= 0 && dev < kMaxIsp ? &g_isp[dev] : nullptr; }

// Stores the value as given, with no range check, whether or not the device runs. Pass visible for
// a control whose change readers of isp_look must notice.
ERRORTYPE set_ctl(ISP_DEV dev, int IspControls::*field, int32_t v, bool visible = false) {
    std::lock_guard<std::mutex> lk(g_mu);
    Isp* isp = dev_of(dev);
    if (!isp) return err(EN_ERR_INVALID_DEVID);
    isp->ctl.*field = v;
    if (visible) ++isp->generation;
    return SUCCESS;
}

// The pointer is checked before the device, so null with a bad device gives EN_ERR_NULL_PTR. On an
// error *p is left untouched.
ERRORTYPE get_ctl(ISP_DEV dev, int IspControls::*field, int32_t* p) {
    if (!p) return err(EN_ERR_NULL_PTR);
    std::lock_guard<std::mutex> lk(g_mu);
    Isp* isp = dev_of(dev);
    if (!isp) return err(EN_ERR_INVALID_DEVID);
    *p = isp->ctl.*field;
    return SUCCESS;
}

}  // namespace

namespace detail {

// Copies everything under one lock, so the values and the generation belong together. An unknown
// device gives a default IspLook.
IspLook isp_look(int dev) {
    std::lock_guard<std::mutex> lk(g_mu);
    IspLook l;
    if (Isp* isp = dev_of(dev)) {
        l.brightness = isp->ctl.brightness;
        l.contrast = isp->ctl.contrast;
        l.generation = isp->generation;
        l.running = isp->ctl.running;
        l.since_us = isp->run_since;
    }
    return l;
}

// The generation starts again at 0, so numbers from before and after a reset cannot be compared.
void isp_reset() {
    std::lock_guard<std::mutex> lk(g_mu);
    g_init = false;
    for (Isp& i : g_isp) fresh(i);
}

}  // namespace detail

IspControls isp_controls(int dev) {
    std::lock_guard<std::mutex> lk(g_mu);
    Isp* isp = dev_of(dev);
    return isp ? isp->ctl : IspControls{};
}

// Drops the error code: an unknown device is ignored silently.
void isp_set_brightness(int dev, int value) { set_ctl(dev, &IspControls::brightness, value, true); }

// The last argument picks the pending or the applied copy. An unknown device or block gives an
// empty vector; find is used because operator[] would add an empty block to the map.
static std::vector<uint8_t> block_copy(int dev, int group, unsigned cfg_id, std::vector<uint8_t> Block::*which) {
    std::lock_guard<std::mutex> lk(g_mu);
    Isp* isp = dev_of(dev);
    if (!isp) return {};
    auto it = isp->blocks.find({group, cfg_id});
    return it == isp->blocks.end() ? std::vector<uint8_t>{} : it->second.*which;
}

std::vector<uint8_t> isp_block(int dev, int group, unsigned cfg_id) {
    return block_copy(dev, group, cfg_id, &Block::applied);
}

std::vector<uint8_t> isp_block_pending(int dev, int group, unsigned cfg_id) {
    return block_copy(dev, group, cfg_id, &Block::pending);
}

int isp_updates(int dev) {
    std::lock_guard<std::mutex> lk(g_mu);
    Isp* isp = dev_of(dev);
    return isp ? isp->updates : 0;
}

// Needs no lock because kBlocks is constant. 0 means the pair is unknown.
size_t isp_block_size(int group, unsigned cfg_id) {
    for (const BlockDef& d : kBlocks)
        if (d.group == group && d.id == cfg_id) return d.size;
    return 0;
}

}  // namespace vxmedia

using namespace vxmedia;

extern "C" {

ERRORTYPE AW_MPI_ISP_Init(void) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_init = true;
    return SUCCESS;
}

// Controls, blocks and counters survive; the devices need Init and Run again.
ERRORTYPE AW_MPI_ISP_Exit(void) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_init = false;
    for (Isp& i : g_isp) i.ctl.running = false;
    return SUCCESS;
}

ERRORTYPE AW_MPI_ISP_Run(ISP_DEV dev) {
    std::lock_guard<std::mutex> lk(g_mu);
    Isp* isp = dev_of(dev);
    if (!isp) return err(EN_ERR_INVALID_DEVID);
    if (!g_init) return err(EN_ERR_SYS_NOTREADY);
    // Only the step from stopped to running sets the time, so a repeated Run keeps the first
    // start.
    if (!isp->ctl.running) isp->run_since = detail::now_us();
    isp->ctl.running = true;
    return SUCCESS;
}

// run_since keeps its old value, so a reader has to look at running first.
ERRORTYPE AW_MPI_ISP_Stop(ISP_DEV dev) {
    std::lock_guard<std::mutex> lk(g_mu);
    Isp* isp = dev_of(dev);
    if (!isp) return err(EN_ERR_INVALID_DEVID);
    isp->ctl.running = false;
    return SUCCESS;
}

ERRORTYPE AW_MPI_ISP_SwitchIspConfig(ISP_DEV dev, int32_t config) {
    return set_ctl(dev, &IspControls::config, config, true);
}

ERRORTYPE AW_MPI_ISP_SetBrightness(ISP_DEV dev, int32_t v) { return set_ctl(dev, &IspControls::brightness, v, true); }
ERRORTYPE AW_MPI_ISP_GetBrightness(ISP_DEV dev, int32_t* p) { return get_ctl(dev, &IspControls::brightness, p); }
ERRORTYPE AW_MPI_ISP_SetContrast(ISP_DEV dev, int32_t v) { return set_ctl(dev, &IspControls::contrast, v, true); }
ERRORTYPE AW_MPI_ISP_GetContrast(ISP_DEV dev, int32_t* p) { return get_ctl(dev, &IspControls::contrast, p); }
// From here on the setters leave the generation alone; isp_look does not hand these values out.
ERRORTYPE AW_MPI_ISP_SetSaturation(ISP_DEV dev, int32_t v) { return set_ctl(dev, &IspControls::saturation, v); }
ERRORTYPE AW_MPI_ISP_GetSaturation(ISP_DEV dev, int32_t* p) { return get_ctl(dev, &IspControls::saturation, p); }
ERRORTYPE AW_MPI_ISP_SetHue(ISP_DEV dev, int32_t v) { return set_ctl(dev, &IspControls::hue, v); }
ERRORTYPE AW_MPI_ISP_GetHue(ISP_DEV dev, int32_t* p) { return get_ctl(dev, &IspControls::hue, p); }
ERRORTYPE AW_MPI_ISP_SetSharpness(ISP_DEV dev, int32_t v) { return set_ctl(dev, &IspControls::sharpness, v); }
ERRORTYPE AW_MPI_ISP_GetSharpness(ISP_DEV dev, int32_t* p) { return get_ctl(dev, &IspControls::sharpness, p); }
ERRORTYPE AW_MPI_ISP_SetFlicker(ISP_DEV dev, int32_t v) { return set_ctl(dev, &IspControls::flicker, v); }
ERRORTYPE AW_MPI_ISP_GetFlicker(ISP_DEV dev, int32_t* p) { return get_ctl(dev, &IspControls::flicker, p); }
ERRORTYPE AW_MPI_ISP_Set3NRAttr(ISP_DEV dev, int32_t v) { return set_ctl(dev, &IspControls::nr3d, v); }
ERRORTYPE AW_MPI_ISP_Get3NRAttr(ISP_DEV dev, int32_t* p) { return get_ctl(dev, &IspControls::nr3d, p); }
// Any nonzero value is stored as 1.
ERRORTYPE AW_MPI_ISP_AE_ExpLock(ISP_DEV dev, int32_t v) { return set_ctl(dev, &IspControls::ae_lock, v ? 1 : 0); }
ERRORTYPE AW_MPI_ISP_AE_SetMode(ISP_DEV dev, int32_t v) { return set_ctl(dev, &IspControls::ae_mode, v); }
ERRORTYPE AW_MPI_ISP_AE_SetExposure(ISP_DEV dev, int32_t v) { return set_ctl(dev, &IspControls::exposure, v); }
ERRORTYPE AW_MPI_ISP_AE_SetGain(ISP_DEV dev, int32_t v) { return set_ctl(dev, &IspControls::gain, v); }
ERRORTYPE AW_MPI_ISP_AE_SetExposureBias(ISP_DEV dev, int32_t v) { return set_ctl(dev, &IspControls::exposure_bias, v); }
ERRORTYPE AW_MPI_ISP_AWB_SetMode(ISP_DEV dev, int32_t v) { return set_ctl(dev, &IspControls::awb_mode, v); }
ERRORTYPE AW_MPI_ISP_AWB_GetMode(ISP_DEV dev, int32_t* p) { return get_ctl(dev, &IspControls::awb_mode, p); }
ERRORTYPE AW_MPI_ISP_AWB_SetColorTemp(ISP_DEV dev, int32_t v) { return set_ctl(dev, &IspControls::color_temp, v); }
ERRORTYPE AW_MPI_ISP_AWB_GetColorTemp(ISP_DEV dev, int32_t* p) { return get_ctl(dev, &IspControls::color_temp, p); }

ERRORTYPE AW_MPI_ISP_AE_SetWeightAttr(ISP_DEV dev, const ISP_AE_WEIGHT_S* pWeight) {
    if (!pWeight) return err(EN_ERR_NULL_PTR);
    std::lock_guard<std::mutex> lk(g_mu);
    Isp* isp = dev_of(dev);
    if (!isp) return err(EN_ERR_INVALID_DEVID);
    // The length comes from the destination, so the caller's array must be at least that large.
    std::memcpy(isp->ctl.weights, pWeight->weight, sizeof(isp->ctl.weights));
    return SUCCESS;
}

// Reads the pending copy, so a caller sees its own last set before any update. There is no length
// argument: the buffer must hold the whole block, 1024 or 2048 bytes as isp_block_size tells.
int isp_get_cfg(int dev, int group_id, unsigned int cfg_id, void* cfg_data) {
    if (!cfg_data) return -1;
    std::lock_guard<std::mutex> lk(g_mu);
    Isp* isp = dev_of(dev);
    if (!isp) return -1;
    auto it = isp->blocks.find({group_id, cfg_id});
    if (it == isp->blocks.end()) return -1;
    std::memcpy(cfg_data, it->second.pending.data(), it->second.pending.size());
    return 0;
}

// Replaces the whole block, reading its full size from cfg_data. isp_block shows the new bytes
// only after isp_update.
int isp_set_cfg(int dev, int group_id, unsigned int cfg_id, const void* cfg_data) {
    if (!cfg_data) return -1;
    std::lock_guard<std::mutex> lk(g_mu);
    Isp* isp = dev_of(dev);
    if (!isp) return -1;
    auto it = isp->blocks.find({group_id, cfg_id});
    if (it == isp->blocks.end()) return -1;
    std::memcpy(it->second.pending.data(), cfg_data, it->second.pending.size());
    return 0;
}

int isp_update(int dev) {
    std::lock_guard<std::mutex> lk(g_mu);
    Isp* isp = dev_of(dev);
    if (!isp) return -1;
    // Done under g_mu, so block_copy cannot return a half-applied block.
    for (auto& [key, b] : isp->blocks) b.applied = b.pending;
    ++isp->updates;
    return 0;
}

}  // extern "C"
