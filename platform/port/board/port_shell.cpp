// Board side of the shell: the board's own shell.
#include "port_shell.h"

#include <cstdlib>

extern "C" {

int port_system(const char* cmd) { return std::system(cmd); }
FILE* port_popen(const char* cmd, const char* type) { return ::popen(cmd, type); }
int port_pclose(FILE* fp) { return ::pclose(fp); }

}  // extern "C"
