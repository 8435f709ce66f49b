// guiapp: the front-end program.
#include "minigui_test.h"

int main(int argc, const char *argv[]) {
    const int iRet = MiniGUIAppMain(argc, argv);
    TerminateGUI(iRet);
    return iRet;
}
