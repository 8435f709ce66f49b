// The camera program. It takes no options: the board's start-up scripts
// start it once the lens module is loaded.
#include "vx_main.h"

int main(int, char**) {
    vx_main_start();
    vx_main_loop();
    vx_main_stop();
    return 0;
}
