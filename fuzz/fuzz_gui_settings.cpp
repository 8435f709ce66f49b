// The front-end's settings file as the board's storage may hold it: any
// bytes. The reader must fill the current settings (and only them) without
// reading past its buffer, and keep the peer name terminated.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "sim.h"
#include "vx_gui_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static vxsim::Sandbox *sandbox = new vxsim::Sandbox;  // one board for the run
    (void)sandbox;
    vxsim::write_file(VX_GUI_SETTINGS_FILE, std::string(reinterpret_cast<const char *>(data), size));
    VX_SYSTEM_DATA_S d;
    memset(&d, 0, sizeof d);
    Vx_Data_LoadDataFile(&d, 0);
    VX_SYSTEM_DATA_S zero;
    memset(&zero, 0, sizeof zero);
    if (memcmp(&d.stOsdData[0], &zero.stOsdData[0], sizeof d.stOsdData[0]) != 0) abort();
    if (memchr(d.stOsdData[1].as8MirDev, 0, sizeof d.stOsdData[1].as8MirDev) == nullptr) abort();
    if (d.stOsdData[1].as8Version[0] != 0 || d.stOsdData[1].bMirror != 0) abort();  // never read from the file
    return 0;
}
