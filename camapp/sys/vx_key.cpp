#include "vx_key.h"

#include <fcntl.h>
#include <stdio.h>

#include "port_dev.h"

// Used only during start-up, on the main thread.
VX_INT32 button_fd = -1;

namespace {

// Raw key bits of key codes 1..17.
constexpr VX_UINT32 s_au32KeyMask[] = {
    0x100,   // 1 power
    0x800,   // 2 camera
    0x8000,  // 3 HDMI input
    0x80,    // 4 playback
    0x200,   // 5 menu
    0x2000,  // 6 snapshot / up
    0x400,   // 7 rotate / left
    0x4000,  // 8 enter
    0x40,    // 9 freeze / right
    0x1,     // 10 record / down
    0x8,     // 11 focus near
    0x2,     // 12 focus far
    0x1000,  // 13 wireless display
    0x10,    // 14 USB audio
    0x044,   // 15 factory combination
    0x0E09,  // 16 SD-card update combination
    0xA,     // 17 brightness reset (11 and 12 together)
};

struct VX_KEYMAP_S {
    VX_UINT32 au32Word[VX_KEYMAP_WORDS];
};
static_assert(sizeof(VX_KEYMAP_S) == 260, "the driver takes a 260-byte key map");

// Word 0 and word 64 frame the map; word n holds the raw bits of key code n.
constexpr VX_KEYMAP_S make_key_map() {
    VX_KEYMAP_S stMap{};
    stMap.au32Word[0] = 0xFFFFFFFE;
    for (unsigned i = 0; i < sizeof s_au32KeyMask / sizeof s_au32KeyMask[0]; ++i)
        stMap.au32Word[i + 1] = s_au32KeyMask[i];
    stMap.au32Word[VX_KEYMAP_WORDS - 1] = 18;
    return stMap;
}

const VX_KEYMAP_S s_keyMap = make_key_map();

}  // namespace

VX_INT32 VX_Button_Init(void) {
    button_fd = port_open(VX_BUTTON_DEV, O_RDWR);
    if (button_fd < 0) {
        printf("open button[%s] err!\r\n", VX_BUTTON_DEV);
        return VX_FAILURE;
    }
    vx_button_set_keyMap();
    vx_button_clear();
    return VX_SUCCESS;
}

VX_INT32 VX_Button_Exit(void) {
    if (button_fd >= 0) port_close(button_fd);
    button_fd = -1;
    return VX_SUCCESS;
}

VX_INT32 vx_button_set_keyMap(void) {
    if (button_fd < 0) return VX_FAILURE;
    return port_ioctl(button_fd, VX_BUTTON_SET_KEYMAP, s_keyMap.au32Word);
}

VX_INT32 vx_button_clear(void) {
    if (button_fd < 0) return VX_FAILURE;
    return port_ioctl(button_fd, VX_BUTTON_CLEAR, (void*)0);
}

VX_INT32 Vx_Button_Get_Raw(VX_UINT32* pu32Raw) {
    if (button_fd < 0 || !pu32Raw) return VX_FAILURE;
    VX_UINT32 u32Raw = 0;
    if (port_ioctl(button_fd, VX_BUTTON_GET_RAW, &u32Raw) < 0) return VX_FAILURE;
    *pu32Raw = u32Raw;
    return VX_SUCCESS;
}
