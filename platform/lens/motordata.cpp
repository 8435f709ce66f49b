/*
 * Keeps two fixed-size blocks of bytes in files and serves them through four C calls. Each of
 * these hands its path, block size, fault counter and log word to access, which checks, logs and
 * then reads or rewrites the file. Nothing is cached here, so a block replaced through the
 * store_set calls shows in the next read. One mutex covers the files, the fault counters and the
 * log.
 */
#include "motordata.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "sim.h"

namespace vxlens {

const char *const kBlockPath = "/mnt/app_data/lens_motordata.bin";
const char *const kZoomPath = "/mnt/app_data/lens_zoompos.bin";

namespace {

std::mutex g_mu;
int g_fail_get = 0, g_fail_set = 0, g_fail_load = 0, g_fail_save = 0;
std::vector<std::string> g_log;

// Caller holds g_mu. The file, padded with erased bytes to `size`.
std::vector<uint8_t> load(const char *path, unsigned size) {
    std::string s = vxsim::read_file(path);
    std::vector<uint8_t> v(s.begin(), s.end());
    // Also cuts a longer file to size, so callers can copy up to size bytes without looking at the
    // file's length.
    v.resize(size, 0xFF);
    return v;
}

void store(const char *path, const std::vector<uint8_t> &v) {
    vxsim::write_file(path, std::string(v.begin(), v.end()));
}

bool take_fault(int &n) {
    if (n <= 0) return false;
    --n;
    return true;
}

// One call of the store: reads the first `size` bytes into buf, or writes
// them from it over the file's.
int access(const char *path, unsigned whole, int &fault, const char *what, unsigned size, unsigned char *buf,
           bool write) {
    std::lock_guard<std::mutex> lk(g_mu);
    // The tests stop at the first hit, so a null buffer or an oversized request fails without
    // using up an injected fault.
    const bool fail = !buf || size > whole || take_fault(fault);
    vxsim::log_append(g_log, std::string(what) + " " + std::to_string(size) + (fail ? " failed" : ""));
    if (fail) return -1;
    // A write also loads first: with size 16 only bytes 0 to 15 change, the rest keep their
    // values, and the file comes out at its whole size.
    std::vector<uint8_t> v = load(path, whole);
    if (write) {
        memcpy(v.data(), buf, size);
        store(path, v);
    } else {
        memcpy(buf, v.data(), size);
    }
    return 0;
}

}  // namespace

std::vector<uint8_t> store_block() {
    std::lock_guard<std::mutex> lk(g_mu);
    return load(kBlockPath, kBlockSize);
}

void store_set_block(const std::vector<uint8_t> &bytes) {
    std::lock_guard<std::mutex> lk(g_mu);
    // Written as given, without padding or a log entry; a short block is filled up when next read.
    store(kBlockPath, bytes);
}

std::vector<uint8_t> store_zoom() {
    std::lock_guard<std::mutex> lk(g_mu);
    return load(kZoomPath, kZoomSize);
}

void store_set_zoom(const std::vector<uint8_t> &bytes) {
    std::lock_guard<std::mutex> lk(g_mu);
    store(kZoomPath, bytes);
}

void store_fail_get(int n) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_fail_get = n;
}
void store_fail_set(int n) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_fail_set = n;
}
void store_fail_load(int n) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_fail_load = n;
}
void store_fail_save(int n) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_fail_save = n;
}

void store_clear_faults() {
    std::lock_guard<std::mutex> lk(g_mu);
    // The files and the log stay as they are.
    g_fail_get = g_fail_set = g_fail_load = g_fail_save = 0;
}

std::vector<std::string> store_log() {
    std::lock_guard<std::mutex> lk(g_mu);
    return g_log;
}

void store_clear_log() {
    std::lock_guard<std::mutex> lk(g_mu);
    g_log.clear();
}

}  // namespace vxlens

extern "C" {

int Vx_GetMotordata(unsigned int size, unsigned char *buffer) {
    return vxlens::access(vxlens::kBlockPath, vxlens::kBlockSize, vxlens::g_fail_get, "get", size, buffer, false);
}

int Vx_SetMotordata(unsigned int size, unsigned char *buffer) {
    return vxlens::access(vxlens::kBlockPath, vxlens::kBlockSize, vxlens::g_fail_set, "set", size, buffer, true);
}

int Vx_LoadMotordata(unsigned int size, unsigned char *buffer) {
    return vxlens::access(vxlens::kZoomPath, vxlens::kZoomSize, vxlens::g_fail_load, "load", size, buffer, false);
}

int Vx_SaveMotordata(unsigned int size, unsigned char *buffer) {
    return vxlens::access(vxlens::kZoomPath, vxlens::kZoomSize, vxlens::g_fail_save, "save", size, buffer, true);
}
}
