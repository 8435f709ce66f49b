// The lens library's calls that the program's start-up and main loop reach
// beyond lens_standin.h (which include first): the library's start and stop,
// the lens module's MCU text (empty) and the AF plug-in's version. Include
// from one source of a program.
#ifndef VX_TEST_LOOP_STANDINS_H
#define VX_TEST_LOOP_STANDINS_H

#include <cstring>

#include "lens_standin.h"

extern "C" {
VX_INT32 getMCU_data(VX_UINT8* buffer) {
    std::memset(buffer, 0, 8);
    return 0;
}
VX_INT32 setMCU_data(VX_UINT8*) { return 0; }
VX_INT32 kv_lens_init(VX_VOID) { return 0; }
VX_INT32 kv_lens_exit(VX_VOID) { return 0; }
const char* VX_Get_AFLibVersion(void) { return "test"; }
}

#endif
