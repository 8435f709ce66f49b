// MINIMAL PIECE: the key task proper (key-scan and output-monitor timers,
// the front-end command reader, the power-off and AF-key threads, the
// ageing timer) is not written yet. Until it is, the start-up calls these so
// the program reaches its main loop; they start nothing. Weak, so the real
// key task replaces them without a change here.
#include "vx_key_task.h"

__attribute__((weak)) VX_INT32 Vx_KeyPressTsk_Create(VX_VOID) { return 0; }

__attribute__((weak)) VX_VOID Vx_KeyPressTsk_Destroy(VX_VOID) {}
