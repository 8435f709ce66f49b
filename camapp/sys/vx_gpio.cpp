#include "vx_gpio.h"

#include <fcntl.h>
#include <stdio.h>

#include <atomic>

#include "port_dev.h"

namespace {

// Start-up, timers and worker threads all issue requests on this descriptor.
std::atomic<VX_INT32> s_s32GpioFd{-1};
std::atomic<bool> s_bGpioInit{false};

const VX_GPIO_DATA_S s_astGpioMap[] = {
    {229, VX_GPIO_DIR_OUT, 1},                             // HDMI/VGA converter reset
    {265, VX_GPIO_DIR_OUT, 1},                             // HDMI splitter reset
    {117, VX_GPIO_DIR_OUT, 0},                             // camera head power switch 1
    {261, VX_GPIO_DIR_OUT, 0},                             // power switch 2
    {232, VX_GPIO_DIR_OUT, 1},                             // reset pulsed after the power switches
    {262, VX_GPIO_DIR_OUT, 0},                             // power switch 3
    {228, VX_GPIO_DIR_OUT, 0}, {105, VX_GPIO_DIR_OUT, 1},  // LED: USB audio
    {114, VX_GPIO_DIR_OUT, 1},                             // LED: wireless display
    {225, VX_GPIO_DIR_OUT, 0},                             // LED: standby
    {104, VX_GPIO_DIR_OUT, 1},                             // LED: camera on
    {35, VX_GPIO_DIR_OUT, 0},                              // LED: wireless display error
    {267, VX_GPIO_DIR_OUT, 0},                             // LED mode bit 0
    {269, VX_GPIO_DIR_OUT, 0},                             // LED mode bit 1
    {272, VX_GPIO_DIR_OUT, 0},                             // LED mode bit 2
    {116, VX_GPIO_DIR_IN, 0},                              // infrared key held
    {198, VX_GPIO_DIR_IN, 0},                              // autofocus key, low while pressed
    {358, VX_GPIO_DIR_IN, 1},                              // VGA detect, low while connected
    {362, VX_GPIO_DIR_IN, 1},  {363, VX_GPIO_DIR_IN, 0},  {199, VX_GPIO_DIR_IN, 0},  // zoom lever tele
    {200, VX_GPIO_DIR_IN, 0},                                                        // zoom lever wide
    {264, VX_GPIO_DIR_IN, 0},                                                        // HDMI input is 1080 lines
    {263, VX_GPIO_DIR_OUT, 1},                                                       // Wi-Fi power
    {201, VX_GPIO_DIR_OUT, 0},  // power state, active level by hardware version
    {224, VX_GPIO_DIR_OUT, 0},  // lens motor driver VD
    {266, VX_GPIO_DIR_OUT, 0},  // lens motor driver RSTB
};

VX_INT32 gpio_request(unsigned long ulReq, VX_GPIO_DATA_S* pstData) {
    VX_INT32 s32Fd = s_s32GpioFd;
    if (s32Fd < 0) return VX_FAILURE;
    return port_ioctl(s32Fd, ulReq, pstData);
}

// The LEDs are active low.
VX_INT32 led_level(VX_UINT8 u8Flags, int bit) { return (u8Flags >> bit) & 1 ? 0 : 1; }

}  // namespace

VX_INT32 VX_Gpio_Init(void) {
    if (s_bGpioInit) return VX_SUCCESS;
    VX_INT32 s32Fd = port_open(VX_GPIO_DEV, O_RDWR);
    if (s32Fd < 0) {
        printf("Error: open %s\n", VX_GPIO_DEV);
        return VX_FAILURE;
    }
    s_s32GpioFd = s32Fd;
    for (const VX_GPIO_DATA_S& stGpio : s_astGpioMap) VX_Gpio_Register(stGpio.s32Gpio, stGpio.s32Dir, stGpio.s32Value);
    s_bGpioInit = true;
    return VX_SUCCESS;
}

VX_INT32 VX_Gpio_Exit(void) {
    for (const VX_GPIO_DATA_S& stGpio : s_astGpioMap) VX_Gpio_Destroy(stGpio.s32Gpio);
    VX_INT32 s32Fd = s_s32GpioFd.exchange(-1);
    if (s32Fd >= 0) port_close(s32Fd);
    // A later init must open the device again rather than report success on a closed one.
    s_bGpioInit = false;
    return VX_SUCCESS;
}

VX_INT32 VX_Gpio_Register(VX_INT32 s32Gpio, VX_INT32 s32Dir, VX_INT32 s32Value) {
    VX_GPIO_DATA_S stData = {s32Gpio, s32Dir, s32Value};
    return gpio_request(VX_GPIO_REGISTER, &stData);
}

VX_INT32 VX_Gpio_Destroy(VX_INT32 s32Gpio) {
    VX_GPIO_DATA_S stData = {s32Gpio, 0, 0};
    return gpio_request(VX_GPIO_DESTROY, &stData);
}

VX_INT32 VX_Gpio_Set_Dir(VX_INT32 s32Gpio, VX_INT32 s32Dir, VX_INT32 s32Value) {
    VX_GPIO_DATA_S stData = {s32Gpio, s32Dir, s32Value};
    return gpio_request(VX_GPIO_SET_DIR, &stData);
}

VX_INT32 VX_Gpio_Set(VX_INT32 s32Gpio, VX_INT32 s32Value) {
    VX_GPIO_DATA_S stData = {s32Gpio, 0, s32Value};
    return gpio_request(VX_GPIO_SET, &stData);
}

VX_INT32 VX_Gpio_Get(VX_INT32 s32Gpio) {
    VX_GPIO_DATA_S stData = {s32Gpio, 0, 0};
    if (gpio_request(VX_GPIO_GET, &stData) != 0) return VX_FAILURE;
    return stData.s32Value;
}

VX_INT32 Vx_Led_System_State(VX_UINT8 u8Flags) {
    VX_Gpio_Set(225, led_level(u8Flags, 0));
    VX_Gpio_Set(104, led_level(u8Flags, 1));
    VX_Gpio_Set(105, led_level(u8Flags, 2));
    VX_Gpio_Set(35, led_level(u8Flags, 3));
    VX_Gpio_Set(114, led_level(u8Flags, 4));
    return VX_SUCCESS;
}

VX_INT32 Vx_Led_Mode(VX_INT32 s32Mode) {
    VX_Gpio_Set(267, s32Mode & 1);
    VX_Gpio_Set(269, (s32Mode >> 1) & 1);
    VX_Gpio_Set(272, (s32Mode >> 2) & 1);
    return VX_SUCCESS;
}

extern "C" VX_INT32 Vx_RSTB_High(void) { return VX_Gpio_Set(266, 0); }
extern "C" VX_INT32 Vx_RSTB_Low(void) { return VX_Gpio_Set(266, 1); }
VX_INT32 Vx_VD_High(void) { return VX_Gpio_Set(224, 0); }
VX_INT32 Vx_VD_Low(void) { return VX_Gpio_Set(224, 1); }
