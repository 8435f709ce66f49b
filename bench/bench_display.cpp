// Display figures: the HDMI splitter task's CPU use while idle with a monitor
// attached (chip initialised, signal configured and locked), as a share of
// one core. The task polls the chip continuously; its pace comes from the
// bus time of each access and the 3 ms wait of the clock-stability check.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "bench_util.h"
#include "gpio_model.h"
#include "hdmi_splitter_model.h"
#include "i2c_bus_model.h"
#include "monitor_model.h"
#include "sim.h"
#include "vx_gpio.h"
#include "vx_lt86102.h"

namespace {

double cpu_seconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = vxbench::smoke(argc, argv);
    vxsim::Sandbox sb;
    vxboard::GpioModel gpio;
    vxboard::I2cBusModel bus;
    auto chip = std::make_shared<vxboard::HdmiSplitterModel>();
    bus.attach(chip);
    vxboard::MonitorModel monitor;
    monitor.wire(chip, 0);
    monitor.plug();
    chip->set_input_clock_khz(148500);
    if (VX_Gpio_Init() != 0) return 1;

    // The driver's bring-up messages are not part of the table.
    std::fflush(stdout);
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);

    Vx_Lt86101_Create_Tsk();
    const double start = wall_seconds();
    bool ready = false;
    while (!(ready = chip->tx0_on() && chip->rx_hpd()) && wall_seconds() - start < 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(smoke ? 50 : 500));  // settled in its resting stage

    const double window = smoke ? 0.2 : 5.0;
    const double c0 = cpu_seconds(), w0 = wall_seconds();
    const uint32_t p0 = g_ulCurrentTime;
    std::this_thread::sleep_for(std::chrono::duration<double>(window));
    const double cpu = cpu_seconds() - c0, wall = wall_seconds() - w0;
    const uint32_t passes = g_ulCurrentTime - p0;
    Vx_Lt86101_Stop();
    VX_Gpio_Exit();

    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null);
    if (!ready) {
        std::printf("splitter did not come up\n");
        return 1;
    }
    const double share = 100.0 * cpu / wall;
    vxbench::row("display.splitter_idle_cpu", share, "% of one core", "<= 2", share <= 2.0);
    vxbench::row("display.splitter_idle_passes", passes / wall, "passes/s");
    return 0;
}
