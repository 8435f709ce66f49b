// The splitter's task: one thread stepping the driver's machines, and the
// splitter's own register access on its own descriptor of the bus.
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "port_clock.h"
#include "vx_gpio.h"
#include "vx_i2c.h"
#include "vx_lt86102.h"

VX_UINT8 I2CADR = 0x70;
VX_LT86101_HPD_FN pVx86101_HPD = VX_NULL;

namespace {

// Read by the task before each pass; cleared by a stop request, which may
// come from a signal handler (lock-free atomics only there).
std::atomic<VX_INT32> s_bLt86101Enable{0};
std::atomic<VX_INT32> s_bStopRequest{0};
static_assert(std::atomic<VX_INT32>::is_always_lock_free, "used from a signal handler");
pthread_t tLt86101Trd = 0;
VX_INT32 s_s32Fd = -1;

VX_INT32 Vx_Lt86101_Init(VX_VOID) {
    I2CADR = 0x70;
    Vx_I2C_Init();
    vdInitialGlobal();
    return VX_SUCCESS;
}

void* Lt86101Thread(void*) {
    while (s_bLt86101Enable) vx_vdChip_init_tsk();
    return VX_NULL;
}

}  // namespace

VX_INT32 Vx_I2C_Init(VX_VOID) { return vx_i2c_open(&s_s32Fd); }
VX_INT32 Vx_I2C_Exit(VX_VOID) { return vx_i2c_close(&s_s32Fd); }

VX_INT32 HDMI_WriteI2C_Byte(VX_UINT8 u8Reg, VX_UINT8 u8Value) {
    return vx_i2c_write_byte(s_s32Fd, I2CADR, u8Reg, u8Value);
}

VX_INT32 HDMI_ReadI2C_Byte(VX_UINT8 u8Reg) {
    VX_INT32 s32Value = vx_i2c_read_byte(s_s32Fd, I2CADR, u8Reg);
    return s32Value < 0 ? 0xFF : s32Value & 0xFF;
}

VX_INT32 HDMI_ReadI2C_Checked(VX_UINT8 u8Reg, const char* pszInstead) {
    VX_INT32 s32Value = vx_i2c_read_byte(s_s32Fd, I2CADR, u8Reg);
    if (s32Value < 0) printf("Reg: 0x%02x@0x%02x read failed, %s\r\n", u8Reg, I2CADR, pszInstead);
    return s32Value;
}

VX_INT32 HDMI_UpdateI2C_Byte(VX_UINT8 u8Reg, VX_UINT8 u8And, VX_UINT8 u8Or) {
    return vx_i2c_update_byte(s_s32Fd, I2CADR, u8Reg, u8And, u8Or);
}

VX_VOID Delay_ms(VX_UINT32 u32Ms) { port_usleep(u32Ms * 1000UL); }
VX_VOID delay_us(VX_UINT32 u32Us) { port_usleep(u32Us & 0xFF); }

VX_INT32 Vx_RegsiterLt86101(VX_LT86101_HPD_FN pfnHpd) {
    pVx86101_HPD = pfnHpd;
    return VX_SUCCESS;
}

VX_VOID vx_vdChip_init_tsk(VX_VOID) {
    ++g_ulCurrentTime;
    if (g_Flag_Init_Finished == 0) {
        vdChip_Init();
    } else if (g_Flag_Init_Finished == 1) {
        vStart_work();
        CLK_det();
        vdClk_Stable_Config();
        vdPrintError();
    }
}

VX_INT32 Vx_Lt86101_Create_Tsk(VX_VOID) {
    if (s_bLt86101Enable) return VX_SUCCESS;
    if (tLt86101Trd != 0) Vx_Lt86101_Stop();  // a stop not yet joined (requested, or made by the task itself)
    Vx_Lt86101_Init();
    s_bStopRequest = 0;
    s_bLt86101Enable = 1;
    int s32Err = pthread_create(&tLt86101Trd, VX_NULL, Lt86101Thread, VX_NULL);
    if (s32Err != 0) {
        // Without its thread the splitter is never initialised: say so, and
        // leave the task stopped so a later start can try again.
        printf("Lt86101 task create failed: %s\n", strerror(s32Err));
        s_bLt86101Enable = 0;
        tLt86101Trd = 0;
        Vx_I2C_Exit();
        return VX_FAILURE;
    }
    if (VX_Gpio_Get(117) != 0) {
        VX_Gpio_Set(117, 0);
        VX_Gpio_Set(261, 0);
        VX_Gpio_Set(262, 0);
    }
    return VX_SUCCESS;
}

VX_VOID Vx_Lt86101_Reset(VX_VOID) { g_Flag_Init_Finished = 0; }

VX_VOID Vx_Lt86101_Stop_Request(VX_VOID) {
    s_bStopRequest = 1;
    s_bLt86101Enable = 0;
}

VX_INT32 Vx_Lt86101_Stop_Requested(VX_VOID) { return s_bStopRequest; }

VX_VOID Vx_Lt86101_Stop(VX_VOID) {
    s_bLt86101Enable = 0;
    if (tLt86101Trd != 0) {
        // The hot-plug callback runs on the task: a stop from there must not
        // join itself. The task ends after its pass; the next start or stop
        // joins it, so that a start never runs beside it.
        if (!pthread_equal(tLt86101Trd, pthread_self())) {
            pthread_join(tLt86101Trd, VX_NULL);
            tLt86101Trd = 0;
        }
        Vx_I2C_Exit();
    }
    s_bStopRequest = 0;
}
