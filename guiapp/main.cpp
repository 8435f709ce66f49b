// guiapp: the front-end program.
#include <malloc.h>

#include "vx_gui_object.h"

int main(int argc, const char *argv[]) {
    // Every screen decodes pictures of megabytes and frees them again. Mapped
    // each on its own, they go back to the system when freed; the allocator's
    // own sliding threshold would move them into the heap, which keeps the
    // most it ever held and grows with the screens shown.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    const int iRet = MiniGUIAppMain(argc, argv);
    TerminateGUI(iRet);
    return iRet;
}
