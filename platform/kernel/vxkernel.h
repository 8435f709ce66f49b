// The user-space kernel layer's test face: load and unload the kernel module,
// look at what it did (kernel log, GPIO lines, lifecycle events, what is left
// running), attach SPI chip models and run the ISP's frame syncs.
//
// The layer serves the board kernel's interfaces (Linux 4.4). Its clock is the
// board clock (port_clock.h): jiffies run at HZ = 300, real or virtual. On the
// virtual clock the timer thread and the frame-sync threads let the kernel
// threads finish what they were woken for before they sleep again, so each
// clock step runs to completion.
//
// Board start and stop with the lens module:
//   attach_lens_chip() (ms_chip.h); module_load("lensvsync", vxk_init_module, vxk_cleanup_module);
//   isp_sync_run(0, 30); ...
//   isp_sync_stop_all(); module_unload(); detach_lens_chip();
#ifndef VXKERNEL_H
#define VXKERNEL_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The module's entry points (from its module_init / module_exit).
extern "C" int vxk_init_module(void);
extern "C" void vxk_cleanup_module(void);

namespace vxkernel {

// ---- module ----
// Creates the module's parameter files under "/sys/module/<name>/parameters",
// then runs init. Returns init's result (the files go again on failure), or
// -EEXIST while a module is loaded.
int module_load(const char* name, int (*init)(void), void (*exit)(void));
// Runs exit and removes "/sys/module/<name>". -EBUSY while the module's device
// is open (nothing done), -ENOENT when nothing is loaded.
int module_unload();
// What is still live: kernel threads, armed timers, misc devices, requested
// GPIO lines, SPI references, the frame-sync callback. Empty after a clean unload.
std::vector<std::string> leftovers();
// Faults a real kernel would oops on (a wake-up of an uninitialised wait
// queue, say), in order; also listed by leftovers() as "oops: <what>".
std::vector<std::string> oopses();
// Lifecycle events in order: "misc_register lensvsync", "gpio_request 224 Motor_VD",
// "spi_master 1", "spi_device spi1.0", "spi_put spi1.0", "isp_sync_register",
// "kthread_create motor_vd_task", "kthread_start ...", "kthread_stop ...",
// "timer_arm", "timer_del", "gpio_free 224", "misc_deregister lensvsync", ...
std::vector<std::string> events();
// Waits (at most timeout_ms of real time) until every kernel thread sleeps with
// nothing left to wake it for and no timer callback runs; on the virtual clock
// also until the timer and frame-sync threads sleep on the clock.
bool settle(int timeout_ms = 2000);
// Models a second CPU that runs a woken kernel thread at once: a wake-up from
// the frame sync returns only after the woken threads have settled.
void set_wake_settles(bool on);
// Clears the logs, GPIO lines and settings. Only while no module is loaded.
void reset();

// ---- kernel log ----
struct KLine {
    char level;  // '0'..'7', or 'd' for the default level
    std::string text;
};
std::vector<KLine> printk_log();
void printk_clear();

// ---- user side of the misc devices ----
// Who opens device nodes from now on (default 0, root). A non-root caller is
// refused a node whose mode gives "others" no access.
void set_caller_uid(unsigned uid);
int misc_mode(const std::string& name);  // -1 when not registered

// ---- GPIO ----
int gpio_level(unsigned gpio);  // -1 when never driven
bool gpio_requested(unsigned gpio);
std::string gpio_label(unsigned gpio);
struct GpioChange {
    unsigned gpio;
    int level;
};
std::vector<GpioChange> gpio_log();  // the drives, in order (the newest, vxsim::log_append)
void gpio_clear_log();
int gpio_watch(unsigned gpio, std::function<void(int level)> fn);
void gpio_unwatch(int id);

// ---- SPI ----
struct SpiXfer {
    const uint8_t* tx;
    uint8_t* rx;
    unsigned len;
    uint32_t speed_hz;
    uint8_t bits_per_word;
    bool cs_change;
    uint32_t mode;  // the device's mode word at the transfer
};
class SpiSlave {
public:
    virtual ~SpiSlave() = default;
    virtual int transfer(const SpiXfer& x) = 0;  // 0 or -errno
};
// Puts a chip on bus/chip select (device "spi<bus>.<cs>"). Detach refuses
// (false) while the kernel holds a reference.
bool spi_attach(int bus, int cs, std::shared_ptr<SpiSlave> slave);
bool spi_detach(int bus, int cs);

// ---- ISP frame sync ----
// Runs the capture channel's frame syncs at fps (30 or 60) on the board clock,
// first one a period from now; each calls the registered callback.
void isp_sync_run(int channel, int fps);
void isp_sync_stop(int channel);
void isp_sync_stop_all();
// One frame sync now, on the caller's thread.
void isp_sync_fire(int channel);
bool isp_sync_registered();

// ---- timers ----
int timers_pending();

}  // namespace vxkernel

#endif
